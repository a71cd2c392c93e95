// Geometry hints: the fit to the desktop, the file's lines and what a bad
// line, directory or write does, and the dialog side (apply, store on hide
// and destruction). The configuration directory is a fresh temporary one.
#include "support/io_fault.h"
#include "support/kelq_gui_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_geometry_hints.h"
#include "ui/kelq_multi_line_edit.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

// Beside the type, so that the test macros find it.
static std::ostream &operator<<(std::ostream &os, const kelqGeometryRect &r)
{
    // Lets SCOPED_TRACE and failing EXPECT_EQ print a rectangle as (x,y,width,height).
    return os << "(" << r.x << "," << r.y << "," << r.width << "," << r.height << ")";
}

namespace {

namespace fs = std::filesystem;

// A rectangle sticking out on the right or bottom is moved back inside: 901 + 300 > 1024 gives x =
// 724. Negative positions go to 0, and a size larger than the desktop puts that axis at 0. The
// INT_MAX and INT_MIN rows show that extreme values still yield these results.
TEST(GeometryFit, MovesRectanglesOntoTheDesktop)
{
    struct Case {
        kelqGeometryRect in;
        QSize desktop;
        kelqGeometryRect out;
    } cases[] = {
        {{901, 11, 300, 200}, {1024, 768}, {724, 11, 300, 200}},
        {{724, 568, 300, 200}, {1024, 768}, {724, 568, 300, 200}}, // touching the edges fits
        {{10, 700, 300, 200}, {1024, 768}, {10, 568, 300, 200}},
        {{-1, -5, 300, 200}, {1024, 768}, {0, 0, 300, 200}},
        {{0, 0, 2000, 1000}, {1024, 768}, {0, 0, 2000, 1000}}, // larger than the desktop: top left
        {{2147483647, 2147483647, 2147483647, 2147483647}, {1024, 768}, {0, 0, 2147483647, 2147483647}},
        {{-2147483647 - 1, 5, -2147483647 - 1, 10}, {1024, 768}, {0, 5, -2147483647 - 1, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in);
        EXPECT_EQ(kelq_fitGeometry(c.in, c.desktop), c.out);
    }
}

// Every error report shown while the object lives: its text and stack.
struct Reports {
    // Any dialog other than a report is recorded as "<other dialog>", so an unexpected box still
    // shows up in the count.
    Reports()
        : hook([this](kelQDialog &d) -> std::optional<int> {
              if (auto *f = qobject_cast<FailureDialog *>(&d))
                  seen.push_back({f->text().toStdString(), f->stackField()->joinedText()});
              else
                  seen.push_back({"<other dialog>", {}});
              return 0;
          })
    {
    }
    struct Seen {
        std::string text;
        std::string stack;
    };
    std::vector<Seen> seen;
    kelq_test::ModalHook hook;
};

class GeometryHints : public ::testing::Test {
protected:
    // The members are initialised in their declared order, which each depends on. config lies in
    // tmp, env points XDG_CONFIG_HOME there before anything loads, and dir needs both config and
    // the desktop size. The hints are thus kept in a folder per desktop size, named width_height.
    GeometryHints()
        : config(tmp.file("cfg")), env("XDG_CONFIG_HOME", config),
          desktop(QGuiApplication::primaryScreen()->virtualGeometry().size()),
          dir(config + "/kelqt/geometry_hints/" + std::to_string(desktop.width()) + "_"
              + std::to_string(desktop.height())),
          path(dir + "/prog")
    {
    }
    // Drops the loaded hints after each test, so every test starts with none.
    ~GeometryHints() override { kelqApp->closeGeometryHints(); }

    // Puts the hints file in place (with its directories) and loads it.
    kelqGeometryHints *load(const std::string &content)
    {
        fs::create_directories(dir);
        // TempDir takes paths relative to its root, so the root and the slash after it are cut
        // from path.
        tmp.write(path.substr(tmp.path().size() + 1), content);
        kelqApp->loadGeometryHints("prog");
        return kelqApp->geometryHints();
    }
    std::string file() const { return tmp.read(path.substr(tmp.path().size() + 1)); }

    ov_test::TempDir tmp;
    std::string config;
    ov_test::ScopedEnv env;
    QSize desktop;
    std::string dir;
    std::string path;
    Reports reports;
};

// Loading with no folders at all creates the full path. The top folder gets owner-only
// permissions, and no hints file is written until there is something to write.
TEST_F(GeometryHints, MissingDirectoriesAreMadeAndNoFileMeansNoHintsYet)
{
    ASSERT_FALSE(fs::exists(config));
    kelqApp->loadGeometryHints("prog");
    kelqGeometryHints *h = kelqApp->geometryHints();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(h->path(), path);
    EXPECT_TRUE(h->entries().empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(reports.seen.empty());
}

// Each number is read one less and then fitted to the desktop. "Dlg: 11 21" gives 10 20. "Wide"
// 4999 gives desktop width - 300, and its y goes 0 after -1 is fitted. "Neg" -1 -8 gives 0 0.
// "Same" ends up all zero, which matches a fresh entry, so it stays new. Comment and blank lines
// are skipped, and a last line without a line feed is still read.
TEST_F(GeometryHints, LinesLoadOneLessAndFittedAndAreWrittenBackAsHeld)
{
    kelqGeometryHints *h = load("# dialogs\n"
                                "\n"
                                "Dlg: 11 21 300 200\n"
                                "Wide: 5000 1 300 200\n"
                                "Neg: 0 -7 50 60\n"
                                "Same: 1 1 0 0");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(reports.seen.empty());
    ASSERT_EQ(h->entries().size(), 4u);
    const int wideX = desktop.width() - 300;
    // Each line's lookup puts its entry in front: the list runs backwards.
    struct Want {
        const char *name;
        kelqGeometryRect rect;
        bool isNew;
    } want[] = {
        {"Same", {0, 0, 0, 0}, true}, // nothing stored differs from an empty entry
        {"Neg", {0, 0, 50, 60}, false},
        {"Wide", {wideX, 0, 300, 200}, false},
        {"Dlg", {10, 20, 300, 200}, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        const auto &e = h->entries()[i];
        EXPECT_EQ(e->name(), want[i].name);
        EXPECT_EQ(e->rect(), want[i].rect);
        EXPECT_EQ(e->isNew(), want[i].isNew);
    }

    // The write goes in list order and uses the held values without adding one back; the comment
    // line is not kept.
    kelqApp->writeGeometryHints();
    EXPECT_EQ(file(), "Same: 0 0 0 0\nNeg: 0 0 50 60\nWide: " + std::to_string(wideX)
                          + " 0 300 200\nDlg: 10 20 300 200\n");
}

// Looking up an unknown name adds it at the front as new, and a second lookup returns the same
// entry. "A: 2 2" is held as 1 1.
TEST_F(GeometryHints, UnknownDialogGoesToTheFrontAsNew)
{
    kelqGeometryHints *h = load("A: 2 2 10 10\n");
    ASSERT_NE(h, nullptr);
    auto b = h->find("B");
    EXPECT_TRUE(b->isNew());
    EXPECT_EQ(h->entries().front(), b);
    EXPECT_EQ(h->find("B"), b);
    EXPECT_EQ(h->find("A"), h->entries()[1]);
    EXPECT_FALSE(h->entries()[1]->isNew());
    kelqApp->writeGeometryHints();
    EXPECT_EQ(file(), "B: 0 0 0 0\nA: 1 1 10 10\n");
}

TEST_F(GeometryHints, BadLineStopsLoadingWithOneReportAndNoHints)
{
    struct Case {
        std::string content;
        int line;
    } cases[] = {
        {"# geometry\n\nNoColon 1 2 3 4\nDlg: 1 2 3 4\n", 3},
        {"Dlg: 1 2 3\n", 1},
        {"Ok: 1 2 3 4\nDlg:1 2 3 4\n", 2},
        {"Dlg: 1 2 3 4\n:\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        reports.seen.clear();
        EXPECT_EQ(load(c.content), nullptr);
        ASSERT_EQ(reports.seen.size(), 1u);
        EXPECT_EQ(reports.seen[0].text.rfind("Ooops! Interner Fehler bei:\n", 0), 0u);
        EXPECT_NE(reports.seen[0].stack.find(path + "#" + std::to_string(c.line) + "; format error"),
                  std::string::npos)
            << reports.seen[0].stack;
    }
    // Showing the reports left nothing behind on the error stack.
    EXPECT_EQ(kelqApp->errorStack()->n, 0);
}

// The first case puts a file where a folder level must be created, so mkdir() fails. The second
// puts a directory where the hints file must be read, so getline() fails. In both the report
// carries the path and the system error number.
TEST_F(GeometryHints, UnusableDirectoryOrFileIsReportedAndLeavesNoHints)
{
    struct Case {
        const char *what;
        std::string blocker; // made a file (or, for the hints file, a directory)
        std::string message;
    } cases[] = {
        {"level", config + "/kelqt", config + "/kelqt/geometry_hints; mkdir() (20; "},
        {"file", path, path + "; getline() (21; "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reports.seen.clear();
        // Each case starts from a missing configuration folder.
        fs::remove_all(config);
        fs::create_directories(fs::path(c.blocker).parent_path());
        if (c.blocker == path)
            fs::create_directory(path);
        else
            tmp.write(c.blocker.substr(tmp.path().size() + 1), "x");
        kelqApp->loadGeometryHints("prog");
        EXPECT_EQ(kelqApp->geometryHints(), nullptr);
        ASSERT_EQ(reports.seen.size(), 1u);
        EXPECT_NE(reports.seen[0].stack.find(c.message), std::string::npos) << reports.seen[0].stack;
    }
}

TEST_F(GeometryHints, FailedWriteIsReportedAndKeepsTheOldFile)
{
    const std::string old = "Dlg: 11 21 300 200\n";
    kelqGeometryHints *h = load(old);
    ASSERT_NE(h, nullptr);
    // Adds a new entry, so the write has something to change.
    h->find("Other");
    {
        ov_test::IoFault fault("fsync");
        // With fsync failing, write returns 1, the old content survives and the failure is
        // reported under fclose(). The folder holds only the hints file afterwards.
        EXPECT_EQ(h->write(), 1);
    }
    EXPECT_EQ(file(), old);
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_NE(reports.seen[0].stack.find(path + "; fclose() ("), std::string::npos) << reports.seen[0].stack;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left

    // A directory in the file's place: the temporary cannot replace it.
    fs::remove(path);
    fs::create_directory(path);
    reports.seen.clear();
    // A directory in the file's place makes the write fail the same way, and the directory is left
    // standing.
    EXPECT_EQ(h->write(), 1);
    EXPECT_TRUE(fs::is_directory(path));
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_NE(reports.seen[0].stack.find("; fclose() ("), std::string::npos);
}

// No hints are loaded, so setGeometryHints returns false and the geometry is left alone.
TEST_F(GeometryHints, DialogWithoutHintsIsNotMoved)
{
    kelQDialog d;
    d.setGeometry(33, 44, 150, 100);
    EXPECT_FALSE(d.setGeometryHints("Dlg"));
    EXPECT_EQ(d.geometry(), QRect(33, 44, 150, 100));
}

// "Dlg: 41 51" is held as 40 50 and applied. A new entry, or one stored with a negative x, is not
// applied, yet setGeometryHints still returns true, since hints exist.
TEST_F(GeometryHints, DialogTakesAStoredRectangleButNotANewOrNegativeOne)
{
    kelqGeometryHints *h = load("Dlg: 41 51 300 200\n");
    ASSERT_NE(h, nullptr);
    h->find("Neg")->store({-10, 5, 300, 200});

    struct Case {
        const char *name;
        QRect expected;
    } cases[] = {
        {"Dlg", QRect(40, 50, 300, 200)},
        {"New", QRect(33, 44, 150, 100)},
        {"Neg", QRect(33, 44, 150, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kelQDialog d;
        d.setGeometry(33, 44, 150, 100);
        EXPECT_TRUE(d.setGeometryHints(c.name));
        EXPECT_EQ(d.geometry(), c.expected);
    }
}

// Hiding stores the frame geometry and clears the new mark. Deleting the dialog stores its last
// frame geometry again, even while hidden. Closing the hints writes the file.
TEST_F(GeometryHints, HidingAndDestructionStoreTheFrameGeometry)
{
    kelqGeometryHints *h = load("");
    ASSERT_NE(h, nullptr);
    auto *d = new kelQDialog;
    ASSERT_TRUE(d->setGeometryHints("Dlg"));
    auto entry = h->find("Dlg");
    EXPECT_TRUE(entry->isNew());

    d->setGeometry(30, 40, 220, 120);
    d->show();
    const QRect shown = d->frameGeometry();
    d->hide();
    EXPECT_FALSE(entry->isNew());
    EXPECT_EQ(entry->rect(), (kelqGeometryRect{shown.x(), shown.y(), shown.width(), shown.height()}));

    d->setGeometry(60, 70, 230, 130);
    const QRect last = d->frameGeometry();
    delete d;
    EXPECT_EQ(entry->rect(), (kelqGeometryRect{last.x(), last.y(), last.width(), last.height()}));

    kelqApp->closeGeometryHints();
    EXPECT_EQ(file(), "Dlg: " + std::to_string(last.x()) + " " + std::to_string(last.y()) + " "
                          + std::to_string(last.width()) + " " + std::to_string(last.height()) + "\n");

    // With the hints gone the dialog stores nothing and nothing breaks.
    kelQDialog after;
    // Once the hints are closed, setGeometryHints returns false.
    EXPECT_FALSE(after.setGeometryHints("Dlg"));
}

// Closing the hints writes the still-new entry as zeros. The later hide must leave the dialog's
// old entry untouched, so the file stays as written at close.
TEST_F(GeometryHints, DialogOutlivingItsHintsStoresNothing)
{
    ASSERT_NE(load(""), nullptr);
    kelQDialog d;
    ASSERT_TRUE(d.setGeometryHints("Dlg"));
    kelqApp->closeGeometryHints();
    d.show();
    d.hide(); // the entry is gone with its hints: must not be touched
    EXPECT_EQ(file(), "Dlg: 0 0 0 0\n");
}

} // namespace
