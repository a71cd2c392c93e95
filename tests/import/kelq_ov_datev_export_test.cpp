// The main window's DATEV export: the batch of the period's bookings under
// the name the user confirms, its header from the company and the clock,
// read back by the independent checker and by our own import, and every
// failure shown with an existing target left as it was.
#include "kelq_ov_import_testutil.h"

#include "app/kelq_ov_neighbours.h"
#include "base/kel_time.h"
#include "import/kelq_ov_datev_export.h"
#include "import/ov_import_register.h"
#include "support/io_fault.h"
#include "support/shell.h"

#include <QAction>
#include <QCheckBox>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace ov_test;

// Fixed clock for the export header: tm_year 115 is 2015 and tm_mon 3 is April, both counted from
// zero, so with 10:20:30 the header's time field reads 20150401102030000.
kel_time_t april1st()
{
    std::tm tm{};
    tm.tm_year = 115;
    tm.tm_mon = 3;
    tm.tm_mday = 1;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_sec = 30;
    // -1 lets kel_mktime work out daylight saving itself, so the result does not depend on the
    // season the test runs in.
    tm.tm_isdst = -1;
    return kel_mktime(&tm);
}

// Answers the save dialog with a fixed name (empty: cancelled) and keeps
// what it proposed.
class SaveAnswer {
public:
    // Installs the hook and keeps the one it replaces. The lambda captures this, which is why the
    // object can be neither copied nor assigned. Each call counts a question and records the
    // proposed path and filter.
    explicit SaveAnswer(std::string name)
        : old_(kelq_setSaveFileNameHook([this, name](QWidget *, const QString &p, const QString &filter) {
              ++asked;
              proposed = p.toStdString();
              this->filter = filter.toStdString();
              return QString::fromStdString(name);
          }))
    {
    }
    // Puts the previous hook back, so a scope ending restores the dialog for the next case.
    ~SaveAnswer() { kelq_setSaveFileNameHook(std::move(old_)); }
    SaveAnswer(const SaveAnswer &) = delete;
    SaveAnswer &operator=(const SaveAnswer &) = delete;
    int asked = 0;
    std::string proposed, filter;

private:
    kelqSaveFileNameFn old_;
};

// A missing field compares as "<absent>" instead of being dereferenced, so a failed expectation
// names it.
std::string v(const kel_xml2_str &s) { return s ? *s : "<absent>"; }

struct ExportDatevMenu : ImportFixture {
    void SetUp() override { kel_time_set_clock(&april1st); }
    void TearDown() override { kel_time_set_clock(nullptr); }

    // The period's bookings file holding these bookings.
    void writeBookings(std::vector<std::unique_ptr<ov_xml_buchung>> bookings)
    {
        auto doc = ov_xml_buchungen_new();
        for (auto &b : bookings)
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
        Stack s;
        // Written with the fixture's key. An ASSERT here returns only from this helper.
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsPath(), key.c_str(), s.st), 0) << s.text();
    }

    // A debit from 01200 against 08400, with a text that puts quoting, a non-ASCII letter, a field
    // separator and a line break through the export.
    static std::unique_ptr<ov_xml_buchung> rent()
    {
        auto b = ov_xml_buchung_new();
        b->JID = "01200";
        b->SEQ = "01200/00000001";
        b->BID = "{b1}";
        b->GKONTO = "01200";
        b->KONTO = "08400";
        b->SH = "S";
        b->BETRAG = "1234.50";
        b->DATUM = "07.03.2015";
        b->BELEG = "RE1";
        // In the expected CSV line the quotes are doubled, the two-byte letter becomes one byte
        // and the CR LF becomes a single blank.
        b->TEXT = "Miete \"M\xC3\xA4rz\";\r\nmehr";
        b->STAT2 = "100";
        b->STKZ2 = "3";
        return b;
    }

    std::string target() const { return files.file("out.csv"); }
};

