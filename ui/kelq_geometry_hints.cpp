// Geometry hints file: directories, line format, fit to the desktop, rewrite.
// Every failure is reported at once in the error report; the caller then
// drops the hints and the program goes on without them.
#include "ui/kelq_geometry_hints.h"

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_system.h"
#include "ui/kelq_application.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// True for any path stat can reach, a file or a directory alike, so a non-directory at a directory
// level counts as present.
bool exists(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0;
}

// Narrows a strtoll result to int: a value such as 5000000000 in the file becomes INT_MAX instead
// of wrapping.
int clampInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// "name: x y w h": the name up to the first ':', then four numbers, each
// after one blank. False when the colon or one of the blanks is missing.
bool parseLine(const std::string &line, std::string &name, long long v[4])
{
    const char *s = line.c_str();
    const char *colon = std::strchr(s, ':');
    if (!colon)
        return false;
    name.assign(s, colon);
    const char *p = colon + 1;
    // Each number starts just after the next blank. strtoll stops at the first non-digit, so a
    // word in place of a number reads as 0 rather than failing. Example: "main: 10 20 300 200"
    // gives name "main" and 10, 20, 300, 200.
    for (int i = 0; i < 4; ++i) {
        p = std::strchr(p, ' ');
        if (!p)
            return false;
        ++p;
        // atoi's reading, without its overflow.
        v[i] = std::strtoll(p, nullptr, 10);
    }
    return true;
}

// Closes the file if read() is left before release(), for instance by an exception from a string
// allocation.
struct FileCloser {
    void operator()(FILE *fp) const
    {
        if (fp)
            std::fclose(fp);
    }
};

} // namespace

kelqGeometryRect kelq_fitGeometry(const kelqGeometryRect &r, const QSize &desktop)
{
    // In 64 bits: a file may hold any int. When x + width exceeds the
    // desktop, desktop − width lies below x, so it fits an int again.
    auto fit = [](int pos, int size, int desk) {
        // Example with a 1920 wide desktop: x 1800 with width 300 reaches 2100, so x becomes 1620.
        // A width of 3000 gives −1080, which the next line raises to 0.
        if (static_cast<long long>(pos) + size > desk)
            pos = static_cast<int>(static_cast<long long>(desk) - size);
        return pos < 0 ? 0 : pos;
    };
    return {fit(r.x, r.width, desktop.width()), fit(r.y, r.height, desktop.height()), r.width, r.height};
}

std::string kelq_geometryHintsDir(const QSize &desktop)
{
    return kel_format("%s/geometry_hints/%d_%d", kelq_rootDir().c_str(), desktop.width(), desktop.height());
}

void kelqGeometryHintEntry::store(const kelqGeometryRect &r)
{
    // An equal rectangle changes nothing, so a new entry given the default zero rectangle stays
    // new.
    if (r == rect_)
        return;
    rect_ = r;
    new_ = false;
}

kelqGeometryHints::kelqGeometryHints(const char *name, QSize desktop) : name_(name ? name : "")
{
    if (desktop.isEmpty()) {
        QScreen *screen = QGuiApplication::primaryScreen();
        desktop = screen ? screen->virtualGeometry().size() : QSize(0, 0);
    }
    desktop_ = desktop;
    if (!makeDirectories(desktop)) {
        fail();
        return;
    }
    path_ = kelq_geometryHintsDir(desktop) + "/" + name_;
    // No file yet: the hints are ok with an empty list, and the file first appears on write().
    if (!exists(path_)) {
        ok_ = true;
        return;
    }
    if (!read()) {
        fail();
        return;
    }
    ok_ = true;
}

void kelqGeometryHints::fail()
{
    kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC);
}

