// The list-package test of a file named on the command line.
#include "app/kelq_ov_listpack.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace {

bool digitsAt(const std::string &s, std::initializer_list<size_t> at)
{
    for (size_t i : at)
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

bool digitAt(const std::string &s, size_t i)
{
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

} // namespace

int kelq_ov_readListpack(const std::string &path, kelqOVListpack *out)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return -1;
    std::string line;
    char *buf = nullptr;
    size_t cap = 0;
    int lines = 0;
    ssize_t n;
    while (lines < 2 && (n = ::getline(&buf, &cap, fp)) >= 0) {
        line.assign(buf, static_cast<size_t>(n));
        ++lines;
    }
    std::free(buf);
    std::fclose(fp);
    if (lines < 2)
        return 1;

    static const std::string mark = "USERDATA=\"listpack;";
    const size_t at = line.find(mark);
    if (at == std::string::npos)
        return 1;
    const size_t fknStart = at + mark.size();
    const size_t semi = line.find(';', fknStart);
    if (semi == std::string::npos)
        return 1;
    const std::string fkn = line.substr(fknStart, semi - fknStart);
    if (fkn.empty() || fkn.size() > 6)
        return 1;
    for (char c : fkn)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 1;

    const std::string zr = line.substr(semi + 1);
    if (zr.size() > 2 && zr[2] == '/' && digitsAt(zr, {0, 1, 3, 4}) && !digitAt(zr, 5)) {
        out->zrLabel = zr.substr(0, 3) + "20" + zr.substr(3, 2);
    } else if (zr.size() > 5 && zr[2] == '-' && zr[5] == '/' && digitsAt(zr, {0, 1, 3, 4, 6, 7}) &&
               !digitAt(zr, 8)) {
        out->zrLabel = zr.substr(0, 6) + "20" + zr.substr(6, 2);
    } else {
        return 1;
    }
    out->fkn = fkn;
    return 0;
}
