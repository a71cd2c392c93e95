// A temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ov_test {

// Owns one uniquely named directory for its whole life and removes it, with everything written
// into it, when destroyed. Copying is deleted so that only one object ever removes a given
// directory.
class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}
    // In another parent, e.g. on another file system.
    explicit TempDir(const std::string &parent)
    {
        // mkdtemp replaces the six trailing X characters with a unique suffix and creates the
        // directory in one step; tmpl.data() is writable since C++17. On failure the test process
        // aborts, because no usable directory exists.
        std::string tmpl = parent + "/ovtest.XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; if removal fails, the
        // directory is left behind.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    void write(const std::string &name, const std::string &content) const
    {
        // Creates any directories named in name first, so write("a/b/c.txt", ...) makes a/b below
        // the temporary directory.
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        // The temporary stream is flushed and closed at the end of this statement; write errors
        // are not reported.
        std::ofstream(file(name), std::ios::binary) << content;
    }
    std::string read(const std::string &name) const
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Names directly in the directory, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        // The iteration order is unspecified, hence the sort below; the entries "." and ".." are
        // never listed.
        for (auto &e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

} // namespace ov_test
