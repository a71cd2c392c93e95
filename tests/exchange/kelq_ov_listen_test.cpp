// The lists browser over a real archive: which entries each level lists and
// how, the preselection and filters, and the actions on documents (open,
// export joined, delete, import) with real encrypted containers, qpdf and
// pdfinfo on the results.
#include "exchange/kelq_ov_exchange_testutil.h"
#include "exchange/kelq_ov_listen.h"
#include "exchange/ov_listen_archive.h"
#include "exchange/ov_listpack_testutil.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_shell.h"
#include "support/fake_datacentre.h"
#include "support/io_fault.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using ov_test::RecordDialogs;
using ov_test::slurp;

std::string fixturePdf(const std::string &name)
{
    // OV_SOURCE_DIR comes from the build; fixtures are read from the source tree, not copied.
    return std::string(OV_SOURCE_DIR) + "/tests/ui/fixtures/pdf/" + name;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    // Parent directories are made first, so any nested archive path can be written in one call.
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode writes the bytes unchanged, newlines included.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Texts of the top-level rows in one column, in the order shown; visibleOnly skips rows a filter
// has hidden, since the filters hide rows rather than remove them.
std::vector<std::string> shown(kelQOVListView *l, int column = 0, bool visibleOnly = false)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        if (!visibleOnly || !l->topLevelItem(i)->isHidden())
            out.push_back(l->topLevelItem(i)->text(column).toStdString());
    return out;
}

std::string current(kelQOVListView *l, int column = 0)
{
    QTreeWidgetItem *r = l->currentItem();
    return r ? r->text(column).toStdString() : std::string("<none>");
}

// ---- reading the archive, without a window ----

TEST(ListenArchive, LevelsListOnlyTheirEntries)
{
    ov_test::TempDir t;
    const std::string a = t.path() + "/archiv";
    // Only names of exactly six digits are companies: five or seven digits, or one with a letter,
    // are skipped.
    for (const char *d : {"012345", "12345", "01234a", "0123456"})
        fs::create_directories(a + "/" + d);
    writeFile(a + "/000001", "a file, not a company");
    // A plain file and a link to a valid company folder are skipped too: only real directories
    // count.
    fs::create_directory_symlink(a + "/012345", a + "/000002");
    EXPECT_EQ(ov_listenCompanies(a), (std::vector<std::string>{"012345"}));

    const std::string imp = a + "/012345/20150300/0001";
    // Of these only a.pdf and report.pdf.ov2 are documents: upper-case endings, .txt, a link and a
    // directory named .pdf are left out, and the result comes sorted by name.
    for (const char *f : {"report.pdf.ov2", "a.pdf", "a.PDF", "a.txt", "b.OV2"})
        writeFile(imp + "/" + f, "x\n");
    fs::create_symlink(imp + "/a.pdf", imp + "/link.pdf");
    fs::create_directories(imp + "/dir.pdf");
    EXPECT_EQ(ov_listenDocuments(imp), (std::vector<std::string>{"a.pdf", "report.pdf.ov2"}));

    // Period folders must be digits only: 2015a300 and x are skipped.
    for (const char *d : {"20150300", "2015a300", "x"})
        fs::create_directories(a + "/012345/" + d);
    EXPECT_EQ(ov_listenDigitDirs(a + "/012345"), (std::vector<std::string>{"20150300"}));
    // A missing archive gives an empty list, not an error.
    EXPECT_TRUE(ov_listenCompanies(a + "/missing").empty());
}

