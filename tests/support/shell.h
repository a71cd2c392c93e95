// Runs a command-line tool for a test and captures its standard output, so
// that files we write can be checked by independent tools (openssl, unzip,
// python3, ...) and files they write can be read by us.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace ov_test {

// The text in single quotes for /bin/sh.
inline std::string shell_quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs cmd through /bin/sh; returns its standard output. *status receives
// the exit code (-1 when it did not exit normally).
inline std::string shell_out(const std::string &cmd, int *status = nullptr)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace ov_test
