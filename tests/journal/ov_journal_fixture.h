// The journal fixture the journal's tests share: company 123456 with the
// period 05/2015 ("spool/123456/20150500"), its key, tax rate 1 at 19 %,
// the company record (Einzelfirmen, customer digit 4, supplier digit 6,
// calendar year) and a small chart (Sachkonto 1200 "Bank" as journal
// account, Sachkonto 8800 "Gewährte Skonti", Kunde 0001 "Kunde A"); no
// bookings, no standard texts, no last journal. A main window over it runs
// its start-up and opens the real journal window through "&Buchungen".
// Variants: modules 2 and 4, bookings, check mode, LAST_JKONTO.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_menu_state.h"
#include "app/kelq_ov_neighbours.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_steuer.h"
#include "datafiles/ov_user.h"
#include "base/kel_format.h"
#include "journal/kelq_ov_buchungen.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_register.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include "app/kelq_ov_fakes.h"
#include "support/estack.h"
#include "support/kelq_gui_harness.h"
#include "support/ov_data_dir_builder.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov_test {

inline constexpr int journalFkn = 123456;

// The bytes of a file; empty when it cannot be read.
inline std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Booking ids "{00000000-0000-0000-0000-00000000000n}" counted from 1 for
// the scope, so that files can be compared.
class CountingBids {
public:
    CountingBids()
        : old_(ov_journalSetBidSource([this] {
              char b[64];
              std::snprintf(b, sizeof b, "{00000000-0000-0000-0000-%012d}", ++n);
              return std::string(b);
          }))
    {
    }
    ~CountingBids() { ov_journalSetBidSource(std::move(old_)); }
    CountingBids(const CountingBids &) = delete;
    CountingBids &operator=(const CountingBids &) = delete;
    int n = 0;

private:
    ovJournalBidSource old_;
};

// One account of the fixture's chart.
struct ChartAccount {
    std::string type, konto, desc, attr, prop;
};

struct JournalFixture : ::testing::Test {
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    std::string key;
    std::string dir;
    Stack stack;
    std::vector<ChartAccount> chart = {{"Sachkonto", "1200", "Bank", "1", "S A T"},
                                       {"Sachkonto", "8800", "Gewährte Skonti", "", ""},
                                       {"Kunde", "0001", "Kunde A", "", ""}};
    std::vector<int> modules;                // config.xml with these modules when not empty
    std::optional<std::string> lastJkonto;   // LAST_JKONTO of the user file
    bool final = false;                      // the period is final
    bool plain = false;                      // EW-Modus company: plain files, no key
    std::unique_ptr<RecordDialogs> dialogs;  // every box and dialog, answered at once
    std::unique_ptr<Window> window;
    QPointer<kelqOVBuchungen> journal;
    CountingBids bids;

    void SetUp() override
    {
        old_ = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
        ov_journalRegister();
    }
    void TearDown() override
    {
        if (journal) {
            // No boxes from a close the test did not ask for.
            journal->hide();
            delete journal.data();
        }
        window.reset();
        dialogs.reset();
        kelq_ovSetNeighbours(std::move(old_));
    }

