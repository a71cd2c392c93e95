// What the fuzz targets that write scratch files share: a private directory
// or file for the whole run, and the names a directory holds, to prove that
// an input wrote nothing where it must not. Not used by the program.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace ov_fuzz {

// The names in dir, "." and ".." left out; empty when it cannot be read.
inline std::set<std::string> dirNames(const std::string &dir)
{
    std::set<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                out.insert(name);
        }
        closedir(d);
    }
    return out;
}

// What a run made below $TMPDIR, taken away again when the run ends
// normally: the files it names, then the directory if that is empty. A run
// that stops at a finding leaves its files for a look.
struct RunScratch {
    std::string dir;
    std::vector<std::string> files;
    ~RunScratch()
    {
        for (const std::string &f : files)
            ::unlink(f.c_str());
        if (!dir.empty())
            ::rmdir(dir.c_str());
    }
};

inline std::string tmpBase()
{
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A fresh directory below $TMPDIR (or /tmp) named after prefix, made once
// per process; the files named (in it) and then the directory go at the
// end of the run.
inline const std::string &runDir(const char *prefix, std::initializer_list<const char *> files = {})
{
    static RunScratch scratch;
    static const std::string dir = [prefix, files] {
        std::string tmpl = tmpBase() + "/" + prefix + ".XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        scratch.dir = tmpl;
        for (const char *f : files)
            scratch.files.push_back(tmpl + "/" + f);
        return tmpl;
    }();
    return dir;
}

// A fresh empty file below $TMPDIR (or /tmp) named after prefix, made once
// per process and taken away at the end of the run.
inline const std::string &runFile(const char *prefix)
{
    static RunScratch scratch;
    static const std::string path = [prefix] {
        std::string tmpl = tmpBase() + "/" + prefix + ".XXXXXX";
        const int fd = mkstemp(tmpl.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        scratch.files.push_back(tmpl);
        return tmpl;
    }();
    return path;
}

// A directory below $TMPDIR (or /tmp) named after prefix and the process,
// for targets whose inputs build and take apart trees of their own: it is
// taken away with all it holds when the run ends normally.
inline const std::string &runTree(const char *prefix)
{
    struct Tree {
        std::string dir;
        ~Tree()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Tree tree{tmpBase() + "/" + prefix + "-" + std::to_string(::getpid())};
    return tree.dir;
}

// text with every mark replaced by by: the marks a record target's input
// holds for identities of its fixture.
inline std::string replaced(std::string text, const std::string &mark, const std::string &by)
{
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size())
        text.replace(at, mark.size(), by);
    return text;
}

} // namespace ov_fuzz
