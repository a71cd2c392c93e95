// Every file and directory below a directory with its bytes, for tests that
// show that a failed or refused step left a tree exactly as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ov_test {

// Relative path -> bytes ("" for directories, whose paths end in "/"),
// leaving out the paths given (relative to root) with all below them. Links are listed by their
// own name with the target's path; files above 1 MiB by their size and a
// hash of their bytes, so that huge test inputs cost no memory.
inline std::map<std::string, std::string> tree_snapshot(const std::string &root,
                                                        const std::vector<std::string> &skip = {})
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry &e = *it;
        const std::string rel = fs::relative(e.path(), root).string();
        if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        if (e.is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            out[rel + "/"] = "";
        } else if (e.file_size() > (1u << 20)) {
            std::ifstream in(e.path(), std::ios::binary);
            uint64_t hash = 1469598103934665603ull; // FNV-1a
            char buf[65536];
            while (in.read(buf, sizeof buf) || in.gcount() > 0) {
                for (std::streamsize i = 0; i < in.gcount(); ++i)
                    hash = (hash ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
            }
            out[rel] = "size " + std::to_string(e.file_size()) + ", hash " + std::to_string(hash);
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out[rel] = ss.str();
        }
    }
    return out;
}

// The paths below root (root itself included, as ".") that are not the
// owner's alone: a file not 0600, a directory not 0700, each with its
// mode in octal. Empty when every file and folder is private.
inline std::vector<std::string> not_private(const std::string &root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    auto check = [&](const fs::path &p, const std::string &rel) {
        const fs::file_status st = fs::symlink_status(p);
        const unsigned mode = static_cast<unsigned>(st.permissions() & fs::perms::all);
        const unsigned want = fs::is_directory(st) ? 0700u : 0600u;
        if (mode != want) {
            std::ostringstream line;
            line << rel << " " << std::oct << mode;
            out.push_back(line.str());
        }
    };
    if (!fs::exists(root))
        return out;
    check(root, ".");
    for (const auto &e : fs::recursive_directory_iterator(root))
        check(e.path(), fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ov_test
