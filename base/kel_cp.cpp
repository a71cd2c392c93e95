// Whole-file copy through the safe-write helper: the target is replaced only
// by a complete, synced copy, so a failed copy never leaves a partial file.
#include "base/kel_cp.h"

#include "base/kel_atomic_file.h"
#include "base/kel_system.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// mode < 0: the source's permission bits.
int copyFile(const char *from, const char *to, int mode, kel_el_estack *st)
{
    struct stat sb;
    if (::stat(from, &sb) != 0)
        return kel_sys_error(st, KEL_LOC_FN("kel_cp"), from, "stat()");

    std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(from, "rb"), std::fclose);
    if (!in)
        return kel_sys_error(st, KEL_LOC_FN("kel_cp"), from, "fopen()");

    kel_atomic_file out(to, mode < 0 ? sb.st_mode & 0777 : mode_t(mode));
    // Removes the temporary before reporting, so errno is the failing call's.
    auto fail = [&](const char *loc, const char *object, const char *label) {
        int err = errno;
        out.discard();
        errno = err;
        return kel_sys_error(st, loc, object, label);
    };
    if (out.open(nullptr) != 0)
        return fail(KEL_LOC_FN("kel_cp"), to, "fopen()");

    std::vector<char> buf(64 * 1024);
    for (;;) {
        size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
        if (n > 0 && out.write(buf.data(), n, nullptr) != 0)
            return fail(KEL_LOC_FN("kel_cp"), to, "fwrite()");
        if (n < buf.size())
            break;
    }
    bool read_error = std::ferror(in.get()) != 0;
    int read_errno = errno;
    bool close_error = std::fclose(in.release()) != 0;
    if (read_error || close_error) {
        if (read_error)
            errno = read_errno;
        return fail(KEL_LOC_FN("kel_cp"), from, "ferror() || fclose()");
    }
    if (out.commit(nullptr) != 0)
        return kel_sys_error(st, KEL_LOC_FN("kel_cp"), to, "ferror() || fclose()");
    return 0;
}

} // namespace

int kel_cp(const char *from, const char *to, kel_el_estack *st)
{
    return copyFile(from, to, -1, st);
}

int kel_cp_private(const char *from, const char *to, kel_el_estack *st)
{
    return copyFile(from, to, 0600, st);
}