    // Writes the data directory (call after setting the variants).
    void build()
    {
        if (!companyMade_)
            key = data.company(journalFkn, "Muster GmbH", plain);
        companyMade_ = true;
        TestPeriod p = testPeriod(2015, 5, 5);
        p.firma = false;
        p.konten = false;
        p.final = final;
        dir = data.period(journalFkn, p);
        data.user("xj", kel_format("%06d", journalFkn), std::string("20150500"));
        if (lastJkonto) {
            int wrongPw = 0;
            auto u = ov_xml_user_read(data.userPath(), "xj", &wrongPw, stack.st);
            ASSERT_TRUE(u) << stack.text();
            u->LAST_JKONTO = lastJkonto;
            ASSERT_EQ(ov_xml_user_write(u.get(), data.userPath(), "xj", stack.st), 0) << stack.text();
        }
        auto f = ov_xml_firma_new();
        f->FIRMA = f_xml_firma_new();
        f->FIRMA->FKN = kel_format("%06d", journalFkn);
        f->FIRMA->KPLAN = "Einzelfirmen";
        f->FIRMA->VZ_KUNDE = "4";
        f->FIRMA->VZ_LIEFERANT = "6";
        f->FIRMA->GJ = "01-12";
        ASSERT_EQ(ov_xml_firma_write(f.get(), dir + "/firma.xml", key.c_str(), stack.st), 0) << stack.text();
        writeChart();
        auto s = ov_xml_steuer_new();
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = "01.01.2007";
        r->KZ = "1";
        r->PROZ = "19.00";
        s->STEUER_LIST.push_back(std::move(r));
        ASSERT_EQ(ov_xml_steuer_write(s.get(), data.path("etc/steuer.xml"), stack.st), 0) << stack.text();
        if (!modules.empty()) {
            data.config([this](ov_xml_config &c) {
                for (int m : modules) {
                    auto x = ov_xml_modul_new();
                    x->ID = std::to_string(m);
                    c.MODULE.push_back(std::move(x));
                }
            });
        }
    }

    void writeChart()
    {
        auto k = ov_xml_konten_new();
        for (const ChartAccount &c : chart) {
            auto a = ov_xml_konto_new();
            a->TYPE = c.type;
            a->KONTO = c.konto;
            a->KONTO_NZ = "00";
            a->DESC = c.desc;
            if (!c.attr.empty())
                a->ATTR = c.attr;
            if (!c.prop.empty())
                a->PROP = c.prop;
            k->KONTEN_LIST.push_back(std::move(a));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), dir + "/konten.xml", key.c_str(), stack.st), 0) << stack.text();
    }

    std::string bookingsFile() const { return dir + "/buchungen.xml"; }

    // Writes buchungen.xml with these bookings (SUMME and settings as given).
    void writeBookings(std::vector<std::unique_ptr<ov_xml_buchung>> list,
                       std::vector<std::pair<std::string, std::string>> settings = {})
    {
        auto doc = ov_xml_buchungen_new();
        for (auto &b : list)
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
        for (const auto &[eid, evl] : settings) {
            auto e = ov_xml_einstellung_new();
            e->EID = eid;
            e->EVL = evl;
            doc->EINSTELLUNGEN_LIST.push_back(std::move(e));
        }
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
    }

    // The bookings file read back with the company key; NULL when it does
    // not read.
    std::unique_ptr<ov_xml_buchungen> readBookings()
    {
        auto doc = ov_xml_buchungen_read(bookingsFile(), key.c_str(), stack.st);
        kel_err_clear(stack.st);
        return doc;
    }

    // The main window over the fixture, started, with "&Buchungen" chosen:
    // the journal has run init(). check: the program's check mode.
    kelqOVBuchungen *open(int check = 0, std::function<void(kelqOVBuchungen &)> beforeInit = {})
    {
        if (dir.empty())
            build();
        if (!dialogs)
            dialogs = std::make_unique<RecordDialogs>();
        window = plain ? std::make_unique<Window>(tmp.path(), 1, check, 0, nullptr, nullptr, journalFkn, 5, 5, 2015)
                       : std::make_unique<Window>(tmp.path(), 0, check);
        window->runInit();
        EXPECT_NE((*window)->firma(), nullptr) << "company not loaded";
        (*window)->item(kelqOVItem::Buchungen)->trigger();
        journal = qobject_cast<kelqOVBuchungen *>((*window)->journal());
        if (!journal)
            return nullptr;
        if (beforeInit)
            beforeInit(*journal);
        // init() runs from the event loop.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        if (journal && journal->isVisible()) {
            EXPECT_TRUE(kelq_test::showActive(*journal));
        }
        return journal;
    }

    // Keys and texts to the focus widget of the active window.
    static void keys(const QString &text)
    {
        for (QChar c : text) {
            QWidget *to = QApplication::focusWidget();
            if (!to)
                return;
            QTest::keyClick(to, c.toLatin1());
        }
    }
    static void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { kelq_test::pressKey(k, mods); }

    // Types a booking of May 2015 into an account journal's entry line
    // without leaving the keyboard, from Tag on: Return passes the empty
    // Skonto and Soll, the amount (in cents) goes under Haben, the customer
    // 4/number with its tax code, Beleg and text; Return in the text commits.
    static void typeHabenRoad(const QString &day, const QString &haben, const QString &customer,
                              const QString &beleg, const QString &text)
    {
        keys(day);
        keys("05");
        keys("2015");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        keys(haben);
        press(Qt::Key_Return);
        keys("4");
        keys(customer);
        keys("1");
        keys(beleg);
        press(Qt::Key_Return);
        keys(text);
        press(Qt::Key_Return);
    }

    // Types a booking of May 2015 into the entry line as a user clicking
    // into each field would: day, Soll in cents, a customer number as
    // GKonto, text; Return in the text field commits it unless told not to.
    void typeBooking(const QString &day, const QString &soll, const QString &customer, const QString &text = {},
                     bool commit = true)
    {
        journal->entryField(OVJ_TAG)->setFocus();
        keys(day);
        keys("05");
        keys("2015");
        journal->entryField(OVJ_SOLL)->setFocus();
        keys(soll);
        journal->entryField(OVJ_GKONTO_VZ)->setFocus();
        keys("4");
        keys(customer);
        journal->textBox()->setFocus();
        keys(text);
        if (commit)
            press(Qt::Key_Return);
    }

    // The row shown takes the text of entry field i as its value, as Return
    // or leaving the field writes it into the row, without the change
    // carried into the stored booking: what check mode does, or Return in
    // the text. The next commit stores it.
    void putIntoRow(int i, const QString &text)
    {
        journal->lineField(i)->setFieldVal(text.toUtf8().constData());
        journal->updateItem(journal->entryField(i));
    }
    // An amount of the list ("12.50") as the digits its field takes.
    static QString amountDigits(const std::string &amount)
    {
        return QString::fromStdString(amount).remove(u'.');
    }

    // The entry field index that has the keyboard focus (19: none).
    int focusIndex() const { return journal ? journal->fieldIndex(QApplication::focusWidget()) : 19; }

    // Texts of the dialogs seen so far, one a line.
    std::string seenTexts() const
    {
        std::string out;
        if (dialogs)
            for (const auto &s : dialogs->seen)
                out += s.text + "\n";
        return out;
    }

    std::vector<std::string> chooserEntries() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < journal->journalBox()->count(); ++i)
            out.push_back(journal->journalBox()->itemText(i).toStdString());
        return out;
    }

    // Chooses a journal as the user does.
    void choose(const QString &text)
    {
        const int at = journal->journalBox()->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        journal->journalBox()->setCurrentIndex(at);
        emit journal->journalBox()->QComboBox::activated(at);
    }