TEST_F(ExportDatevMenu, MenuEntryWritesTheBatchThatReadsBack)
{
    // The tax-rate list a new data directory has, by which the key comes
    // back.
    std::filesystem::copy_file(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml", data.path("etc/steuer.xml"));
    // The tax list copied above must be in place before loadSteuer reads it.
    open();
    ASSERT_EQ((**w).loadSteuer(), 0);
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(rent());
    writeBookings(std::move(list));
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovNeighbours());
    ov_importRegister();
    RecordDialogs rec;
    {
        // Scoped so the hook is gone again before the import below opens its own dialogs.
        SaveAnswer answer(target());
        (*w)->item(kelqOVItem::ExportDatev)->setEnabled(true);
        (*w)->item(kelqOVItem::ExportDatev)->trigger();
        EXPECT_EQ(answer.asked, 1);
        // The proposed name is built from the company number 004711, the year 2015 and the months
        // 01-03 of the fixture's period, inside the data directory.
        EXPECT_EQ(answer.proposed, tmp.path() + "/export_004711_2015_01-03.csv");
        EXPECT_EQ(answer.filter, "*.csv");
    }
    kelq_ovSetNeighbours(std::move(old));
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "1 Buchung(en) exportiert") << rec.seen[0].stack;

    // The bookings in clear: for the owner only.
    struct stat sb;
    ASSERT_EQ(::stat(target().c_str(), &sb), 0);
    // Owner read and write only, with no group or other bits.
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    const std::string text = files.read("out.csv");
    // The time field is the fixed clock plus milliseconds, 20150101 is the start of the fiscal
    // year, and 20150101..20150331 is the period.
    ASSERT_TRUE(text.starts_with("\"EXTF\";300;21;\"Buchungsstapel\";2;20150401102030000;;\"SV\";\"Muster GmbH\";\"\";"
                                 "9;9;20150101;4;20150101;20150331;\"\";\"\";1;0;;\"EUR\";;;;\r\n"))
        << text.substr(0, 200);
    // Amount 1234,50 with a decimal comma. The S booking is written as "H" with 01200 first. The
    // date 07.03.2015 shrinks to day and month, 0703, and the tax key 3 is quoted.
    EXPECT_NE(text.find("\r\n1234,50;\"H\";\"\";;;\"\";01200;08400;\"3\";0703;\"RE1\";\"\";;"
                        "\"Miete \"\"M\x84rz\"\"; mehr\";"),
              std::string::npos);
    int status = 0;
    // The external checker reads the file with its texts, and stderr is merged so a failure shows
    // its reason.
    const std::string out = shell_out("python3 " + shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/datev_check.py") +
                                          " --texts " + shell_quote(target()) + " 2>&1",
                                      &status);
    EXPECT_EQ(status, 0) << out;

    // Our own import, box unticked: the same posting from the other side.
    auto a = assistant();
    RecordDialogs back;
    chooseFile(*a, target());
    ASSERT_EQ(a->fileType(), OV_IMPORT_DATEV);
    // Unticked, each line gives one booking, so exactly one booking is added next to the original.
    a->findChild<QCheckBox *>("ggb")->setChecked(false);
    button(*a, "import")->click();
    ASSERT_EQ(back.seen.size(), 1u) << shown(back);
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    // Index 0 is the booking written above, and index 1 is the one read back.
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[1];
    EXPECT_EQ(v(b.JID), "Umbuchungen");
    EXPECT_EQ(v(b.GKONTO) + " " + v(b.KONTO) + " " + v(b.SH) + " " + v(b.BETRAG), "08400 01200 H 1234.50");
    EXPECT_EQ(v(b.DATUM) + " " + v(b.BELEG) + " " + v(b.STAT2) + " " + v(b.STKZ2), "07.03.2015 RE1 100 3");
    // The bookings file keeps a line break as LF; it comes back as a blank.
    EXPECT_EQ(v(b.TEXT), "Miete \"M\xC3\xA4rz\"; mehr");
}

