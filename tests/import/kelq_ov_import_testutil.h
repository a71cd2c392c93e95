// A main window over a test data directory with company 4711's period
// 01-03/2015 loaded, and the import assistant built on it: the file
// chooser answered, dialogs recorded, the mapping table driven as the user
// drives it, and the period's bookings read back.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_keyring.h"
#include "import/kelq_ov_import_assistent.h"
#include "journal/kelq_ov_buchungen.h"
#include "base/kel_cents.h"
#include "journal/ov_journal_totals.h"

#include "app/kelq_ov_fakes.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/ov_register_all.h"
#include "support/temp_dir.h"
#include "ov_import_testutil.h" // shown()
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QComboBox>
#include <QPushButton>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ov_test {

// Answers the file chooser with a fixed name (empty: cancelled) for the
// scope and counts the questions.
class OpenFileAnswer {
public:
    explicit OpenFileAnswer(const std::string &name)
        : old_(kelq_setOpenFileNameHook([this, name](QWidget *, const QString &, const QString &filter) {
              ++asked;
              lastFilter = filter;
              return QString::fromStdString(name);
          }))
    {
    }
    ~OpenFileAnswer() { kelq_setOpenFileNameHook(std::move(old_)); }
    OpenFileAnswer(const OpenFileAnswer &) = delete;
    OpenFileAnswer &operator=(const OpenFileAnswer &) = delete;
    int asked = 0;
    QString lastFilter;

private:
    kelqOpenFileNameFn old_;
};

struct ImportFixture : ::testing::Test {
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    TempDir files; // the files to import
    std::unique_ptr<Window> w;
    std::string key;
    std::string dir; // the period directory

    // Company 4711, period 01-03/2015 (or the one given), bookings as given
    // (none: no file).
    void open(const std::optional<std::vector<TestBooking>> &bookings = std::nullopt, int year = 2015,
              int monthFrom = 1, int monthTo = 3)
    {
        key = data.company(4711);
        TestPeriod p = testPeriod(year, monthFrom, monthTo);
        p.bookings = bookings;
        dir = data.period(4711, p);
        data.user();
        w = std::make_unique<Window>(tmp.path());
        kelqOV &ov = **w;
        ASSERT_EQ(ov.state().readUser("xj"), 0);
        ASSERT_EQ(ov.state().openKeyring(), 0);
        ov.state().createKonten();
        ASSERT_EQ(ov.loadFirma((dir + "/firma.xml").c_str(), "004711", periodName(year, monthFrom, monthTo).c_str()), 0);
        ASSERT_EQ(ov.loadInfo(), 0);
        kel_err_clear(kelqApp->errorStack());
    }