TEST(ListenArchive, PeriodTexts)
{
    // An eight-digit name reads as year, first month, last month: 20150112 gives 01-12/2015; a
    // last month of 00 gives one month, 20150300 giving 03/2015, while equal months, as in
    // 20150303, still show a range.
    const struct {
        const char *dir, *text;
    } cases[] = {
        {"20150300", "03/2015"}, {"20150112", "01-12/2015"}, {"20141200", "12/2014"},
        {"20150303", "03-03/2015"},
        // Other lengths never read past the name.
        {"2015", "-15/2015"}, {"1", "-1/1"}, {"", "/"}, {"201503", "03-03/2015"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ov_listenPeriodText(c.dir), c.text) << c.dir;
}

TEST(ListenArchive, ProvisionalMarkAndTitles)
{
    ov_test::TempDir t;
    // The second line of info.md5 is the flag: "0" marks a provisional import, with or without a
    // final newline; "1" or no second line does not.
    const struct {
        const char *bytes;
        bool provisional;
    } infos[] = {
        {"d41d8cd98f00b204e9800998ecf8427e\n0\n", true},
        {"d41d8cd98f00b204e9800998ecf8427e\n1\n", false},
        {"d41d8cd98f00b204e9800998ecf8427e\n", false},
        {"d41d8cd98f00b204e9800998ecf8427e\n0", true},
    };
    for (const auto &c : infos) {
        writeFile(t.path() + "/info.md5", c.bytes);
        std::string text;
        // ov_listenTwoLines returns 0 on success and an errno value otherwise, ENOENT for the
        // missing file below.
        ASSERT_EQ(ov_listenTwoLines(t.path() + "/info.md5", &text), 0);
        EXPECT_EQ(ov_listenProvisional(text), c.provisional) << c.bytes;
    }
    std::string text;
    EXPECT_EQ(ov_listenTwoLines(t.path() + "/none", &text), ENOENT);

    // The literal is split after \xFC because a hex escape takes every following hex digit, and
    // "b" is one.
    const std::string latin1 = "Hauptabschlu\xDF- \xFC" "bersicht";
    const struct {
        std::string line;
        const char *title;
    } titles[] = {
        {"<KEL_XML2_MAIN CRYPTINFO=\"aes:x\" USERDATA=\"Soll &amp; Haben\" >", "Soll & Haben"},
        {"<KEL_XML2_MAIN USERDATA=\"" + latin1 + "\" CRYPTINFO=\"aes:x\">", "Hauptabschluß- übersicht"},
        {"<KEL_XML2_MAIN USERDATA=\"&#252;&#xFC;&bogus;\" >", "üü&bogus;"},
        {"<KEL_XML2_MAIN USERDATA=\"open to the end", "open to the end"},
        {"<KEL_XML2_MAIN CRYPTINFO=\"aes:x\">", "Dokument a.pdf"},
    };
    for (const auto &c : titles)
        EXPECT_EQ(ov_listenTitle(c.line, "a.pdf"), c.title) << c.line;
}

// ---- the window ----

class ListenTest : public ov_test::ExchangeTest {
protected:
    // Keys of companies 000001 and 012345, used to encrypt their lists.
    std::string key1, key2;
    std::string archiv;
    // Launches and desktop opens are recorded by the hooks instead of being run.
    std::vector<kelqOVLaunch> launched;
    std::vector<std::string> shellOpened;
    // The hooks found at set-up, put back in TearDown so later tests get them.
    kelqOVLaunchFn oldLaunch;
    kelqOVShellOpenFn oldShell;
    // Records every message box shown, with its text and error stack, and supplies the answers the
    // delete question receives.
    std::unique_ptr<RecordDialogs> boxes = std::make_unique<RecordDialogs>();

    void SetUp() override
    {
        key1 = company(1, 2015, 3, 0);
        key2 = company(12345, 2015, 3, 0);
        archiv = tmp.path() + "/archiv";
        // Writes the configuration with its defaults: the lambda changes nothing.
        data.config([](ov_xml_config &) {});
        // The hooks return 0 for a started program; a nonzero value, as ENOENT later, counts as a
        // failed start.
        oldLaunch = kelq_ovSetLaunchHook([this](const kelqOVLaunch &l) {
            launched.push_back(l);
            return 0;
        });
        oldShell = kelq_ovSetShellOpenHook([this](const std::string &p) {
            shellOpened.push_back(p);
            return 0;
        });
    }
    void TearDown() override
    {
        kelq_ovSetLaunchHook(std::move(oldLaunch));
        kelq_ovSetShellOpenHook(std::move(oldShell));
    }

    // The archive's layout: company number, period folder, import sequence.
    std::string importDir(const char *fkn, const char *period, const char *seq) const
    {
        return archiv + "/" + fkn + "/" + period + "/" + seq;
    }

    // An archived list: the PDF encrypted with the company's key, its title
    // as USERDATA (ISO-8859-1), as the filing writes it.
    void encryptedList(const std::string &dir, const std::string &name, const std::string &pdf,
                       const std::string &key, const std::string &title)
    {
        fs::create_directories(dir);
        std::string latin1;
        ASSERT_TRUE(kel_utf8_to_latin1(title, latin1));
        // The title is stored in ISO-8859-1, so one that cannot be converted fails the assert here
        // rather than later.
        ov_test::wrapPack(pdf, dir + "/" + name, key, latin1);
    }

    void info(const std::string &dir, const char *flag)
    {
        // The hash line is fixed; only the flag line varies, "0" for provisional.
        writeFile(dir + "/info.md5", std::string("d41d8cd98f00b204e9800998ecf8427e\n") + flag + "\n");
    }

    // Company 000001: periods 12/2014, 03/2015 (imports 0001, 0002, 0010;
    // 0002 provisional) and 01-12/2015; company 012345: one period, one
    // import with two lists.
    void standardArchive()
    {
        for (const char *p : {"20141200", "20150112"})
            info(importDir("000001", p, "0001"), "1");
        // Import 0002 is the only provisional one and holds no documents.
        for (const char *s : {"0001", "0002", "0010"})
            info(importDir("000001", "20150300", s), std::string(s) == "0002" ? "0" : "1");
        // 0010 holds one plain PDF and two lists encrypted with company 000001's key.
        const std::string d = importDir("000001", "20150300", "0010");
        writeFile(d + "/b.pdf", slurp(fixturePdf("minimal.pdf")));
        encryptedList(d, "XSLD0112.pdf.ov2", fixturePdf("rotation.pdf"), key1, "Summen- und Saldenliste");
        encryptedList(d, "XGUV0112.pdf.ov2", fixturePdf("two_level.pdf"), key1, "Gewinn- und Verlustrechnung");
        // 012345's single import: one list under its own key, one plain PDF.
        const std::string e = importDir("012345", "20150300", "0001");
        info(e, "1");
        encryptedList(e, "XSLD0112.pdf.ov2", fixturePdf("rotation.pdf"), key2, "Summen- und Saldenliste");
        writeFile(e + "/a.pdf", slurp(fixturePdf("minimal.pdf")));
    }

    std::unique_ptr<kelqOVListen> browser(int fkn = 0, const char *zr = nullptr, int seq = 0)
    {
        // fkn is a company number, zr a period as shown, for example "03/2015", seq an import
        // number; 0 and null leave that level without preselection.
        auto b = std::make_unique<kelqOVListen>(&ov(), fkn, zr, seq);
        EXPECT_TRUE(b->isOk());
        return b;
    }

    // Ctrl+A with the focus in the document list.
    void selectAll(kelqOVListen &b)
    {
        activate(b);
        // The focus must be in the document list for Ctrl+A to reach it, hence activate first.
        QTest::keyClick(b.docList(), Qt::Key_A, Qt::ControlModifier);
    }

    // Shown, active, the focus in the document list: keys reach it as the
    // user's would.
    void activate(kelqOVListen &b)
    {
        b.show();
        b.activateWindow();
        // Keys go only to a widget of an active window, so activation is awaited before the focus
        // is set.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&b));
        b.docList()->setFocus();
    }

    void check(kelqOVListen &b, const std::vector<int> &rows)
    {
        // Rows are indices in the list's current order, sorted by title.
        for (int r : rows)
            b.docList()->topLevelItem(r)->setCheckState(0, Qt::Checked);
    }
};

TEST_F(ListenTest, MenuOpeningListsTheNewestOfTheFirstCompany)
{
    standardArchive();
    // Opens company 012345 in the program; the browser without preselection still begins with the
    // first company, 000001.
    open("012345", "20150300");
    auto b = browser();
    EXPECT_EQ(b->windowTitle().toStdString(), "k.e.l. Ovanta - Listen und Dokumente");
    EXPECT_EQ(shown(b->firmaList()), (std::vector<std::string>{"000001", "012345"}));
    EXPECT_EQ(current(b->firmaList()), "000001");
    // Newest directory name first.
    EXPECT_EQ(shown(b->zrList()), (std::vector<std::string>{"03/2015", "01-12/2015", "12/2014"}));
    EXPECT_EQ(current(b->zrList()), "03/2015");
    // Column 1 holds the import number, column 0 its time.
    EXPECT_EQ(shown(b->seqList(), 1), (std::vector<std::string>{"0010", "0002", "0001"}));
    EXPECT_EQ(current(b->seqList(), 1), "0010");
    const std::vector<std::string> times = shown(b->seqList());
    ASSERT_EQ(times.size(), 3u);
    // The provisional import 0002, the second row, ends its time text with the mark; the others
    // are only date and time.
    EXPECT_EQ(times[1].find(" [vorläufig]"), times[1].size() - std::string(" [vorläufig]").size()) << times[1];
    EXPECT_EQ(times[0].find("vorläufig"), std::string::npos);
    EXPECT_EQ(times[0].size(), std::string("dd.MM.yyyy hh:mm:ss").size());
    // By title, in German order; titles decoded from the containers.
    EXPECT_EQ(shown(b->docList()), (std::vector<std::string>{"Dokument b.pdf", "Gewinn- und Verlustrechnung",
                                                             "Summen- und Saldenliste"}));
    EXPECT_EQ(current(b->docList()), "Dokument b.pdf");
    // No document is checked yet, so export and delete stay disabled.
    EXPECT_FALSE(b->exportButton()->isEnabled());
    EXPECT_FALSE(b->deleteButton()->isEnabled());

    // The last-import filter keeps the newest.
    b->lastBox()->click();
    // The filter hides the other imports, so only visible rows are compared.
    EXPECT_EQ(shown(b->seqList(), 1, true), (std::vector<std::string>{"0010"}));
    b->lastBox()->click();
    EXPECT_EQ(shown(b->seqList(), 1, true).size(), 3u);
}

TEST_F(ListenTest, PreselectionAndCompanyFilter)
{
    standardArchive();
    open("012345", "20150300");
    {
        // Import 0002 holds no documents, so the document list is empty.
        auto b = browser(1, "03/2015", 2);
        EXPECT_EQ(current(b->firmaList()), "000001");
        EXPECT_EQ(current(b->zrList()), "03/2015");
        EXPECT_EQ(current(b->seqList(), 1), "0002");
        EXPECT_TRUE(b->docList()->topLevelItemCount() == 0);
    }
    {
        // An unknown company leaves the first; the rest is searched there.
        auto b = browser(999, "12/2014", 1);
        EXPECT_EQ(current(b->firmaList()), "000001");
        EXPECT_EQ(current(b->zrList()), "12/2014");
    }
    auto b = browser();
    // The filter keeps only the company opened in the program and makes it current; switched off,
    // all rows return and 012345 stays current.
    b->currFknBox()->click();
    EXPECT_EQ(shown(b->firmaList(), 0, true), (std::vector<std::string>{"012345"}));
    EXPECT_EQ(current(b->firmaList()), "012345");
    EXPECT_EQ(shown(b->docList()), (std::vector<std::string>{"Dokument a.pdf", "Summen- und Saldenliste"}));
    b->currFknBox()->click();
    EXPECT_EQ(shown(b->firmaList(), 0, true).size(), 2u);
    EXPECT_EQ(current(b->firmaList()), "012345");
}

TEST_F(ListenTest, ALevelWithoutRowsEmptiesTheListsToItsRight)
{
    standardArchive();
    // An empty company folder, sorted as row 1 between 000001 and 012345.
    fs::create_directories(archiv + "/000007");
    open("012345", "20150300");
    auto b = browser();
    b->firmaList()->setCurrentItem(b->firmaList()->topLevelItem(1));
    EXPECT_EQ(current(b->firmaList()), "000007");
    // A company without periods leaves periods, imports and documents all empty.
    EXPECT_EQ(b->zrList()->topLevelItemCount(), 0);
    EXPECT_EQ(b->seqList()->topLevelItemCount(), 0);
    EXPECT_EQ(b->docList()->topLevelItemCount(), 0);

    // Ctrl+A enables the buttons also on the empty list, with the focus in it.
    selectAll(*b);
    EXPECT_TRUE(b->exportButton()->isEnabled());
    EXPECT_TRUE(b->deleteButton()->isEnabled());
}

TEST_F(ListenTest, CtrlAChecksEveryDocumentAndAnUnreadableInfoStopsTheFilling)
{
    standardArchive();
    open("012345", "20150300");
    {
        // Import 0010 with its three documents.
        auto b = browser(1, "03/2015", 10);
        selectAll(*b);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b->docList()->topLevelItem(i)->checkState(0), Qt::Checked);
        EXPECT_TRUE(b->exportButton()->isEnabled());
        // One of three unchecked: export stays enabled while any row is checked.
        b->docList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(b->exportButton()->isEnabled());
    }
    // Unreadable also for root: a directory in its place.
    const std::string info = importDir("000001", "20150300", "0002") + "/info.md5";
    fs::remove(info);
    fs::create_directory(info);
    // Imports are read from the oldest: 0001 is listed, 0002's info fails and ends the filling, so
    // 0010 is never read.
    auto b = browser(1, "03/2015", 0);
    // A file that cannot be read is no fault of the program: one sentence.
    ASSERT_EQ(boxes->seen.size(), 1u);
    const ov_test::ToldBox told = ov_test::toldBox(boxes->seen[0].text);
    EXPECT_EQ(told.sentence.rfind("Nicht alle Auswertungen dieses Zeitraums können angezeigt werden, weil ", 0), 0u)
        << told.sentence;
    // The details name the path that failed.
    EXPECT_NE(told.details.find("0002/info.md5"), std::string::npos) << told.details;
    // 0001 was listed before the failure, 0010 not any more.
    EXPECT_EQ(shown(b->seqList(), 1), (std::vector<std::string>{"0001"}));
}

