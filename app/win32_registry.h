// Where the program is installed and where its data lie, and the
// registration of the ".ov2" package type with the desktop. The values live
// in "<XDG config dir>/k.e.l. Rechenzentrum GmbH/Ovanta2.ini" (keys OV_HOME,
// OV_DAT_HOME), overridden by environment variables of the same names; the
// file type is a freedesktop MIME package and a desktop entry.
// Never shows anything: every failure is left on the given error stack.
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>

// The INI file that stands for the product key.
std::string win32RegIniPath();

// The value `name` (OV_HOME, OV_DAT_HOME): the environment variable of that
// name when it is set and not empty, else the key of the INI file.
// - INI file missing or unreadable: pushes "%s: '%s'; %s" (location, file,
//   system text) and gives none, for an optional value too;
// - key missing: an optional value gives none silently; otherwise pushes
//   "%s: %s; %s; %d" (location, name, system text, code) and gives none.
std::optional<std::string> win32RegVar(kel_el_estack *st, const char *name, bool optional);
// win32RegVar for "OV_HOME", not optional.
std::optional<std::string> win32RegOvHome(kel_el_estack *st);
// win32RegVar for "OV_DAT_HOME", optional.
std::optional<std::string> win32RegOvDatHome(kel_el_estack *st);

// Registers "*.ov2" as "application/ovanta2" with an opener that starts
// programPath with the file: "$XDG_DATA_HOME/mime/packages/ovanta2.xml" and
// "$XDG_DATA_HOME/applications/KEL.Ovanta2File.desktop", written when the
// package file is missing or force is set, the package file last. Then the
// desktop's caches are refreshed in the background when their tools are
// installed. 0 when registered (now or before) and also when the
// directories cannot be created; 1 after pushing "%s: %s; %s" (location,
// file, reason) when a file cannot be written or the path cannot be named
// in a desktop entry.
int win32RegSetOvFiletype(kel_el_estack *st, const char *programPath, bool force);

// *exists := 1 when the MIME package named by keyName ("ovanta2") is
// installed in the user's data directory, else 0. Returns 0.
int win32RegExtensionExist(const char *keyName, int *exists, kel_el_estack *st);

// Writes OV_DAT_HOME into the INI file (created with its directory when
// missing; other keys kept). 0, or 1 after pushing a message.
int win32RegSetOvRegVal(kel_el_estack *st, const char *datHome);