    // The tax-rate list a new data directory has, loaded as the program's
    // start loads it.
    void loadRates()
    {
        std::filesystem::copy_file(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml",
                                   data.path("etc/steuer.xml"), std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ((**w).loadSteuer(), 0);
    }

    std::string bookingsPath() const { return dir + "/buchungen.xml"; }

    std::unique_ptr<ov_xml_buchungen> readBookings()
    {
        Stack s;
        auto doc = ov_xml_buchungen_read(bookingsPath(), key.c_str(), s.st);
        EXPECT_TRUE(doc) << s.text();
        return doc;
    }

    std::unique_ptr<kelqOVImportAssistent> assistant()
    {
        auto a = std::make_unique<kelqOVImportAssistent>(&**w);
        EXPECT_TRUE(a->isOk());
        return a;
    }

    // Writes a file to import and chooses it in the assistant.
    void choose(kelqOVImportAssistent &a, const std::string &name, const std::string &content)
    {
        files.write(name, content);
        chooseFile(a, files.file(name));
    }
    static void chooseFile(kelqOVImportAssistent &a, const std::string &path)
    {
        OpenFileAnswer answer(path);
        button(a, "choose")->click();
        EXPECT_EQ(answer.asked, 1);
    }

    static QPushButton *button(kelqOVImportAssistent &a, const char *name)
    {
        auto *b = a.findChild<QPushButton *>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    static QTableWidget *table(kelqOVImportAssistent &a) { return a.findChild<QTableWidget *>("table"); }
    static kelQLineEdit *field(kelqOVImportAssistent &a, const char *name)
    {
        return a.findChild<kelQLineEdit *>(name);
    }
    static QWidget *widget(kelqOVImportAssistent &a, const char *name) { return a.findChild<QWidget *>(name); }
    static QComboBox *meaningBox(kelqOVImportAssistent &a, int col)
    {
        return qobject_cast<QComboBox *>(table(a)->cellWidget(0, col));
    }
    // Chooses the meaning in column col as the user does.
    static void mean(kelqOVImportAssistent &a, int col, const char *meaning)
    {
        QComboBox *box = meaningBox(a, col);
        ASSERT_TRUE(box) << col;
        const int i = box->findText(QString::fromUtf8(meaning));
        ASSERT_GE(i, 0) << meaning;
        box->setCurrentIndex(i);
    }
    static std::vector<std::string> meanings(kelqOVImportAssistent &a)
    {
        std::vector<std::string> out;
        for (int c = 1; c < table(a)->columnCount(); ++c)
            out.push_back(meaningBox(a, c)->currentText().toStdString());
        return out;
    }
    static bool ticked(kelqOVImportAssistent &a, int row)
    {
        return table(a)->item(row, 0)->checkState() == Qt::Checked;
    }
};

// The real journal window that the main window's "&Buchungen" opens on the
// loaded period, for the scope; hidden and deleted at its end, so that no
// close asks anything.
class JournalOnPeriod {
public:
    explicit JournalOnPeriod(kelqOV &ov)
    {
        QAction *entry = ov.item(kelqOVItem::Buchungen);
        entry->setEnabled(true);
        entry->trigger();
        journal = qobject_cast<kelqOVBuchungen *>(ov.journal());
        // init() runs from the event loop.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    ~JournalOnPeriod()
    {
        if (journal) {
            journal->hide();
            delete journal.data();
        }
    }
    JournalOnPeriod(const JournalOnPeriod &) = delete;
    JournalOnPeriod &operator=(const JournalOnPeriod &) = delete;

    std::string label(int index) const { return journal->totalLabel(index)->text().toStdString(); }

    // Chooses a journal as the user does; false when the chooser lacks it.
    bool choose(const QString &text)
    {
        const int at = journal->journalBox()->findText(text);
        if (at < 0)
            return false;
        journal->journalBox()->setCurrentIndex(at);
        emit journal->journalBox()->QComboBox::activated(at);
        return true;
    }

    // The bookings the list shows, without the entry row and headings.
    std::vector<const ov_xml_buchung *> rows() const
    {
        std::vector<const ov_xml_buchung *> out;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            if (const ov_xml_buchung *b = kelqOVBuchungen::rowRecord(journal->list()->topLevelItem(i)))
                out.push_back(b);
        return out;
    }

    QPointer<kelqOVBuchungen> journal;

private:
    RealParts parts_;
};

// The journal that the main window opens on the period shows the file as
// it was written: line 4 of the totals panel holds the file's period
// totals (a zero stays empty), and the account journal chosen lists the
// bookings seqs (in any order) with sums as the Soll and Haben of line 1.
// An account journal shows a booking from the account's side: its SUMME's
// Haben is the Soll of line 1.
inline void expectJournalShowsFile(kelqOV &ov, const ov_xml_buchungen &doc, const QString &account,
                                   std::vector<std::string> seqs, const std::string &sums)
{
    JournalOnPeriod j(ov);
    ASSERT_TRUE(j.journal);
    auto shownAs = [](const kel_xml2_str &s) {
        if (!s)
            return std::string("<absent>");
        const int64_t cents = ov_journalAmountCents(s);
        return cents == 0 ? std::string() : kel_cents_text(cents);
    };
    EXPECT_EQ(j.label(OVJ_TOT_PERIOD_SOLL), shownAs(doc.SOLL_TOTAL));
    EXPECT_EQ(j.label(OVJ_TOT_PERIOD_HABEN), shownAs(doc.HABEN_TOTAL));

    ASSERT_TRUE(j.choose(account)) << account.toStdString();
    std::vector<std::string> shown;
    for (const ov_xml_buchung *b : j.rows())
        shown.push_back(b->SEQ.value_or("<absent>"));
    std::sort(seqs.begin(), seqs.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, seqs) << account.toStdString();
    EXPECT_EQ(j.label(OVJ_TOT_SOLL) + "/" + j.label(OVJ_TOT_HABEN), sums) << account.toStdString();
}

} // namespace ov_test