TEST_F(ListenTest, OpenHandsTheViewerAPrivateCopyOrThePlainFile)
{
    standardArchive();
    open("012345", "20150300");
    auto b = browser(1, "03/2015", 10);
    kelQOVListView *docs = b->docList();

    // The desktop opens a plain PDF unchanged.
    b->openButton()->click();
    ASSERT_EQ(shellOpened.size(), 1u);
    // The plain file is handed over in place, without a copy.
    EXPECT_EQ(shellOpened[0], importDir("000001", "20150300", "0010") + "/b.pdf");

    // Encrypted: two opens in one second give two private copies.
    activate(*b);
    // Row 1 is the encrypted list "Gewinn- und Verlustrechnung", decrypted into a private copy for
    // each open.
    docs->setCurrentItem(docs->topLevelItem(1));
    const QPoint at = docs->visualItemRect(docs->topLevelItem(1)).center();
    QTest::mouseClick(docs->viewport(), Qt::LeftButton, {}, at);
    // The click before the double click must not open as well: the pair gives one open.
    QTest::mouseDClick(docs->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(shellOpened.size(), 2u) << "a double click opens once";
    QTest::keyClick(docs, Qt::Key_Return);
    ASSERT_EQ(shellOpened.size(), 3u) << "Return opens once";
    // Two opens within one second still get distinct copy paths.
    EXPECT_NE(shellOpened[1], shellOpened[2]);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(shellOpened[i].rfind(tmp.path() + "/tmp/", 0), 0u) << shellOpened[i];
        EXPECT_EQ(slurp(shellOpened[i]), slurp(fixturePdf("two_level.pdf")));
        struct stat sb;
        ASSERT_EQ(::stat(shellOpened[i].c_str(), &sb), 0);
        // The copies are readable and writable by the owner only.
        EXPECT_EQ(sb.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(boxes->seen.empty());

    // A viewer program gets the path as its only argument, no shell.
    ASSERT_TRUE(ov().config());
    // The path contains a space; it is passed as the program itself, not through a shell, so no
    // quoting is needed.
    ov().config()->PDFVIEWER = "/opt/v v/viewer";
    b->openButton()->click();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].program, "/opt/v v/viewer");
    ASSERT_EQ(launched[0].args.size(), 1u);
    EXPECT_EQ(slurp(launched[0].args[0]), slurp(fixturePdf("two_level.pdf")));

    // A failing start is an internal error.
    kelq_ovSetLaunchHook([](const kelqOVLaunch &) { return ENOENT; });
    // The hook now returns ENOENT; the failed start is reported as an internal error.
    b->openButton()->click();
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_NE(boxes->seen[0].stack.find("ShellExecute()"), std::string::npos) << boxes->seen[0].stack;
}

