// Looks at written XML files as text: the start tags in document order and
// the permission bits of a file, for tests that check a file's layout and
// that secrets are not readable by others.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace ov_test {

// The names of the start tags (and empty-element tags) in document order;
// declarations, comments, CDATA and end tags are left out.
inline std::vector<std::string> start_tags(const std::string &xml)
{
    std::vector<std::string> out;
    for (size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i + 1)) {
        if (i + 1 >= xml.size() || xml[i + 1] == '/' || xml[i + 1] == '?' || xml[i + 1] == '!')
            continue;
        size_t end = xml.find_first_of(" \t\r\n/>", i + 1);
        out.push_back(xml.substr(i + 1, end - i - 1));
    }
    return out;
}

// The permission bits of path, or -1 when it cannot be stat'ed.
inline int file_mode(const std::string &path)
{
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0)
        return -1;
    return static_cast<int>(sb.st_mode & 07777);
}

} // namespace ov_test