TEST_F(ExportDatevMenu, SingleMonthNameAndNoBookings)
{
    // Built by hand instead of with open(), so that the period is February 2016 with no bookings.
    key = data.company(4711);
    TestPeriod p = testPeriod(2016, 2, 2);
    p.bookings = std::vector<TestBooking>{};
    dir = data.period(4711, p);
    data.user();
    w = std::make_unique<Window>(tmp.path());
    ASSERT_EQ((*w)->state().readUser("xj"), 0);
    ASSERT_EQ((*w)->state().openKeyring(), 0);
    (*w)->state().createKonten();
    ASSERT_EQ((*w)->loadFirma((dir + "/firma.xml").c_str(), "004711", periodName(2016, 2, 2).c_str()), 0);
    ASSERT_EQ((*w)->loadInfo(), 0);
    RecordDialogs rec;
    SaveAnswer answer(target());
    kelq_ovExportDatev(**w);
    // With one month the name carries only "02", without a range.
    EXPECT_EQ(answer.proposed, tmp.path() + "/export_004711_2016_02.csv");
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "0 Buchung(en) exportiert");
    const std::string text = files.read("out.csv");
    // 2016 is a leap year, so the period ends on the 29th.
    EXPECT_NE(text.find(";20160201;20160229;"), std::string::npos) << text.substr(0, 200);
    // Only the two header lines end in a line break, and no booking line follows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(ExportDatevMenu, FailuresShowTheirErrorAndKeepTheTarget)
{
    struct Case {
        const char *what;
        bool bookings;      // a bookings file exists
        bool damaged;       // ... and does not read
        std::string answer; // the save dialog's answer
        const char *fault;  // a failing write step
        const char *message;
    } cases[] = {
        {"no bookings file", false, false, "out.csv", nullptr, "Keine Buchungen gefunden!"},
        {"damaged bookings file", true, true, "out.csv", nullptr, "ov_xml_buchungen_read() fails"},
        {"cancelled", true, false, "", nullptr, nullptr},
        {"no such directory", true, false, "missing/out.csv", nullptr, "fopen()"},
        {"close fails", true, false, "out.csv", "close", "fclose()"},
        {"rename fails", true, false, "out.csv", "rename", "fclose()"},
    };
    open();
    for (const Case &c : cases) {
        // Cleared each round so that the previous case's bookings file does not carry over.
        std::filesystem::remove(bookingsPath());
        if (c.bookings) {
            std::vector<std::unique_ptr<ov_xml_buchung>> list;
            list.push_back(rent());
            writeBookings(std::move(list));
        }
        if (c.damaged)
            tmp.write(bookingsPath().substr(tmp.path().size() + 1), "<broken");
        files.write("out.csv", "old content");
        RecordDialogs rec;
        {
            // An empty answer stands for a cancelled dialog. "missing/out.csv" names a directory
            // that does not exist.
            SaveAnswer answer(c.answer.empty() ? std::string() : files.file(c.answer));
            // The fault and the hook both end with this scope, before the checks below.
            std::optional<IoFault> fault;
            if (c.fault)
                fault.emplace(c.fault);
            kelq_ovExportDatev(**w);
        }
        EXPECT_EQ(files.read("out.csv"), "old content") << c.what;
        // A cancel shows nothing and writes nothing.
        if (!c.message) {
            EXPECT_TRUE(rec.seen.empty()) << c.what << shown(rec);
            continue;
        }
        ASSERT_EQ(rec.seen.size(), 1u) << c.what << shown(rec);
        EXPECT_NE((rec.seen[0].text + rec.seen[0].stack).find(c.message), std::string::npos)
            << c.what << shown(rec);
        // Only out.csv remains in the directory, so no temporary file was left behind.
        EXPECT_EQ(files.entries().size(), 1u) << c.what; // no temporary left
    }
}

} // namespace