TEST_F(ListenTest, ADesktopOpenerThatFailsIsReported)
{
    // No viewer in the settings: the desktop's opener decides. A stand-in
    // for it on PATH behaves as the real one does without any desktop
    // handler: it says so on its error output and ends with status 3.
    standardArchive();
    open("012345", "20150300");
    const std::string bin = tmp.path() + "/bin";
    fs::create_directories(bin);
    const std::string seenArg = tmp.path() + "/opened";
    // What each case installs as the opener, what the error stack must then contain, and whether
    // the browser is destroyed first.
    struct Case {
        const char *what;
        const char *script; // NULL: no opener at all
        const char *stackHas; // NULL: nothing is reported
        bool browserGone;   // closed before the opener ends
    } const cases[] = {
        {"no opener", nullptr, "ShellExecute()", false},
        {"no program for the file", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
         "xdg-open (3; xdg-open: no method available for opening '", false},
        {"no program, browser closed meanwhile", "exit 4\n", "xdg-open (4; )", true},
        {"opened", "exit 0\n", nullptr, false},
    };
    // Only the stand-in: the machine's own opener stays out of reach.
    ov_test::ScopedEnv path("PATH", bin);
    // An empty hook makes the browser use the desktop's opener, which it finds as xdg-open on
    // PATH.
    kelq_ovSetShellOpenHook({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin + "/xdg-open");
        fs::remove(seenArg);
        if (c.script) {
            // The script writes its first argument to seenArg and then runs the case's body.
            writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seenArg + "'\n" + c.script);
            // owner_all includes the execute bit the shell needs to run the script.
            fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        }
        boxes->seen.clear();
        auto b = browser(1, "03/2015", 10);
        b->openButton()->click();
        // Its end arrives through the event loop, after the browser has gone.
        if (c.browserGone)
            b.reset();
        // The opener has ended once nothing of it is left.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); }, 30000));
        // Handling of the process's end that is still queued is delivered before the checks.
        QCoreApplication::processEvents();
        if (c.script) {
            // The opener got the plain file's path as its only argument.
            EXPECT_EQ(slurp(seenArg), importDir("000001", "20150300", "0010") + "/b.pdf");
        }
        if (!c.stackHas) {
            // An opener that ends with status 0 reports nothing.
            EXPECT_TRUE(boxes->seen.empty()) << boxes->seen[0].stack;
            continue;
        }
        ASSERT_EQ(boxes->seen.size(), 1u);
        // The report is an internal error box naming openDoc, also when the browser is already
        // gone.
        EXPECT_EQ(boxes->seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOVListen::openDoc()", 0), 0u)
            << boxes->seen[0].text;
        EXPECT_NE(boxes->seen[0].stack.find(std::string("kelqOVListen::openDoc()[kelq_ov_listen.cpp#")),
                  std::string::npos)
            << boxes->seen[0].stack;
        // The detail gives exit status and error output, for example "xdg-open (4; )" for status 4
        // with nothing on stderr; with no opener at all it names ShellExecute().
        EXPECT_NE(boxes->seen[0].stack.find(c.stackHas), std::string::npos) << boxes->seen[0].stack;
    }
}

TEST_F(ListenTest, OpenWithoutTheCompanyKeySaysSo)
{
    standardArchive();
    // A company in the archive that the keyring does not know.
    encryptedList(importDir("004711", "20150300", "0001"), "x.pdf.ov2", fixturePdf("minimal.pdf"), key1, "X");
    // encryptedList above used key1, but the keyring has no key for company 004711.
    open("012345", "20150300");
    // The number 4711 preselects the folder named 004711.
    auto b = browser(4711, nullptr, 0);
    ASSERT_EQ(current(b->firmaList()), "004711");
    b->openButton()->click();
    ASSERT_EQ(boxes->seen.size(), 1u);
    // The key check comes before any open, so nothing reaches the desktop.
    EXPECT_EQ(boxes->seen[0].text, "OV2 Schlüssel für die Firma nicht vorhanden");
    EXPECT_TRUE(shellOpened.empty());
}

TEST_F(ListenTest, ExportDecryptsAndJoinsInListOrder)
{
    standardArchive();
    open("012345", "20150300");
    auto b = browser(1, "03/2015", 10);
    // The user's own folder, outside the data directory.
    ov_test::TempDir out;
    // target is captured by reference, so each change below sets the next dialog answer.
    std::string target = out.path() + "/one.pdf";
    kelqSaveFileNameFn oldSave = kelq_setSaveFileNameHook(
        [&](QWidget *, const QString &, const QString &) { return QString::fromStdString(target); });

    // Row 2 is "Summen- und Saldenliste"; one checked list is exported as its decrypted PDF, byte
    // for byte.
    check(*b, {2});
    b->exportButton()->click();
    EXPECT_EQ(slurp(target), slurp(fixturePdf("rotation.pdf")));

    // Row 2 stays checked, so all three documents are exported and joined.
    check(*b, {0, 1});
    target = out.path() + "/all.pdf";
    b->exportButton()->click();
    EXPECT_TRUE(boxes->seen.empty()) << boxes->seen[0].stack;
    int status = -1;
    ov_test::shell_out("qpdf --check " + ov_test::shell_quote(target), &status);
    EXPECT_EQ(status, 0);
    const std::string info = ov_test::shell_out("pdfinfo " + ov_test::shell_quote(target));
    // Seven pages: the three documents' pages joined into one file.
    EXPECT_NE(info.find("Pages:           7"), std::string::npos) << info;
    // Decrypted intermediates go into tmp and are removed after joining.
    EXPECT_TRUE(fs::is_empty(tmp.path() + "/tmp")) << "no decrypted list left behind";

    // The second list does not decrypt: no target at all.
    encryptedList(importDir("000001", "20150300", "0010"), "XGUV0112.pdf.ov2", fixturePdf("two_level.pdf"), key2,
                  "Gewinn- und Verlustrechnung");
    // The list was replaced by one encrypted with 012345's key, which 000001's key cannot decrypt.
    target = out.path() + "/broken.pdf";
    b->exportButton()->click();
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_NE(boxes->seen[0].stack.find("kel_xml2_decrypt2() fails"), std::string::npos);
    // A list that fails leaves no partial target.
    EXPECT_FALSE(fs::exists(target));

    // A single plain copy to a place that cannot be written: one sentence
    // with the cause.
    b->docList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // Only row 0, the plain b.pdf, stays checked: a plain copy, into a folder that does not exist.
    b->docList()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    target = tmp.path() + "/missing/dir/x.pdf";
    b->exportButton()->click();
    ASSERT_EQ(boxes->seen.size(), 2u);
    const ov_test::ToldBox told = ov_test::toldBox(boxes->seen[1].text);
    EXPECT_EQ(told.sentence, "Die Auswertungen wurden nicht exportiert, weil eine Datei oder ein Ordner fehlt.");
    // The details carry the copy call that failed.
    EXPECT_NE(told.details.find("kel_cp() fails"), std::string::npos) << told.details;
    kelq_setSaveFileNameHook(std::move(oldSave));
}