private:
    kelqOVNeighbours old_;
    bool companyMade_ = false;
};

// The journal window's menu action with this text; NULL when it has none.
inline QAction *journalMenuAction(kelqOVBuchungen &j, const char *text)
{
    for (QAction *m : j.menuBar()->actions())
        if (m->menu())
            for (QAction *a : m->menu()->actions())
                if (a->text() == QLatin1String(text))
                    return a;
    ADD_FAILURE() << "no " << text;
    return nullptr;
}

// The main window comes to the front once a box is gone; the user clicks
// back into the window.
inline void clickBackInto(QWidget &w)
{
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(50);
        if (QApplication::activeWindow() == &w)
            break;
        EXPECT_TRUE(kelq_test::showActive(w));
    }
    ASSERT_EQ(QApplication::activeWindow(), &w);
}

// A booking with the fields the tests set most.
inline std::unique_ptr<ov_xml_buchung> booking(const std::string &jid, int seq, const std::string &datum,
                                               const std::string &gkonto, const std::string &sh,
                                               const std::string &betrag, const std::string &konto)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->SEQ = kel_format("%s/%08d", jid.c_str(), seq);
    b->BID = kel_format("{b0000000-0000-0000-0000-%012d}", seq);
    b->DATUM = datum;
    b->GKONTO = gkonto;
    b->SH = sh;
    b->BETRAG = betrag;
    b->KONTO = konto;
    return b;
}

