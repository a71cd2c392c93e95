// Temporary files and directories created together with their names
// (mkstemp, mkdtemp), so that no other process can claim a name between
// choosing and opening it.
#include "base/kel_tmpnam.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

std::optional<std::string> kel_tmpnam()
{
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kelXXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return name;
}

std::optional<std::string> kel_mkdtemp(const std::string &dir, std::string_view prefix)
{
    std::string name = dir + "/" + std::string(prefix) + "XXXXXX";
    if (!::mkdtemp(name.data()))
        return std::nullopt;
    return name;
}