// A list that cannot be written here (its private copy for the viewer, or
// the joined export) is told in the action's own sentence with the cause,
// and leaves no part behind; nothing of it is the program's fault.
TEST_F(ListenTest, AWriteThatFailsHereIsToldInOneSentence)
{
    standardArchive();
    open("012345", "20150300");
    auto b = browser(1, "03/2015", 10);
    ov_test::TempDir out;
    const std::string target = out.path() + "/all.pdf";
    kelqSaveFileNameFn oldSave = kelq_setSaveFileNameHook(
        [&](QWidget *, const QString &, const QString &) { return QString::fromStdString(target); });
    const struct {
        const char *step;
        int err;
        const char *cause;
    } faults[] = {{"write", ENOSPC, "der Datenträger voll ist"},
                  {"fsync", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat"}};
    for (const auto &f : faults) {
        SCOPED_TRACE(f.step);
        boxes->seen.clear();
        {
            // While in scope, the named I/O step fails with the given errno.
            ov_test::IoFault fault(f.step, 1, f.err);
            // Row 1 is encrypted, so opening needs a private copy, whose write or sync is made to
            // fail.
            b->docList()->setCurrentItem(b->docList()->topLevelItem(1));
            b->openButton()->click();
        }
        ASSERT_EQ(boxes->seen.size(), 1u);
        EXPECT_EQ(ov_test::toldBox(boxes->seen[0].text).sentence,
                  std::string("Die Auswertung wurde nicht geöffnet, weil ") + f.cause + ".");
        // A failed copy is never handed to the desktop.
        EXPECT_TRUE(shellOpened.empty());
        EXPECT_TRUE(fs::is_empty(tmp.path() + "/tmp")) << "no part of the copy is left";

        // Rows 0 and 1, a plain and an encrypted document, are joined, so the failing step hits
        // the export as well.
        check(*b, {0, 1});
        {
            ov_test::IoFault fault(f.step, 1, f.err);
            b->exportButton()->click();
        }
        ASSERT_EQ(boxes->seen.size(), 2u);
        EXPECT_EQ(ov_test::toldBox(boxes->seen[1].text).sentence,
                  std::string("Die Auswertungen wurden nicht exportiert, weil ") + f.cause + ".");
        EXPECT_TRUE(fs::is_empty(out.path())) << "no target";
        EXPECT_TRUE(fs::is_empty(tmp.path() + "/tmp")) << "no decrypted list left behind";
        // Checks stay on rows after an export, so all are cleared before the next case.
        for (int r = 0; r < b->docList()->topLevelItemCount(); ++r)
            b->docList()->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    }
    kelq_setSaveFileNameHook(std::move(oldSave));
}

TEST_F(ListenTest, DeleteRemovesCheckedFilesThenEmptyLevels)
{
    standardArchive();
    open("012345", "20150300");
    const std::string d = importDir("000001", "20150300", "0010");
    auto b = browser(1, "03/2015", 10);

    check(*b, {0, 2});
    // With this answer nothing is deleted: rows and files stay.
    boxes->answers = {KELQ_ASK_B2};
    b->deleteButton()->click();
    EXPECT_EQ(b->docList()->topLevelItemCount(), 3);
    EXPECT_TRUE(fs::exists(d + "/b.pdf"));

    // This answer deletes the checked rows 0 and 2, b.pdf and the XSLD list.
    boxes->answers = {KELQ_ASK_B3};
    b->deleteButton()->click();
    EXPECT_EQ(shown(b->docList()), (std::vector<std::string>{"Gewinn- und Verlustrechnung"}));
    EXPECT_EQ(current(b->docList()), "Gewinn- und Verlustrechnung");
    EXPECT_FALSE(fs::exists(d + "/b.pdf"));
    EXPECT_FALSE(fs::exists(d + "/XSLD0112.pdf.ov2"));
    EXPECT_TRUE(fs::exists(d + "/XGUV0112.pdf.ov2"));
    // Deleted rows took their checks with them, so delete is disabled again.
    EXPECT_FALSE(b->deleteButton()->isEnabled());

    // All rows: the import goes, its neighbour takes over.
    check(*b, {0});
    // Deleting the last row of 0010 removes the import folder itself.
    boxes->answers = {KELQ_ASK_B3};
    b->deleteButton()->click();
    EXPECT_FALSE(fs::exists(d));
    EXPECT_EQ(shown(b->seqList(), 1), (std::vector<std::string>{"0002", "0001"}));
    EXPECT_EQ(current(b->seqList(), 1), "0002");

    // The only import of 012345's only period: period and company go.
    b->firmaList()->setCurrentItem(b->firmaList()->topLevelItem(1));
    // Company 012345, row 1, has one period with one import; all its documents are selected.
    selectAll(*b);
    boxes->answers = {KELQ_ASK_B3};
    b->deleteButton()->click();
    // The emptied period and company folders go too, and 000001 becomes current.
    EXPECT_FALSE(fs::exists(archiv + "/012345"));
    EXPECT_EQ(shown(b->firmaList()), (std::vector<std::string>{"000001"}));
    EXPECT_EQ(current(b->firmaList()), "000001");
    // One question for each of the four clicks, and no other box.
    EXPECT_TRUE(boxes->seen.size() == 4u);
}

// After a deletion the row that becomes current at each level shows what it
// holds, as if the user had clicked it: the newest remaining period with its
// imports, the neighbouring import with its lists.
TEST_F(ListenTest, AfterADeleteTheNewCurrentRowsShowWhatTheyHold)
{
    // Traced: deleting 004711's only 10/2015 import removes that period and moves to 08/2015 with
    // its newest import 0002; deleting 0002 there leaves 0001; deleting 000001's only import
    // removes the company, and 004711 shows its newest period 10/2015.
    const struct {
        const char *what;
        const char *fkn, *zr;
        int seq;
        const char *nowFkn, *nowZr, *nowSeq;
    } cases[] = {
        {"the period's only import", "004711", "10/2015", 1, "004711", "08/2015", "0002"},
        {"one of two imports", "004711", "08/2015", 2, "004711", "08/2015", "0001"},
        {"the company's only import", "000001", "03/2015", 1, "004711", "10/2015", "0001"},
    };
    open("000001", "20150300");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same fresh archive.
        fs::remove_all(archiv);
        for (const char *dir : {"004711/20150800/0001", "004711/20150800/0002", "004711/20151000/0001",
                                "000001/20150300/0001"}) {
            info(archiv + "/" + dir, "1");
            writeFile(archiv + "/" + dir + "/a.pdf", slurp(fixturePdf("minimal.pdf")));
        }
        // atoi turns "004711" into 4711.
        auto b = browser(std::atoi(c.fkn), c.zr, c.seq);
        // The preselected import must be current, shown with four digits, before deleting.
        ASSERT_EQ(current(b->seqList(), 1), kel_format("%04d", c.seq));
        selectAll(*b);
        boxes->answers = {KELQ_ASK_B3};
        b->deleteButton()->click();
        EXPECT_EQ(current(b->firmaList()), c.nowFkn);
        EXPECT_EQ(current(b->zrList()), c.nowZr);
        EXPECT_EQ(current(b->seqList(), 1), c.nowSeq);
        EXPECT_EQ(shown(b->docList()), (std::vector<std::string>{"Dokument a.pdf"}));
    }
}

TEST_F(ListenTest, DeletingTheLastShownImportKeepsAPeriodWithHiddenOnes)
{
    standardArchive();
    open("012345", "20150300");
    auto b = browser(1, "03/2015", 0);
    // The filter shows only 0010; 0002 and 0001 are hidden but exist.
    b->lastBox()->click();
    ASSERT_EQ(current(b->seqList(), 1), "0010");
    selectAll(*b);
    boxes->answers = {KELQ_ASK_B3};
    // The period keeps its hidden imports, so it stays, and 0002 becomes current.
    b->deleteButton()->click();
    EXPECT_FALSE(fs::exists(importDir("000001", "20150300", "0010")));
    EXPECT_TRUE(fs::exists(importDir("000001", "20150300", "0002")));
    EXPECT_EQ(current(b->zrList()), "03/2015");
    EXPECT_EQ(current(b->seqList(), 1), "0002");
}

TEST_F(ListenTest, ImportFilesAListPackOrSaysWhyNot)
{
    open("012345", "20150300");
    const std::string packs = tmp.path() + "/packs";
    fs::create_directories(packs);
    // Each pack is encrypted with a key and carries a header of company, period and sequence,
    // followed by its list names.
    ov_test::makeListPack(packs + "/good.ov2", key2, "listpack;012345;03/15;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/year.ov2", key2, "listpack;012345;01-12/15;1", {"XSLD0112.pdf"});
    // The header is what the filing checks: an unknown or zero company, a company or period
    // holding "..", or a pack under the wrong key.
    ov_test::makeListPack(packs + "/unknown.ov2", key2, "listpack;999999;03/15;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/zero.ov2", key2, "listpack;000000;03/15;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/escape.ov2", key2, "listpack;012345/../..;03/15;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/wrongkey.ov2", key1, "listpack;012345;03/15;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/period.ov2", key2, "listpack;012345;../../..;1", {"XGUV0112.pdf"});
    ov_test::makeListPack(packs + "/rc4.ov2", key2, "listpack;012345;04/15;1", {"XGUV0112.pdf"}, 0);
    // A plain container without encryption.
    writeFile(packs + "/plain.ov2", "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN>\n");
    // A zip whose second entry climbs out of the target folder, wrapped as a pack.
    ov_test::writeZip(packs + "/climbs.zip", {{"tmp/XGUV0112.pdf", ov_test::fakePdf("XGUV0112.pdf")},
                                              {"../../../h5_escape.pdf", ov_test::fakePdf("escape")}});
    ov_test::wrapPack(packs + "/climbs.zip", packs + "/climbs.ov2", key2, "listpack;012345;05/15;1");
    // A pack with no list at all.
    ov_test::makeListPack(packs + "/nolist.ov2", key2, "listpack;012345;06/15;1", {});

    std::string chosen;
    // chosen is read by reference, so each case picks its own file.
    kelqOpenFileNameFn oldOpen = kelq_setOpenFileNameHook(
        [&](QWidget *, const QString &, const QString &) { return QString::fromStdString(chosen); });
    auto b = browser();
    // The archive is still empty: no company is listed.
    EXPECT_EQ(b->firmaList()->topLevelItemCount(), 0);

    const struct {
        const char *file;
        const char *box; // nullptr: filed
    } cases[] = {
        {"good.ov2", nullptr},
        {"year.ov2", nullptr},
        {"unknown.ov2", "OV2 Schlüssel nicht gefunden, oder keine Ovanta2 Datei"},
        {"wrongkey.ov2", "OV2 Schlüssel nicht gefunden, oder keine Ovanta2 Datei"},
        {"zero.ov2", "ist keine Ovanta2 Datei"},
        {"escape.ov2", "ist keine Ovanta2 Datei"},
        {"plain.ov2", "ist keine Ovanta2 Datei"},
        {"period.ov2", "Der in der Datei genannte Zeitraum '../../..' kann nicht verwendet werden"},
        {"rc4.ov2", nullptr},
        {"climbs.ov2", "Die Datei enthält einen unzulässigen oder unbekannten Eintrag"},
        {"nolist.ov2", "Die Datei enthält keine Listen"},
    };
    for (const auto &c : cases) {
        boxes->seen.clear();
        chosen = packs + "/" + c.file;
        b->importButton()->click();
        if (!c.box) {
            // A filed pack shows no box.
            EXPECT_TRUE(boxes->seen.empty()) << c.file << ": " << boxes->seen[0].text << boxes->seen[0].stack;
        } else {
            ASSERT_EQ(boxes->seen.size(), 1u) << c.file;
            EXPECT_NE(boxes->seen[0].text.find(c.box), std::string::npos) << c.file << ": " << boxes->seen[0].text;
        }
        if (std::string(c.file) == "good.ov2") {
            // The filed pack is shown at once: its company, its period, the new import 0001 and
            // its list.
            EXPECT_EQ(current(b->firmaList()), "012345");
            EXPECT_EQ(current(b->zrList()), "03/2015");
            EXPECT_EQ(current(b->seqList(), 1), "0001");
            EXPECT_EQ(shown(b->docList()), (std::vector<std::string>{"Gewinn- und Verlustrechnung"}));
        }
        if (std::string(c.file) == "year.ov2") {
            EXPECT_EQ(current(b->zrList()), "01-12/2015");
        }
    }
    // Nothing filed beside the two good packs, nothing outside the archive.
    EXPECT_EQ(ov_listenCompanies(archiv), (std::vector<std::string>{"012345"}));
    // Filed: year.ov2 as 20150112, good.ov2 as 20150300 and rc4.ov2 as 20150400.
    EXPECT_EQ(ov_listenDigitDirs(archiv + "/012345"),
              (std::vector<std::string>{"20150112", "20150300", "20150400"}));
    EXPECT_FALSE(fs::exists(tmp.path() + "/x"));
    // Neither the climbing zip entry nor the ".." names put a file outside the archive.
    EXPECT_FALSE(fs::exists(fs::path(tmp.path()).parent_path() / "h5_escape.pdf"));
    // Every refusal was told as a box; the error stack holds nothing.
    EXPECT_EQ(kelqApp->errorStack()->n, 0);

    // A folder of the filing that the disk refuses: the pack is not filed,
    // for the disk's reason, and the archive stays as it was.
    boxes->seen.clear();
    chosen = packs + "/good.ov2";
    {
        // While in scope, mkdir fails with ENOSPC.
        ov_test::IoFault fault("mkdir", 1, ENOSPC);
        b->importButton()->click();
    }
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(ov_test::toldBox(boxes->seen[0].text).sentence,
              "Die Datei wurde nicht abgelegt, weil der Datenträger voll ist.");
    // The failed filing added no import folder beside 0001.
    EXPECT_EQ(ov_listenDigitDirs(archiv + "/012345/20150300"), (std::vector<std::string>{"0001"}));

    kelq_setOpenFileNameHook(std::move(oldOpen));
}

// "Liste Herunterladen" against the fake data centre: a quiet check cycle,
// then the download, and the browser on the pack; the window's check is
// handed back in every case.
class ListenDownload : public ov_test::ExchangeTest {
protected:
    ov_test::FakeDataCentre fake;
    std::string key;

    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << fake.error();
        // Requests time out after 3 s; TearDown restores the default timing for later tests.
        kelq_ovExchangeTiming().requestTimeoutMs = 3000;
        key = company(1234, 2015, 1, 3);
        const std::string url = fake.scriptUrl();
        // The configured server URL is the fake's script.
        data.config([url](ov_xml_config &c) { c.USRV = url; });
        open("001234", "20150103");
    }
    void TearDown() override { kelq_ovExchangeTiming() = kelqOVExchangeTiming(); }

    void download(kelqOVListen &b)
    {
        b.downloadButton()->click();
        // While a download runs the program's own document check keeps quiet; it resumes once the
        // download has ended.
        EXPECT_TRUE(b.downloadPending());
        EXPECT_TRUE(ov().isDocCheckQuiet());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !b.downloadPending(); }, 30000));
        EXPECT_FALSE(ov().isDocCheckQuiet());
    }
};

