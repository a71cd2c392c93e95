// What the import fuzz targets' seed writers share: the import fixtures of
// the tests copied into the seed directory, each prefixed as the target
// wants it. Not used by the program.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace ov_fuzz {

inline bool writeSeed(const std::string &dir, const std::string &name, const std::string &bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// Writes each (name, bytes) of seeds; false at the first that fails.
template <class Seeds>
bool writeEach(const std::string &dir, const Seeds &seeds)
{
    for (const auto &[name, bytes] : seeds)
        if (!writeSeed(dir, name, bytes))
            return false;
    return true;
}

// Copies every fixture file of tests/import/fixtures whose name ends in one
// of the extensions (all when empty), each after prefix. False when a copy
// fails.
inline bool copyImportFixtures(const std::string &dir, std::initializer_list<const char *> extensions = {},
                               const std::string &prefix = std::string())
{
    const std::filesystem::path src = std::filesystem::path(OV_SOURCE_DIR) / "tests/import/fixtures";
    for (const auto &e : std::filesystem::directory_iterator(src)) {
        const std::string name = e.path().filename().string();
        bool wanted = extensions.size() == 0;
        for (const char *ext : extensions)
            wanted = wanted || name.ends_with(ext);
        if (!wanted || !e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!writeSeed(dir, name, prefix + ss.str()))
            return false;
    }
    return true;
}

// The seed writers' main: the directory is the only argument.
inline int seedMain(int argc, char **argv, const char *name, bool (*write)(const std::string &dir))
{
    if (argc != 2) {
        std::cerr << "usage: " << name << " <directory>\n";
        return 2;
    }
    return write(argv[1]) ? 0 : 1;
}

} // namespace ov_fuzz
