// The matching of paths against the data directory's table, the listing of
// the folders a pattern names, and the tests' check of writes.
#include "base/kel_datadir.h"

#include "base/kel_format.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds only A-Z, so a "~" pattern ignores the case of ASCII letters only and compares every other
// byte as it is.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Walks pattern and name together: "<N>" takes exactly N digits, "*" takes one or more characters,
// anything else must equal the next character; "<8>_<6>.xml" matches "12345678_123456.xml" but not
// "1234_123456.xml".
bool matchFrom(std::string_view p, std::string_view n, bool nocase)
{
    while (!p.empty()) {
        if (p[0] == '<') {
            const size_t close = p.find('>');
            const std::string_view count = p.substr(1, close - 1);
            // A "<" without ">", or with a count that is not all digits, makes the whole pattern
            // fail rather than match "<" literally.
            if (close == p.npos || !kel_str_isdigit(count))
                return false;
            const size_t digits = static_cast<size_t>(std::stoul(std::string(count)));
            if (n.size() < digits || !kel_str_isdigit(n.substr(0, digits)))
                return false;
            p.remove_prefix(close + 1);
            n.remove_prefix(digits);
            continue;
        }
        if (p[0] == '*') {
            // k starts at 1, so "*" never matches an empty run; the recursion tries each longer
            // run in turn and backtracks when the rest fails.
            for (size_t k = 1; k <= n.size(); ++k)
                if (matchFrom(p.substr(1), n.substr(k), nocase))
                    return true;
            return false;
        }
        if (n.empty() || (nocase ? asciiLower(p[0]) != asciiLower(n[0]) : p[0] != n[0]))
            return false;
        p.remove_prefix(1);
        n.remove_prefix(1);
    }
    // The pattern is used up: the name matches only if it is used up too.
    return n.empty();
}

// The parts of a relative path; "." parts and empty ones drop out.
std::vector<std::string_view> partsOf(std::string_view rel)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    // Running to at == size takes the part after the last slash; "a//b/." yields "a" and "b".
    while (at <= rel.size()) {
        const size_t slash = std::min(rel.find('/', at), rel.size());
        const std::string_view part = rel.substr(at, slash - at);
        if (!part.empty() && part != ".")
            out.push_back(part);
        at = slash + 1;
    }
    return out;
}

// The first n parts of rel match the folder pattern's parts, and it has n.
bool folderMatches(const std::vector<std::string_view> &pattern, const std::vector<std::string_view> &rel, size_t n)
{
    // The pattern must have exactly n parts, and rel may have more, which lie below the folder.
    if (pattern.size() != n || rel.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!kel_dd_name_matches(pattern[i], rel[i]))
            return false;
    return true;
}

// A test's row carried whole (kel_dd_set_whole_row_for_test), a row of the
// table while it is set.
const kel_dd_row *g_whole_row_for_test = nullptr;

bool rowMatches(const kel_dd_row &row, const std::vector<std::string_view> &rel)
{
    const std::vector<std::string_view> folder = partsOf(row.folder);
    // An empty name marks a folder or tree row: a tree row covers any rel whose first parts are
    // its folder, a folder row only rel equal to its folder.
    if (!*row.name)
        return row.kind == kel_dd_kind::tree ? folderMatches(folder, rel, folder.size())
                                             : folderMatches(folder, rel, rel.size());
    const size_t n = folder.size();
    if (rel.size() < n + 1 || !folderMatches(folder, rel, n) || !kel_dd_name_matches(row.name, rel[n]))
        return false;
    // The named entry is the last part, unless the row is a tree, which also covers what lies
    // below that entry.
    return rel.size() == n + 1 || row.kind == kel_dd_kind::tree;
}

const kel_dd_row *findExact(const std::vector<std::string_view> &rel)
{
    // The first matching row in table order wins; the test row is consulted only when no table row
    // matches.
    for (const kel_dd_row &row : kel_dd_table)
        if (rowMatches(row, rel))
            return &row;
    if (g_whole_row_for_test && rowMatches(*g_whole_row_for_test, rel))
        return g_whole_row_for_test;
    return nullptr;
}