TEST_F(ListenDownload, FilesTheWaitingPackAndShowsIt)
{
    std::string error;
    // The pack for company 1234 and period 03/15; on failure error says why.
    auto p = ov_test::FakeDataCentre::makeListPack(1234, "03/15", true, key, "03/15", &error);
    ASSERT_TRUE(p) << error;
    fake.queuePack(*p);
    RecordDialogs boxes;
    kelqOVListen b(&ov(), 0, nullptr, 0);
    // Nothing is filed yet: no company is listed.
    EXPECT_EQ(b.firmaList()->topLevelItemCount(), 0);
    download(b);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen[0].text << boxes.seen[0].stack;
    EXPECT_EQ(boxes.seen[0].text, ov_test::downloadSummary(ov_test::kAllFiled,
                                                           "1. FKN: 001234; Zeitraum: 03/2015 - abgelegt: " +
                                                               std::string(ov_test::kFakePackLists) + "<br>\n"));
    EXPECT_EQ(current(b.firmaList()), "001234");
    EXPECT_EQ(current(b.zrList()), "03/2015");
    EXPECT_EQ(current(b.seqList(), 1), "0001");
    EXPECT_GT(b.docList()->topLevelItemCount(), 0);
    // The filed pack was taken from the fake's queue.
    EXPECT_TRUE(fake.queue(1234).empty());

    // Nothing waits any more: said so, the lists stay.
    download(b);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, "Derzeit liegen keine Auswertungen zum Download vor.");
    // With nothing to file, the shown import stays.
    EXPECT_EQ(current(b.seqList(), 1), "0001");
}