// A booking of journal jid on its counter account konto and the
// counter-booking in that account's journal (running numbers seq and
// seq + 1), linked through GID, both with Beleg and text; the
// counter-booking checked as the journal makes it (PRF "1").
inline void pushPair(std::vector<std::unique_ptr<ov_xml_buchung>> &list, const std::string &jid, int seq,
                     const std::string &datum, const std::string &sh, const std::string &betrag,
                     const std::string &konto, const std::string &beleg, const std::string &text)
{
    auto b = booking(jid, seq, datum, jid, sh, betrag, konto);
    auto m = booking(konto, seq + 1, datum, konto, sh == "S" ? "H" : "S", betrag, jid);
    b->GID = m->BID;
    m->GID = b->BID;
    b->BELEG = m->BELEG = beleg;
    b->TEXT = m->TEXT = text;
    m->PRF = "1";
    list.push_back(std::move(b));
    list.push_back(std::move(m));
}

// A bank booking with cash discount (2), its counter-booking in 40001 (3),
// the two discount bookings (4, 5) and an unrelated booking without any
// link (1).
inline std::vector<std::unique_ptr<ov_xml_buchung>> discountFamily()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "H", "235.00", "40001"));
    list.back()->SK_BETRAG = "3.00";
    list.back()->SK_STKZ = "1";
    list.push_back(booking("40001", 3, "16.05.2015", "40001", "S", "235.00", "01200"));
    list[1]->GID = list[2]->BID;
    list[2]->GID = list[1]->BID;
    list.push_back(booking("Umbuchungen", 4, "16.05.2015", "40001", "S", "3.00", "08800"));
    list.back()->SID = list[1]->BID;
    list.push_back(booking("Umbuchungen", 5, "16.05.2015", "08800", "H", "3.00", "40001"));
    list.back()->SID = list[1]->BID;
    return list;
}

// The journal's row with the running number key; NULL when none.
inline QTreeWidgetItem *rowByKey(kelqOVBuchungen &j, const QString &key)
{
    for (int i = 0; i < j.list()->topLevelItemCount(); ++i)
        if (j.list()->topLevelItem(i)->text(OVJ_COL_KEY) == key)
            return j.list()->topLevelItem(i);
    return nullptr;
}

// "" when both documents hold the same bookings field by field (PRF left
// out when told), else the first difference: what a file kept.
inline std::string bookingsDiff(const ov_xml_buchungen &before, const ov_xml_buchungen &after, bool ignorePrf = false)
{
    if (before.BUCHUNGEN_LIST.size() != after.BUCHUNGEN_LIST.size())
        return "number of bookings " + std::to_string(before.BUCHUNGEN_LIST.size()) + " vs " +
               std::to_string(after.BUCHUNGEN_LIST.size());
    for (size_t i = 0; i < before.BUCHUNGEN_LIST.size(); ++i) {
        ov_xml_buchung a = *before.BUCHUNGEN_LIST[i], b = *after.BUCHUNGEN_LIST[i];
        if (ignorePrf) {
            a.PRF.reset();
            b.PRF.reset();
        }
        const std::string d = record_diff(&a, &b, ov_xml_buchung_desc);
        if (!d.empty())
            return a.SEQ.value_or("?") + d;
    }
    return std::string();
}

// Types the first booking of the fixture's "01200/Bank": 15.05.2015, 119.00
// against customer 0001 with tax code 1, Beleg R4711.
inline void typeFirstBooking(JournalFixture &t, const QString &text = QStringLiteral("Zahlung Kunde A"))
{
    t.keys("15");
    t.keys("05");
    t.keys("2015");
    t.press(Qt::Key_Return);
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_SOLL);
    t.keys("11900");
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_GKONTO_VZ) << "Haben is passed over with Soll typed";
    t.keys("4");
    t.keys("0001");
    t.keys("1");
    EXPECT_EQ(t.focusIndex(), OVJ_BELEG);
    t.keys("R4711");
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_TEXT);
    t.keys(text);
    t.press(Qt::Key_Return);
}

} // namespace ov_test
