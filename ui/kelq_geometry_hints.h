// Geometry hints: a per-desktop-size text file that remembers where each named
// dialog was, so that the dialog opens there again. Holds the file's entries,
// the fit of a rectangle to the desktop, loading and rewriting the file.
// Not the dialog side (kelQDialog::setGeometryHints) and not a settings store.
#pragma once

#include <QSize>

#include <memory>
#include <string>
#include <vector>

// A dialog's rectangle as the file holds it: frame position and size.
struct kelqGeometryRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const kelqGeometryRect &) const = default;
};

// Moves a rectangle onto a desktop of the given size: when it reaches past
// the right (bottom) edge, x (y) becomes desktop width (height) − width
// (height); a negative x or y then becomes 0. The size is kept.
kelqGeometryRect kelq_fitGeometry(const kelqGeometryRect &r, const QSize &desktop);

// "<config>/kelqt/geometry_hints/<w>_<h>": the directory of the hints files
// for a desktop size (<config>: the user's configuration directory).
std::string kelq_geometryHintsDir(const QSize &desktop);

class kelqGeometryHints;

// One dialog's entry. A new entry (made by a lookup) holds no stored
// geometry; storing a rectangle that differs from the held one replaces it
// and makes the entry old.
class kelqGeometryHintEntry {
public:
    explicit kelqGeometryHintEntry(std::string name) : name_(std::move(name)) {}

    const std::string &name() const { return name_; }
    const kelqGeometryRect &rect() const { return rect_; }
    bool isNew() const { return new_; }
    void store(const kelqGeometryRect &r);

private:
    std::string name_;
    kelqGeometryRect rect_;
    bool new_ = true;
};

class kelqGeometryHints {
public:
    // Loads the hints called name (UTF-8, not NULL) for a desktop of the given
    // size (empty: the primary screen's virtual desktop). Creates the missing
    // directories of kelq_geometryHintsDir one level at a time, from the
    // configuration directory down; a missing file means no hints yet.
    // Any failure pushes one line on the application's error stack, shows it
    // in the error report ("Ooops! Interner Fehler bei:\n%s") and leaves
    // isOk() false:
    //   "%s: %s; %s"            a level (mkdir()), or the file (fopen(),
    //                           getline(), fclose()) that failed;
    //   "%s: %s#%d; format error" a line other than empty, '#...' or
    //                           "name: x y w h" (path and line number).
    // Reading takes x and y as written minus 1 and fits the rectangle to
    // the desktop (kelq_fitGeometry).
    explicit kelqGeometryHints(const char *name, QSize desktop = {});

    bool isOk() const { return ok_; }
    const std::string &name() const { return name_; }
    const std::string &path() const { return path_; }
    // The entries, each new one in front: loading looks every line up, so
    // the list (and the next write) runs backwards through the file.
    const std::vector<std::shared_ptr<kelqGeometryHintEntry>> &entries() const { return entries_; }

    // The entry of a dialog name (NULL counts as empty); a missing one is
    // made new and put in front of the list. Never NULL. The entry lives as
    // long as these hints; holders keep a weak reference.
    std::shared_ptr<kelqGeometryHintEntry> find(const char *dialogName);

    // Rewrites the file: one "%s: %d %d %d %d\n" line per entry in list order
    // (name in ISO-8859-1, x, y, width, height as held), through a temporary
    // file that replaces the old one only when complete. 0 on success; else
    // 1 after pushing "%s: %s; %s" (path and the "fopen()" text when the
    // temporary file cannot be made, the "fclose()" text when a later step
    // fails, or a name without an ISO-8859-1 form) and showing the error
    // report; the old file is then untouched.
    int write();

private:
    bool makeDirectories(const QSize &desktop);
    bool read();
    void fail();

    std::string name_;
    std::string path_;
    std::vector<std::shared_ptr<kelqGeometryHintEntry>> entries_;
    QSize desktop_;
    bool ok_ = false;
};