// A pack that cannot be filed does not hide the one filed before it: the
// summary tells both, the browser shows the one filed.
TEST_F(ListenDownload, APackThatCannotBeFiledDoesNotHideTheOneFiledBeforeIt)
{
    std::string error;
    // The second pack names a period that cannot be filed.
    for (const char *period : {"03/15", "../../.."}) {
        auto p = ov_test::FakeDataCentre::makeListPack(1234, period, true, key, period, &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
    }
    RecordDialogs boxes;
    kelqOVListen b(&ov(), 0, nullptr, 0);
    download(b);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
    EXPECT_EQ(boxes.seen[0].text,
              ov_test::downloadSummary(ov_test::kSomeFiled, "1. FKN: 001234; Zeitraum: 03/2015 - abgelegt: " +
                                                                std::string(ov_test::kFakePackLists) +
                                                                "<br>\n"
                                                                "2. FKN: 001234; Zeitraum: ../../.. - nicht abgelegt: "
                                                                "Der in der Datei genannte Zeitraum '../../..' kann "
                                                                "nicht verwendet werden<br>\n"));
    EXPECT_EQ(current(b.firmaList()), "001234");
    EXPECT_EQ(current(b.zrList()), "03/2015");
    EXPECT_EQ(current(b.seqList(), 1), "0001");
    EXPECT_GT(b.docList()->topLevelItemCount(), 0);
    // The pack that was not filed stays waiting on the server.
    EXPECT_EQ(fake.queue(1234).size(), 1u);
}

// The browser that a download opened on its pack is the user's like any
// other: its "Liste Herunterladen" checks quietly at once and downloads (or
// says that nothing waits), and no question comes after it closes.
TEST_F(ListenDownload, TheBrowserADownloadOpenedDownloadsToo)
{
    std::string error;
    auto first = ov_test::FakeDataCentre::makeListPack(1234, "03/15", true, key, "03/15", &error);
    ASSERT_TRUE(first) << error;
    auto second = ov_test::FakeDataCentre::makeListPack(1234, "04/15", true, key, "04/15", &error);
    ASSERT_TRUE(second) << error;
    // Run once with a second pack queued after the first browser opens, and once with nothing more
    // waiting.
    for (bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "a second pack waits" : "nothing waits");
        fake.queuePack(*first);
        RecordDialogs boxes;
        int stage = 0;
        int strayBrowsers = 0; // opened after the first one closed
        std::string shown;
        QElapsedTimer clock;
        QTimer poll;
        // Polled every 20 ms while docDownload's windows run: stage 0 starts the browser's own
        // download, stage 1 waits for its end and its box (10 s at most), stage 2 counts and
        // closes any browser that opens afterwards.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *b = qobject_cast<kelqOVListen *>(QApplication::activeModalWidget());
            if (!b)
                return;
            if (stage == 2) {
                ++strayBrowsers;
                b->close();
                return;
            }
            if (stage == 0) {
                if (waits)
                    fake.queuePack(*second);
                b->downloadButton()->click();
                clock.start();
                stage = 1;
            } else if (stage == 1 && ((!b->downloadPending() && boxes.seen.size() >= 2) || clock.elapsed() > 10000)) {
                shown = current(b->zrList());
                stage = 2;
                b->close();
            }
        });
        poll.start(20);
        ov().clearDocSel();
        ov().docDownload(true);
        // Another 500 ms for a browser that would open after the first one closed.
        QTest::qWait(500);
        poll.stop();
        ASSERT_EQ(stage, 2);
        EXPECT_EQ(strayBrowsers, 0);
        EXPECT_FALSE(ov().isDocCheckQuiet());
        std::vector<std::string> texts;
        for (const auto &box : boxes.seen)
            texts.push_back(box.text);
        if (waits) {
            // With a second pack the browser shows it, 04/2015, after filing.
            EXPECT_EQ(shown, "04/2015");
            const std::string lists = ov_test::kFakePackLists;
            EXPECT_EQ(texts, (std::vector<std::string>{
                                 ov_test::downloadSummary(ov_test::kAllFiled, "1. FKN: 001234; Zeitraum: 03/2015 - "
                                                                              "abgelegt: " +
                                                                                  lists + "<br>\n"),
                                 ov_test::downloadSummary(ov_test::kAllFiled, "1. FKN: 001234; Zeitraum: 04/2015 - "
                                                                              "abgelegt: " +
                                                                                  lists + "<br>\n")}));
        } else {
            EXPECT_EQ(shown, "03/2015");
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[1], "Derzeit liegen keine Auswertungen zum Download vor.");
        }
        // Each run takes every queued pack.
        EXPECT_TRUE(fake.queue(1234).empty());
    }
}

