// Runs a command-line tool for a test and captures its standard output, so
// that files we write can be checked by independent tools (openssl, unzip,
// python3, ...) and files they write can be read by us.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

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

// The lines a checking script printed, each split at its tabs.
inline std::vector<std::vector<std::string>> tab_rows(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            parts.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        rows.push_back(std::move(parts));
    }
    return rows;
}

} // namespace ov_test