bool kelqGeometryHints::makeDirectories(const QSize &desktop)
{
    // The configuration directory itself is the user's alone.
    const struct {
        std::string dir;
        mode_t mode;
    } levels[] = {
        {kelq_configDir(), 0700},
        {kelq_rootDir(), 0777},
        {kelq_rootDir() + "/geometry_hints", 0777},
        {kelq_geometryHintsDir(desktop), 0777},
    };
    // Levels are made outermost first, so each mkdir finds its parent. The first failure stops the
    // walk and leaves the levels made so far. The process umask further narrows the modes.
    for (const auto &[dir, mode] : levels) {
        if (exists(dir))
            continue;
        if (::mkdir(dir.c_str(), mode) != 0) {
            kel_sys_error(kelqApp->errorStack(), KEL_LOC, dir.c_str(), "mkdir()");
            return false;
        }
    }
    return true;
}

bool kelqGeometryHints::read()
{
    kel_el_estack *st = kelqApp->errorStack();
    std::unique_ptr<FILE, FileCloser> fp(std::fopen(path_.c_str(), "r"));
    if (!fp) {
        kel_sys_error(st, KEL_LOC, path_.c_str(), "fopen()");
        return false;
    }
    char *buf = nullptr;
    size_t cap = 0;
    int lineNr = 0;
    bool good = true;
    // getline returns -1 both at end of file and on a read error; ferror after the loop tells them
    // apart.
    for (ssize_t n; (n = ::getline(&buf, &cap, fp.get())) >= 0;) {
        ++lineNr;
        std::string line(buf, static_cast<size_t>(n));
        // Only the newline is stripped, and a '#' counts as a comment only in the first column.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string name;
        long long v[4];
        // The first bad line ends reading; entries stored from earlier lines stay in the list
        // although the hints are not ok.
        if (!parseLine(line, name, v)) {
            kel_err_push(st, -1, "%s: %s#%d; format error", KEL_LOC, path_.c_str(), lineNr);
            good = false;
            break;
        }
        // The file holds names in ISO-8859-1, which write converts back to. A name that appears
        // twice maps to one entry, and its last line wins.
        auto entry = find(kel_latin1_to_utf8(name).c_str());
        kelqGeometryRect r{clampInt(v[0] - 1), clampInt(v[1] - 1), clampInt(v[2]), clampInt(v[3])};
        entry->store(kelq_fitGeometry(r, desktop_));
    }
    if (good && std::ferror(fp.get())) {
        kel_sys_error(st, KEL_LOC, path_.c_str(), "getline()");
        good = false;
    }
    // getline allocates the buffer with malloc, so it is released with free.
    std::free(buf);
    // release() hands the FILE over so that the deleter does not close it a second time. A close
    // error is reported only when nothing failed before.
    if (std::fclose(fp.release()) != 0 && good) {
        kel_sys_error(st, KEL_LOC, path_.c_str(), "fclose()");
        good = false;
    }
    return good;
}

std::shared_ptr<kelqGeometryHintEntry> kelqGeometryHints::find(const char *dialogName)
{
    const std::string name = dialogName ? dialogName : "";
    for (const auto &e : entries_)
        if (e->name() == name)
            return e;
    entries_.insert(entries_.begin(), std::make_shared<kelqGeometryHintEntry>(name));
    return entries_.front();
}

int kelqGeometryHints::write()
{
    kel_el_estack *st = kelqApp->errorStack();
    std::string text;
    // The whole text is built before the file is opened, so a name that cannot be converted
    // returns without touching the file.
    for (const auto &e : entries_) {
        std::string name;
        if (!kel_utf8_to_latin1(e->name(), name)) {
            kel_err_push(st, -1, "%s: %s; dialog name '%s' has no ISO-8859-1 form", KEL_LOC, path_.c_str(),
                         e->name().c_str());
            fail();
            return 1;
        }
        const kelqGeometryRect &r = e->rect();
        text += kel_format("%s: %d %d %d %d\n", name.c_str(), r.x, r.y, r.width, r.height);
    }
    kel_atomic_file file(path_);
    if (file.open(nullptr) != 0) {
        kel_sys_error(st, KEL_LOC, path_.c_str(), "fopen()");
        fail();
        return 1;
    }
    if (file.write(text, nullptr) != 0 || file.commit(nullptr) != 0) {
        kel_sys_error(st, KEL_LOC, path_.c_str(), "fclose()");
        fail();
        return 1;
    }
    return 0;
}
