// What the fuzz targets that unpack archives share: a private directory
// for the whole run and the names a directory holds, to prove that an
// input wrote nothing where it must not. Not used by the program.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>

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

// A fresh directory below $TMPDIR (or /tmp) named after prefix, made once
// per process.
inline const std::string &runDir(const char *prefix)
{
    static const std::string dir = [prefix] {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        return tmpl;
    }();
    return dir;
}

} // namespace ov_fuzz