// A check or download that gets no answer, or none it can use, is told
// once, in words that say what it means: never "nothing waits", no summary,
// nothing filed, the packs still waiting.
TEST_F(ListenDownload, ACheckOrDownloadWithoutAValidAnswerIsToldOnce)
{
    std::string error;
    // Fourteen packs wait, so the fake's unaltered check answer reads "ok: 14", as the fourth
    // case's detail shows.
    for (int i = 0; i < 14; ++i) {
        auto p = ov_test::FakeDataCentre::makeListPack(1234, "03/15", true, key, std::to_string(i), &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
    }
    const std::string broke = "Die Verbindung wurde unterbrochen; ";
    const std::string invalid = "Das Rechenzentrum hat keine gültige Antwort gegeben; ";
    const std::string unknown = "ob Auswertungen zum Download bereitliegen, ist nicht bekannt.";
    const std::string notFiled = "was für die Firma 001234 bereitliegt, wurde nicht abgelegt und bleibt auf dem Server.";
    // type names the request the setting hits: the first six cases the check, the last three the
    // download itself.
    struct Case {
        const char *type;
        ov_test::FakeFault fault;
        std::string sentence;
        std::string detail;
    } const cases[] = {
        {"download_test", {std::nullopt, 200, 0, true}, broke + unknown, "curl error 18: "},
        {"download_test", {std::nullopt, 200, 0, false, true}, broke + unknown, "curl error "},
        {"download_test", {std::string("Internal Server Error\n"), 500}, invalid + unknown,
         "Antwort des Rechenzentrums: \"Internal Server Error\" (HTTP-Status 500)"},
        {"download_test", {std::nullopt, 500}, invalid + unknown,
         "Antwort des Rechenzentrums: \"ok: 14\" (HTTP-Status 500)"},
        {"download_test", {std::string("ok: -2\n")}, invalid + unknown, "Antwort des Rechenzentrums: \"ok: -2\""},
        {"download_test", {std::string("error: no pack\n")}, invalid + unknown,
         "Antwort des Rechenzentrums: \"error: no pack\""},
        {"download", {std::nullopt, 200, 0, true}, broke + notFiled, "curl error 18: "},
        {"download", {std::nullopt, 200, 0, false, true}, broke + notFiled, "curl error "},
        {"download", {std::string("Internal Server Error\n"), 500}, invalid + notFiled,
         "Antwort des Rechenzentrums: \"Internal Server Error\" (HTTP-Status 500)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.detail);
        // Only this case's setting is active.
        fake.clearFaults();
        fake.setFault(c.type, c.fault);
        RecordDialogs boxes;
        kelqOVListen b(&ov(), 0, nullptr, 0);
        // While the box says what went wrong, the browser no longer says
        // that its check runs.
        bool saysItRuns = false;
        // Answers each modal dialog: nullopt lets the transfer window run as usual, while a
        // message box is recorded and closed with 0, after checking that the browser no longer
        // shows its check as running.
        kelq_test::ModalHook whileShown([&](kelQDialog &d) -> std::optional<int> {
            auto *box = qobject_cast<kelqStdDialog *>(&d);
            if (!box)
                return std::nullopt; // the transfer window runs
            boxes.seen.push_back({"", box->text().toStdString(), ""});
            saysItRuns = saysItRuns || !b.downloadButton()->isEnabled() || b.checkingBar()->isVisibleTo(&b);
            return 0;
        });
        download(b);
        EXPECT_FALSE(saysItRuns);
        ASSERT_EQ(boxes.seen.size(), 1u);
        // The text begins with the sentence and the detail; more may follow.
        EXPECT_EQ(boxes.seen[0].text.rfind(ov_test::toldText(c.sentence, c.detail), 0), 0u)
            << boxes.seen[0].text;
        EXPECT_EQ(b.firmaList()->topLevelItemCount(), 0);
        // Nothing was filed; the archive folder was never created.
        EXPECT_FALSE(fs::exists(tmp.path() + "/archiv"));
        // All 14 packs still wait.
        EXPECT_EQ(fake.queue(1234).size(), 14u);
        // The button is back for another try.
        EXPECT_TRUE(b.downloadButton()->isEnabled());
        // The next case starts only once the fake holds no request.
        ASSERT_TRUE(fake.waitIdle(10000));
    }
}

// While its check runs, the browser shows that it works and does not start
// it again; the button is back once the check has reported.
TEST_F(ListenDownload, TheCheckShowsThatItRunsAndRunsOnce)
{
    // The check's answer is "ok: 0": nothing waits.
    fake.setFault("download_test", ov_test::FakeFault{std::string("ok: 0\n"), 200, 600});
    RecordDialogs boxes;
    kelqOVListen b(&ov(), 0, nullptr, 0);
    b.show();
    EXPECT_FALSE(b.checkingBar()->isVisible());
    b.downloadButton()->click();
    EXPECT_FALSE(b.downloadButton()->isEnabled());
    EXPECT_TRUE(b.checkingBar()->isVisible());
    EXPECT_TRUE(b.checkingLabel()->isVisible());
    // Invoking the slot by name as a second click would; the running check must not start another
    // request.
    QMetaObject::invokeMethod(&b, "downloadFiles"); // as a second click would
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.downloadPending(); }, 20000));
    // Only one request reached the fake.
    EXPECT_EQ(fake.requestCount(), 1u);
    EXPECT_TRUE(b.downloadButton()->isEnabled());
    EXPECT_FALSE(b.checkingBar()->isVisible());
    EXPECT_FALSE(b.checkingLabel()->isVisible());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Derzeit liegen keine Auswertungen zum Download vor.");
}

TEST_F(ListenDownload, ClosingMidCycleHandsTheCheckBack)
{
    // The check's request is held without an answer.
    fake.setFault("download_test", ov_test::FakeFault{std::nullopt, 200, -1});
    RecordDialogs boxes;
    {
        kelqOVListen b(&ov(), 0, nullptr, 0);
        b.downloadButton()->click();
        // The check is quiet while the browser's cycle runs.
        EXPECT_TRUE(ov().isDocCheckQuiet());
    }
    // Destroying the browser at the end of its scope hands the check back at once, without waiting
    // for the request.
    EXPECT_FALSE(ov().isDocCheckQuiet());
    // The stalled request ends later, with no browser left to report to.
    ASSERT_TRUE(fake.waitForRequests(1, 10000));
    // 4 s exceed the 3 s request time-out set in SetUp, so the stalled request has ended by now;
    // its late end must not make the check quiet again.
    QTest::qWait(4000);
    EXPECT_FALSE(ov().isDocCheckQuiet());
}

} // namespace