// The number n of a further update name "<target>.<n><ending>": one or two
// digits, no leading zero.
bool isAlternative(std::string_view n)
{
    // "2" and "99" pass; "0", "05" and "100" fail.
    return !n.empty() && n.size() <= 2 && kel_str_isdigit(n) && n[0] != '0';
}

// The targets name may be an update name of: name without its ending, and
// without a further name's number after that.
std::vector<std::string_view> updateTargets(std::string_view name)
{
    // The first ending the name carries decides, and the name must be longer than it;
    // "steuer.xml.3.dlbk" gives "steuer.xml.3", then "steuer.xml".
    for (std::string_view ending : {KEL_DD_UPDATE_DOWNLOAD, KEL_DD_UPDATE_DOWNLOAD_GZ, KEL_DD_UPDATE_KEPT}) {
        if (name.size() <= ending.size() || name.substr(name.size() - ending.size()) != ending)
            continue;
        const std::string_view target = name.substr(0, name.size() - ending.size());
        std::vector<std::string_view> out{target};
        const size_t dot = target.rfind('.');
        // dot > 0 keeps a target such as ".3" from shrinking to an empty name.
        if (dot != target.npos && dot > 0 && isAlternative(target.substr(dot + 1)))
            out.push_back(target.substr(0, dot));
        return out;
    }
    return {};
}

// rel lies in one of the program's own folders of the data directory (its
// first part names a folder row): what a user or a test keeps beside them
// (an export, a fixture's input) is not the program's.
bool inProgramsFolder(std::string_view rel)
{
    const std::vector<std::string_view> parts = partsOf(rel);
    // Needs a folder and an entry, so nothing directly in the data directory counts; only each
    // row's first folder part is compared, and rows of the data directory itself have none.
    if (parts.size() < 2)
        return false;
    for (const kel_dd_row &row : kel_dd_table) {
        const std::vector<std::string_view> folder = partsOf(row.folder);
        if (!folder.empty() && kel_dd_name_matches(folder[0], parts[0]))
            return true;
    }
    return false;
}

// watched holds the roots given to kel_dd_watch under watchLock; anyWatched mirrors whether it is
// non-empty so kel_dd_check_write can skip the lock.
std::mutex watchLock;
std::vector<std::string> watched;
std::atomic<bool> anyWatched{false};

} // namespace

bool kel_dd_name_matches(std::string_view pattern, std::string_view name)
{
    // "<staging>" is recognised only as the whole pattern and is not run through matchFrom.
    if (pattern == "<staging>")
        return kel_run_record_is_staging_name(name);
    const bool nocase = !pattern.empty() && pattern[0] == '~';
    if (nocase)
        pattern.remove_prefix(1);
    // An empty name never matches, whatever the pattern.
    return !name.empty() && matchFrom(pattern, name, nocase);
}

const kel_dd_row *kel_dd_find(std::string_view relPath)
{
    std::vector<std::string_view> rel = partsOf(relPath);
    // Any ".." part refuses the path before any row is tried.
    if (std::find(rel.begin(), rel.end(), "..") != rel.end())
        return nullptr;
    if (const kel_dd_row *row = findExact(rel))
        return row;
    // An empty path has already matched the data directory's own row in findExact; here there is
    // no last part to strip.
    if (rel.empty())
        return nullptr;
    const std::string_view last = rel.back();
    for (std::string_view target : updateTargets(last)) {
        // rel is rewritten in place for each candidate: "etc/famt.xml.2.dl" tries
        // "etc/famt.xml.2", then "etc/famt.xml", whose row lets the update write.
        rel.back() = target;
        const kel_dd_row *row = findExact(rel);
        if (row && (row->runs & KEL_DD_BY_UPDATE))
            return row;
    }
    // Restores the last part the loop overwrote, for the set-aside check.
    rel.back() = last;
    for (const kel_dd_row &row : kel_dd_table) {
        const size_t len = std::char_traits<char>::length(row.name);
        // Only rows a start settles, only for a single part, and only with text after the dash:
        // ".ov-change-record-x" counts as the change record, ".ov-change-record-" does not.
        if ((row.start & (KEL_DD_SETTLED | KEL_DD_UPDATE_SETTLED)) && rel.size() == 1 && last.size() > len + 1 &&
            last.substr(0, len) == row.name && last[len] == '-')
            return &row;
    }
    return nullptr;
}

