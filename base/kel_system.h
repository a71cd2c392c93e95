// Thin wrappers around the file system calls the program needs: whole-buffer
// reads and writes on descriptors, deleting, creating directories, renaming
// with a copy fallback, and the operating system's name for the program's
// information texts. Each reports a failure as one located line on the stack.
// Not for writing file contents: that goes through kel_atomic_file.h.
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>
#include <sys/types.h>

// The common report of a failed system call: pushes "%s: %s; %s" (loc,
// object, kel_errno_text(label)), or "%s: %s" without the object when object
// is NULL, when st is given. Always returns 1; errno keeps its value.
int kel_sys_error(kel_el_estack *st, const char *loc, const char *object, const char *label);

// Reads until count bytes are in or the end of the file is reached; reads
// interrupted by a signal are repeated. Returns the number of bytes read
// (less than count only at the end of the file, 0 there), or the negative
// result of a failing read at once (errno set).
ssize_t kel_read(int fd, void *buf, size_t count);

// Writes the whole buffer in as many writes as needed (interrupted writes are
// repeated). Returns count, or the result (0 or negative, errno set) of a
// write that wrote nothing or failed.
ssize_t kel_write(int fd, const void *buf, size_t count);

// Deletes a file. 0 on success; else the negative result, errno kept, after
// pushing "%s: %s; %s" (location, path, errno text of "unlink()") when st is
// given.
int kel_unlink(const char *path, kel_el_estack *st);

// Creates one directory with the mode (less the process umask). 0 on
// success; else the negative result, errno kept, after pushing "%s: %s; %s"
// (location, path, errno text of "mkdir()") when st is given.
int kel_mkdir(const char *path, mode_t mode, kel_el_estack *st);

// Moves a file or directory to a new name, replacing an existing file at
// `to` atomically: at every moment `to` names either the old or the new
// content. Only when the two names lie on different file systems is a file
// copied (kel_cp: temporary file beside `to`, renamed into place) and the
// source deleted afterwards. Returns 0 on success; 1 on failure with errno
// from the failing call (ENOENT for a missing source) and, when st is given,
// "%s: %s; %s; %s" (location, from, to, errno text of "rename()") or, for a
// failed copy, "%s: kel_cp() fails, '%s', '%s'" pushed. A failure never
// touches an existing `to`.
int kel_rename(const char *from, const char *to, kel_el_estack *st);

// The version record of the other platform this program was first built for:
// the operating-system text of that platform is derived from it.
enum : int {
    KEL_OS_PLATFORM_WIN9X = 1,
    KEL_OS_PLATFORM_NT = 2,
    KEL_OS_PRODUCT_WORKSTATION = 1,
};
struct kel_os_version {
    int major = 0;
    int minor = 0;
    int platform = 0;     // KEL_OS_PLATFORM_*
    int product_type = 0; // KEL_OS_PRODUCT_WORKSTATION or other
};

// "Windows <name>" for a known version, "Windows ?(major,minor,product)" for
// an unknown one, "Windows" alone when v is NULL (version not readable).
std::string kel_os_name_win(const kel_os_version *v);

// The text for a Unix-like system: "<sysname> <release>" as uname gives
// them, followed by ", <PRETTY_NAME>" (or NAME) when the os-release text
// names the distribution. os_release is the content of an os-release file,
// empty when none could be read.
std::string kel_os_name_unix(std::string_view sysname, std::string_view release, std::string_view os_release);

// The name and version of the running operating system, for the program's
// information text and the period package: kel_os_name_unix with uname and
// /etc/os-release (or /usr/lib/os-release).
std::string kel_os_name();
