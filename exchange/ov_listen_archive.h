// Reading the archive of evaluation lists as the lists browser shows it:
// which entries of each level count (companies, periods, imports,
// documents), the period text of a period directory, the provisional mark
// of an import and the title of a document. Plain file-system code, no
// widgets; symbolic links are never followed.
// Not the filing of packs (ov_archive_file.h) and not the browser window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What an entry is itself (lstat: a link is Other, never what it points
// to); None when it does not exist.
enum class ovEntryKind { None, Dir, File, Other };
ovEntryKind ov_entryKind(const std::string &path);

// Names of the subdirectories of dir (links not followed) that make a
// level of the archive, sorted by name: for companies exactly six decimal
// digits, else decimal digits only. A missing or unreadable directory
// lists nothing.
std::vector<std::string> ov_listenCompanies(const std::string &archiv);
std::vector<std::string> ov_listenDigitDirs(const std::string &dir);

// Names of the regular files of an import directory (links not followed)
// ending in ".ov2" or ".pdf" (lower case only), sorted by name.
std::vector<std::string> ov_listenDocuments(const std::string &dir);

// The period text of a period directory's name: year (its first four
// characters), first month (the next two) and last month (its last two):
// "MM/YYYY" when the last month reads 0, else "MM-MM/YYYY". Names of other
// lengths give what their characters give, never reading past the name.
std::string ov_listenPeriodText(std::string_view dirName);

// The text the archive's readers look at in a file: its second line, or
// its first when it has only one, without the line feed.
// 0, or the errno value when the file cannot be opened or read.
int ov_listenTwoLines(const std::string &path, std::string *text);

// True when the import's "info.md5" text (ov_listenTwoLines) marks a
// provisional evaluation: it reads "0".
bool ov_listenProvisional(std::string_view infoText);

// The raw value of USERDATA in text: from behind `USERDATA="` to the next
// `" ` (a double quote followed by a blank), or to the end of the text
// without such a pair. False when text holds no "USERDATA=".
bool ov_listenUserdata(std::string_view text, std::string *value);

// A document's title from the text of its file (ov_listenTwoLines): the
// USERDATA value with its character references decoded and its ISO-8859-1
// bytes read as such (UTF-8 out), or "Dokument <name>" without USERDATA
// (the name as given).
std::string ov_listenTitle(std::string_view text, std::string_view fileName);

// XML character references (&amp; &lt; &gt; &quot; &apos;, decimal and
// hexadecimal ones) of an ISO-8859-1 attribute value decoded, as UTF-8.
// References that do not name a character stay as they are.
std::string ov_listenDecodeAttr(std::string_view latin1);