std::string kel_dd_update_name(std::string_view target, int n, std::string_view ending)
{
    std::string name(target);
    // Number 1 adds nothing: ("konten.xml", 3, ".dl") gives "konten.xml.3.dl", ("konten.xml", 1,
    // ".dl") gives "konten.xml.dl".
    if (n != 1)
        (name += '.') += std::to_string(n);
    return name += ending;
}

bool kel_dd_is_update_name(std::string_view target, std::string_view name, std::string_view ending)
{
    if (name.size() < target.size() + ending.size() || name.substr(0, target.size()) != target ||
        name.substr(name.size() - ending.size()) != ending)
        return false;
    const std::string_view between = name.substr(target.size(), name.size() - target.size() - ending.size());
    // What lies between target and ending must be empty or "." and a number isAlternative accepts:
    // "x.12.dl" passes for target "x", "x.012.dl" does not.
    return between.empty() || (between[0] == '.' && isAlternative(between.substr(1)));
}

bool kel_dd_update_may_write(std::string_view relPath)
{
    const std::vector<std::string_view> rel = partsOf(relPath);
    if (rel.empty() || std::find(rel.begin(), rel.end(), "..") != rel.end())
        return false;
    // A row that matches decides alone; the update's own record is the table's only row with
    // KEL_DD_UPDATE_SETTLED, so it is refused here.
    if (const kel_dd_row *row = kel_dd_find(relPath))
        return (row->runs & KEL_DD_BY_UPDATE) && !(row->start & KEL_DD_UPDATE_SETTLED);
    // A later version's file: what the folder it lies in is decides, and a
    // folder without a row of its own (one the update makes) is its
    // parent's.
    for (size_t n = rel.size(); n-- > 0;) {
        // Starts at the parent and climbs: for "spool/000001/new.txt" the company row is found
        // first and refuses, since it lacks KEL_DD_BY_UPDATE.
        const std::vector<std::string_view> above(rel.begin(), rel.begin() + static_cast<std::ptrdiff_t>(n));
        if (const kel_dd_row *row = findExact(above))
            return row->kind != kel_dd_kind::file && (row->runs & KEL_DD_BY_UPDATE);
    }
    return false;
}

bool kel_dd_temporary_target(std::string_view rel, std::string_view target)
{
    const std::vector<std::string_view> folder = partsOf(rel);
    // rel names the folder only: a row counts when it clears temporaries, is a file row, has
    // exactly rel's folder parts and its name accepts target, as "etc" with "config.xml".
    for (const kel_dd_row &row : kel_dd_table)
        if ((row.start & KEL_DD_TEMPORARIES) && row.kind == kel_dd_kind::file &&
            folderMatches(partsOf(row.folder), folder, folder.size()) && kel_dd_name_matches(row.name, target))
            return true;
    return false;
}

