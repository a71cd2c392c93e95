// gzip unpacking with zlib's file reader. The result is written through the
// safe-write helper and committed only after zlib has seen the whole stream
// and its check sum, so a corrupt or cut-off download never becomes a file.
#include "base/kel_zlib.h"

#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "base/kel_system.h"

#include <cerrno>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// "<label> (<zlib code>; <message>)" for the reader's current error; the
// errno text when zlib reports a system error. zlib prefixes the message
// with the file name, which the caller names already.
std::string gz_error_text(gzFile gz, const char *label, const char *path)
{
    int code = Z_OK;
    const char *msg = gzerror(gz, &code);
    if (code == Z_ERRNO)
        return kel_errno_text(label);
    std::string_view m = msg ? msg : "";
    std::string prefix = std::string(path) + ": ";
    if (m.substr(0, prefix.size()) == prefix)
        m.remove_prefix(prefix.size());
    return kel_format("%s (%d; %.*s)", label, code, static_cast<int>(m.size()), m.data());
}

} // namespace

int kel_zlib_unzip(const char *source, const char *destination, kel_el_estack *st)
{
    kel_atomic_file out(destination, 0644);
    if (out.open(nullptr) != 0)
        return kel_sys_error(st, KEL_LOC, destination, "open()");

    errno = 0;
    gzFile gz = gzopen(source, "rb");
    if (!gz) {
        int err = errno;
        out.discard();
        errno = err;
        return kel_sys_error(st, KEL_LOC, source, "gzopen()");
    }

    std::vector<char> buf(64 * 1024);
    int n;
    while ((n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
        if (out.write(buf.data(), static_cast<size_t>(n), nullptr) != 0) {
            int err = errno;
            gzclose(gz);
            out.discard();
            errno = err;
            return kel_sys_error(st, KEL_LOC, nullptr, "write()");
        }
    }
    // Corrupt data makes gzread fail, but a cut-off stream only ends it with
    // the error state set: the state tells both apart from a clean end.
    int code = Z_OK;
    gzerror(gz, &code);
    if (n < 0 || code != Z_OK) {
        std::string text = gz_error_text(gz, "gzread()", source);
        gzclose(gz);
        out.discard();
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, source, text.c_str());
        return 1;
    }

    int zr = gzclose(gz);
    if (zr != Z_OK) {
        int err = errno;
        out.discard();
        errno = err;
        if (zr == Z_ERRNO)
            return kel_sys_error(st, KEL_LOC, source, "gzclose()");
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, source,
                         kel_format("gzclose() (%d; %s)", zr, zError(zr)).c_str());
        return 1;
    }
    if (out.commit(nullptr) != 0)
        return kel_sys_error(st, KEL_LOC, destination, "close()");
    return 0;
}
