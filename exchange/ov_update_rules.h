// The rules of the program update that the update dialog and the updater
// share: which index entries a client of this version considers, where an
// entry's file lives (and which names are refused), and how the updater is
// started. Plain C++, no widgets. Not the download or the installation.
#pragma once

#include "base/kel_err.h"
#include "exchange/kelq_ov_launch.h"

#include <optional>
#include <string>
#include <string_view>

struct ov_xml_config;

// The version of this client.
inline constexpr const char *kOvUpdateClientVersion = "2.0.88";

// True when version is newer than this client's, compared number by
// number ("2.1.0" > "2.0.99"; missing parts count 0). An empty or absent
// version is not newer.
bool ov_updateVersionNewer(const std::optional<std::string> &version);

// Where an index entry's file lives.
struct ovUpdateTarget {
    bool data = false; // below the data directory (FNAME began with "data/")
    bool gz = false;   // sent compressed: FNAME ended in ".gz"
    std::string path;  // the local path, without ".gz"
};

// The local path of FNAME below programHome, or below dataHome for names
// beginning with "data/" (case ignored). The name is normalised ("." and
// empty parts dropped, ".." resolved) and refused (none) when it is
// absolute, holds "\\", ":" or NUL, is empty, leaves its directory, or
// names in the data directory what the update may not write there
// (kel_dd_update_may_write).
std::optional<ovUpdateTarget> ov_updateTarget(std::string_view fname, const std::string &programHome,
                                              const std::string &dataHome);

// The mode an installed file gets: that of the regular file it replaces
// (permission bits), else 0755 with FL_EXE and 0644 without.
unsigned ov_updateInstallMode(const std::string &path, bool exe);

// The updater's start: "<programHome>/bin/ov_update" with the arguments
// "-p" "server[:port]" "-c" ["-a" "user"] (proxy values only when the
// settings switch the proxy on and name a server), the update URL and the
// program directory; the proxy password travels in OV_PROXY_PASSWORD, the
// homes in OV_HOME and OV_DAT_HOME.
kelqOVLaunch ov_updaterLaunch(const ov_xml_config *config, const std::string &updateUrl,
                              const std::string &programHome, const std::string &dataHome);

// The MD5 of the file as 32 lower-case hexadecimal digits; none after
// pushing "%s: %s; %s" (path, the errno text of "fopen()", "ferror()" or
// "fclose()") when it cannot be read.
std::optional<std::string> ov_updateFileMd5(const std::string &path, kel_el_estack *st);

// A downloaded (and unpacked) file is what the index promised: SIZE bytes
// (decimal text) with the MD5 given (compared exactly, case counts).
// 0, or 1 after pushing "%s: %s; size or MD5 differ" (path).
int ov_updateVerify(const std::string &path, const std::optional<std::string> &size,
                    const std::optional<std::string> &md5, kel_el_estack *st);