std::vector<std::string> kel_dd_folders(const std::string &home, std::string_view pattern)
{
    // found starts with the empty path, home itself; a fixed part is appended to each path
    // unchecked, a "<" part replaces each path by its matching subdirectories.
    std::vector<std::string> found{""};
    for (std::string_view part : partsOf(pattern)) {
        std::vector<std::string> next;
        for (const std::string &at : found) {
            const std::string rel = at.empty() ? std::string(part) : at + "/" + std::string(part);
            if (part[0] != '<') {
                next.push_back(rel);
                continue;
            }
            const std::string dir = at.empty() ? home : home + "/" + at;
            // O_NOFOLLOW fails when the folder's own last component is a link, and a folder that
            // cannot be opened just drops out.
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // fdopendir takes over fd on success, so only its failure closes fd by hand; closedir
            // releases both.
            DIR *d = ::fdopendir(fd);
            if (!d) {
                ::close(fd);
                continue;
            }
            while (const dirent *de = ::readdir(d)) {
                struct stat sb;
                // fstatat with AT_SYMLINK_NOFOLLOW skips entries that are links, and only
                // directories are listed.
                if (kel_dd_name_matches(part, de->d_name) &&
                    ::fstatat(fd, de->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(sb.st_mode))
                    next.push_back(at.empty() ? std::string(de->d_name) : at + "/" + de->d_name);
            }
            ::closedir(d);
        }
        found = std::move(next);
    }
    // A pattern with no parts leaves only the empty path, returned as ".".
    if (found.size() == 1 && found[0].empty())
        found[0] = KEL_DD_HOME;
    return found;
}

std::vector<std::string> kel_dd_backup_areas()
{
    std::vector<std::string> areas;
    for (const kel_dd_row &row : kel_dd_table) {
        const std::vector<std::string_view> folder = partsOf(row.folder);
        // Only company-tree folder rows of exactly "<folder>/<6>" name an area: "spool/<6>" gives
        // "spool", "archiv/<6>" gives "archiv".
        if (row.carry == kel_dd_carry::company_tree && !*row.name && folder.size() == 2 && folder[1] == "<6>")
            areas.emplace_back(folder[0]);
    }
    return areas;
}

const kel_dd_row &kel_dd_backup_items()
{
    const kel_dd_row *found = nullptr;
    // The last company_items row wins; the assert, active only without NDEBUG, requires one with a
    // backup name.
    for (const kel_dd_row &row : kel_dd_table)
        if (row.carry == kel_dd_carry::company_items)
            found = &row;
    assert(found && found->in_backup);
    return *found;
}

std::vector<const kel_dd_row *> kel_dd_backup_whole()
{
    std::vector<const kel_dd_row *> rows;
    for (const kel_dd_row &row : kel_dd_table)
        if (row.carry == kel_dd_carry::whole)
            rows.push_back(&row);
    // The test row comes after the table's rows, as in findExact.
    if (g_whole_row_for_test)
        rows.push_back(g_whole_row_for_test);
    return rows;
}

void kel_dd_set_whole_row_for_test(const kel_dd_row *row)
{
    g_whole_row_for_test = row;
}

std::string kel_dd_path(const std::string &home, std::string_view folder, std::string_view name)
{
    std::string path = home;
    // KEL_DD_HOME adds nothing, so the data directory's own files come out as "home/name".
    if (folder != KEL_DD_HOME)
        (path += '/') += folder;
    if (!name.empty())
        (path += '/') += name;
    return path;
}

std::string kel_dd_company(const std::string &home, long fkn)
{
    // %06ld pads to six digits, so company 42 lies in "spool/000042", which the "<6>" pattern
    // matches.
    return kel_format("%s/%s/%06ld", home.c_str(), KEL_DD_SPOOL, fkn);
}

std::string kel_dd_period(const std::string &home, long fkn, std::string_view period)
{
    return kel_dd_company(home, fkn) + "/" + std::string(period);
}

std::string kel_dd_list_company(const std::string &home, long fkn)
{
    return kel_format("%s/%s/%06ld", home.c_str(), KEL_DD_ARCHIV, fkn);
}

void kel_dd_watch(const std::string &root)
{
    std::lock_guard<std::mutex> hold(watchLock);
    watched.push_back(root);
    anyWatched = true;
}

void kel_dd_unwatch(const std::string &root)
{
    std::lock_guard<std::mutex> hold(watchLock);
    const auto it = std::find(watched.begin(), watched.end(), root);
    if (it != watched.end())
        watched.erase(it);
    // Removes one entry per call, so a root watched twice stays watched until unwatched twice.
    anyWatched = !watched.empty();
}

int kel_dd_check_write(const std::string &target, kel_el_estack *st)
{
    // Skips the lock entirely while nothing is watched.
    if (!anyWatched)
        return 0;
    std::lock_guard<std::mutex> hold(watchLock);
    for (const std::string &root : watched) {
        // target must lie strictly below root with a slash after it: root "/d" covers neither
        // "/dx/etc/a" nor "/d" itself.
        if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0 || target[root.size()] != '/')
            continue;
        const std::string_view rel = std::string_view(target).substr(root.size() + 1);
        if (!inProgramsFolder(rel))
            continue;
        // The first unknown target under any watched root fails; 0 when every root is passed over
        // or knows the target.
        if (!kel_dd_find(rel)) {
            if (st)
                kel_err_push(st, -1, "%s: %s; no row in the data directory's table", KEL_LOC, target.c_str());
            return 1;
        }
    }
    return 0;
}
