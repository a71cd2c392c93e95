// The company and period directories below a data directory: their names,
// the rules that recognise them, counting them and creating a new period's
// directories. Plain file-system code without widgets.
// Not what a period directory holds: each data file has its own reader and
// writer in datafiles/.
#pragma once

#include <string>
#include <vector>

struct kel_el_estack;

// "%04d%02d%02d" of year, first and last month; a last month equal to the
// first is written 00 (so is 0).
std::string kelq_ov_periodName(int jahr, int von, int bis);

// "<datHome>/spool/%06d".
std::string kelq_ov_firmaDir(const std::string &datHome, int fkn);

// "<datHome>/spool/%06d/<periodName>".
std::string kelq_ov_zrDir(const std::string &datHome, int fkn, int jahr, int von, int bis);

// Names of the entries of dir that are directories (links to directories
// count) and whose names are exactly `digits` decimal digits, sorted
// ascending. A missing or unreadable dir gives none.
std::vector<std::string> kelq_ov_digitDirs(const std::string &dir, size_t digits);

// The company directories below "<datHome>/spool" (6 digits) and the period
// directories of one company (8 digits), ascending.
std::vector<std::string> kelq_ov_firmaDirs(const std::string &datHome);
std::vector<std::string> kelq_ov_zrDirs(const std::string &datHome, int fkn);

// Numbers of the above; a missing directory counts 0. Never fail.
int kelq_ov_firmaCount(const std::string &datHome);
int kelq_ov_zrCount(const std::string &datHome, int fkn);

// Creates the company directory when it is missing and the period
// directory, which must not exist yet. 0 on success; 1 after pushing one
// message (location "kelqOV:zrCreate"):
//   "%s: %s; %s"                             mkdir failed (path, errno text)
//   "%s: Das Verzeichnis %s existiert bereits!" the period directory exists
// Nothing that exists is changed.
int kelq_ov_zrCreate(const std::string &datHome, int fkn, int von, int bis, int jahr, kel_el_estack *st);

// True when path names a regular file (links followed).
bool kelq_ov_isFile(const std::string &path);
// True when path names a directory (links followed).
bool kelq_ov_isDir(const std::string &path);

// EW-Modus: whether the -z period is newer than the current one, both
// compared as the number "%04d%02d%02d"; a last month equal to the first
// counts as 0 on either side, so "01-01/2016" is the period 20160100.
bool kelq_ov_ewZrIsNewer(int zJahr, int zVon, int zBis, int jahr, int von, int bis);
