// The standard-text dialog over a real, encrypted period: the journal box
// from chart and bookings, the journal shown first, what each save keeps of
// the other journals, the form, the final period, failures, and the main
// window's texts afterwards.
#include "masterdata/kelq_ov_std_text_dialog.h"

#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_std_text.h"
#include "kelq_ov_masterdata_testutil.h"
#include "support/io_fault.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::rowTexts;
using ov_test::seenTexts;

// One standard text to write: a null hint leaves I_DML_HINT unset, so fileTexts shows it as an
// empty hint.
struct Text {
    const char *jid, *text, *hint;
};

struct StdTextTest : ov_test::MasterdataFixture {
    // The period's standard texts, encrypted with key() like the chart and bookings files.
    std::string file() const { return periodDir() + "/text.xml"; }

    // The period with a chart (journal accounts 1200, then 1000; 8400 not
    // one) and, when bookings is set, a bookings file.
    void makePeriod(bool bookings, bool final = false)
    {
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        p.konten = false;
        p.final = final;
        period(p);
        auto k = ov_xml_konten_new();
        // ATTR "1" marks 1200 and 1000 as journal accounts, and 8400 is not one. 1200 comes before
        // 1000 so that the box's number order is tested.
        for (const auto &[nr, desc, attr] : {std::tuple{"1200", "Bank", "1"}, std::tuple{"1000", "Kasse", "1"},
                                             std::tuple{"8400", "Erlöse", "0"}}) {
            auto a = ov_xml_konto_new();
            a->TYPE = "Sachkonto";
            a->KONTO = nr;
            a->KONTO_NZ = "00";
            a->DESC = desc;
            a->ATTR = attr;
            k->KONTEN_LIST.push_back(std::move(a));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), periodDir() + "/konten.xml", key(), st.st), 0) << st.text();
        if (!bookings)
            return;
        auto b = ov_xml_buchungen_new();
        // All bookings lie in journal 01200. 08400 reaches the box only through these bookings,
        // 01000 repeats a chart account, a null entry leaves KONTO unset, and " DIV." is no
        // account number.
        for (const char *konto : {"08400", "01000", static_cast<const char *>(nullptr), " DIV."}) {
            auto x = ov_xml_buchung_new();
            x->JID = "01200";
            x->DATUM = "15.01.2015";
            x->GKONTO = "01200";
            if (konto)
                x->KONTO = konto;
            x->BETRAG = "1.00";
            b->BUCHUNGEN_LIST.push_back(std::move(x));
        }
        ASSERT_EQ(ov_xml_buchungen_write(b.get(), periodDir() + "/buchungen.xml", key(), st.st), 0) << st.text();
    }

    void writeTexts(const std::vector<Text> &texts)
    {
        auto t = ov_xml_std_text_new();
        for (const Text &x : texts) {
            auto e = ov_xml_text_new();
            e->JID = x.jid;
            e->TEXT = x.text;
            if (x.hint)
                e->I_DML_HINT = x.hint;
            t->TEXT_LIST.push_back(std::move(e));
        }
        ASSERT_EQ(ov_xml_std_text_write(t.get(), file(), key(), st.st), 0) << st.text();
    }
    // The texts are mixed across journals, among them 99999, which is in no box, and three change
    // hints. The first text in text order, "Abschluss", is in Korrekturen.
    void writeFixture()
    {
        writeTexts({{"01200", "Zins 2020", nullptr},
                    {"Kunden", "Rechnung", "upd"},
                    {"Korrekturen", "Abschluss", "ins"},
                    {"01200", "Porto", nullptr},
                    {"99999", "Verwaist", "del"},
                    {"Korrekturen", "Storno", nullptr}});
    }

    // The file's entries as "JID|TEXT|hint" (without hints: "JID|TEXT"),
    // in file (text) order.
    std::vector<std::string> fileTexts(bool hints = true)
    {
        std::vector<std::string> out;
        // Reading with key() checks that the dialog wrote the file with the period's key.
        auto t = ov_xml_std_text_read(file(), key(), st.st);
        EXPECT_NE(t, nullptr) << st.text();
        if (t)
            for (const auto &x : t->TEXT_LIST)
                out.push_back(*x->JID + "|" + *x->TEXT + (hints ? "|" + x->I_DML_HINT.value_or("") : ""));
        return out;
    }

    static std::vector<std::string> boxEntries(const kelqOVStdTextDialog &d)
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.journalBox()->count(); ++i)
            out.push_back(d.journalBox()->itemText(i).toStdString());
        return out;
    }

    // The user picks a journal in the box.
    static void pick(kelqOVStdTextDialog &d, const char *entry)
    {
        // An entry missing from the box fails this test here, instead of selecting index -1.
        const int i = d.journalBox()->findText(QString::fromUtf8(entry));
        ASSERT_GE(i, 0) << entry;
        d.journalBox()->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, and activated is where the dialog switches
        // journals. The signal is emitted by hand through the QComboBox base.
        emit static_cast<QComboBox *>(d.journalBox())->activated(i);
    }

    static int save(kelqOVStdTextForm &f, const char *text)
    {
        ov_test::fill(f.textField(), text);
        // checkValues either accepts the form, so result() is 1, or shows a message and leaves
        // result() at 0.
        f.checkValues();
        return f.result();
    }
};

TEST(StdTextJournals, AccountsFromChartAndBookingsThenTheNamedJournals)
{
    const auto name = [](int n) {
        return n == 1200 ? QString("Bank") : n == 1000 ? QString("Kasse") : n == 8400 ? QString("") : QString();
    };
    // The name function gives Bank, Kasse, an empty name for 8400 and a null QString for anything
    // else. The booking accounts include a repeat of 1000, no account, " DIV.", "0" and "-5".
    const QStringList entries =
        kelq_ovStdTextJournals({1200, 1000}, {"08400", "01000", std::nullopt, " DIV.", "40001", "0", "-5"}, name);
    // Numbered entries come first, sorted and without repeats. 8400 keeps its slash because its
    // name is empty but not null, and 40001 gets none. The three named journals follow, and the
    // invalid booking accounts are dropped.
    EXPECT_EQ(entries, (QStringList{"01000/Kasse", "01200/Bank", "08400/", "40001", "Kunden", "Lieferanten",
                                    "Umbuchungen"}));
    // With no accounts at all, only the three named journals remain.
    EXPECT_EQ(kelq_ovStdTextJournals({}, {}, name), (QStringList{"Kunden", "Lieferanten", "Umbuchungen"}));

    const struct {
        const char *entry, *key;
    } keys[] = {
        {"01200/Bank", "01200"}, {"40001", "40001"},     {"Lieferanten", "Lieferanten"},
        {"08400/", "08400"},     {"Korrekturen", "Korrekturen"}, {"", ""},
    };
    // The key is the entry up to its slash, or the whole entry when it has none. For example,
    // "08400/" gives "08400" and an empty entry gives an empty key.
    for (const auto &k : keys)
        EXPECT_EQ(kelq_ovStdTextKey(QString::fromUtf8(k.entry)).toStdString(), k.key) << k.entry;
}

TEST_F(StdTextTest, ShowsTheFirstTextsJournalAndKeepsEveryOtherJournal)
{
    makePeriod(true);
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    ASSERT_TRUE(d.isOk());
    // Building the dialog raises no message.
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Standard-Texte");
    // Korrekturen is not one of the named journals. It holds the first text in text order, so it
    // is appended as entry 6 and shown first.
    EXPECT_EQ(boxEntries(d), (std::vector<std::string>{"01000/Kasse", "01200/Bank", "08400/Erlöse", "Kunden",
                                                        "Lieferanten", "Umbuchungen", "Korrekturen"}));
    EXPECT_EQ(d.currentJournal().toStdString(), "Korrekturen");
    EXPECT_EQ(d.shownJournal(), 6);
    // The list is in text order, and the first row is current, so Change is enabled.
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"Abschluss", "Storno"}));
    EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(0));
    EXPECT_TRUE(d.changeButton()->isEnabled());

    // Another journal: the shown one is written first, then listed in
    // text order.
    // The shown journal's texts are written anew, without change hints;
    // the other journals' entries stay as they were.
    const std::string before = read(file());
    // Switching journals writes the shown journal first, so the file's bytes change even though no
    // text was edited.
    pick(d, "01200/Bank");
    EXPECT_NE(read(file()), before);
    // The entries are in text order. Korrekturen's texts lose their hints, while Kunden's "upd"
    // and 99999's "del" are kept, and 99999 is kept although it is in no box.
    EXPECT_EQ(fileTexts(), (std::vector<std::string>{"Korrekturen|Abschluss|", "01200|Porto|", "Kunden|Rechnung|upd",
                                                     "Korrekturen|Storno|", "99999|Verwaist|del",
                                                     "01200|Zins 2020|"}));
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"Porto", "Zins 2020"}));
    EXPECT_EQ(d.shownJournal(), 1);

    FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Standard-Text Neu");
        // The form shows the current box entry in a disabled field, so a new text always goes to
        // the shown journal.
        EXPECT_EQ(f.kontoField()->text().toStdString(), "01200/Bank");
        EXPECT_FALSE(f.kontoField()->isEnabled());
        return save(f, "Gebühren");
    });
    d.onNew();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // The saved text becomes the current row and is written at once, placed by text order between
    // Abschluss and Porto.
    EXPECT_EQ(d.list()->currentItem()->text(0).toStdString(), "Gebühren");
    EXPECT_EQ(fileTexts(), (std::vector<std::string>{"Korrekturen|Abschluss|", "01200|Gebühren|", "01200|Porto|",
                                                     "Kunden|Rechnung|upd", "Korrekturen|Storno|",
                                                     "99999|Verwaist|del", "01200|Zins 2020|"}));

    // The journal's last text gone: its key leaves the file.
    for (int i = 0; i < 3; ++i) {
        // KELQ_ASK_B3 answers yes to the delete question. Three deletes remove Gebühren, Porto and
        // Zins 2020, the current row each time.
        rec.answers.push_back(KELQ_ASK_B3);
        d.onDelete();
    }
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(d.changeButton()->isEnabled());
    // With no 01200 text left, no entry in the file has that key.
    EXPECT_EQ(fileTexts(), (std::vector<std::string>{"Korrekturen|Abschluss|", "Kunden|Rechnung|upd",
                                                     "Korrekturen|Storno|", "99999|Verwaist|del"}));
}

TEST_F(StdTextTest, FormChecksTextAndDeleteShowsItLiterally)
{
    makePeriod(true);
    // A text with markup checks that the delete question shows it as written.
    writeTexts({{"Umbuchungen", "<b>x</b>", nullptr}});
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    // The first text's journal is in the box already: the box keeps its
    // first entry.
    EXPECT_EQ(d.currentJournal().toStdString(), "01000/Kasse");
    // The box stays on 01000/Kasse, and that journal has no texts.
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    pick(d, "Umbuchungen");
    {
        kelqOVStdTextForm f(&**w, &d, 1);
        // A new-text form opens with the text field focused.
        EXPECT_EQ(f.focusWidget(), f.textField());
        // An empty text is refused with a message, and the form stays open with result 0.
        EXPECT_EQ(save(f, ""), 0);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].text, "Das Feld darf nicht leer sein");
    }
    rec.seen.clear();
    // The same text twice is taken.
    for (int i = 0; i < 2; ++i) {
        // FormAnswers answers each form that onNew opens. Saving "Miete" twice gives two rows,
        // because duplicates are not refused.
        FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) { return save(f, "Miete"); });
        d.onNew();
    }
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"<b>x</b>", "Miete", "Miete"}));
    {
        // Row 2 is the second "Miete". The change form opens with its text and replaces it with
        // "Pacht".
        d.list()->setCurrentItem(d.list()->topLevelItem(2));
        FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) {
            EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Standard-Text ändern");
            EXPECT_EQ(f.textField()->text().toStdString(), "Miete");
            return save(f, "Pacht");
        });
        d.onChange();
    }
    // Change and new write the file at once, in text order: "<" sorts before letters.
    EXPECT_EQ(fileTexts(), (std::vector<std::string>{"Umbuchungen|<b>x</b>|", "Umbuchungen|Miete|",
                                                     "Umbuchungen|Pacht|"}));
    const std::string before = read(file());
    d.list()->setCurrentItem(d.list()->topLevelItem(0));
    // No answer is queued for this question, and the file and the list stay as they were.
    d.onDelete();
    ASSERT_EQ(rec.seen.size(), 1u);
    // The text is quoted with its markup escaped, so the message box shows "<b>x</b>" literally.
    EXPECT_EQ(rec.seen[0].text, "Text \"&lt;b&gt;x&lt;/b&gt;\" löschen?");
    EXPECT_EQ(read(file()), before);
    EXPECT_EQ(d.list()->topLevelItemCount(), 3);
    EXPECT_TRUE(rec.seen.size() == 1) << seenTexts(rec);
}

TEST_F(StdTextTest, WithoutTextFileTheFirstTextCreatesAnEncryptedFile)
{
    makePeriod(true);
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    // Without text.xml, the box keeps its first entry and the list is empty, so Change is
    // disabled.
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    EXPECT_EQ(d.currentJournal().toStdString(), "01000/Kasse");
    EXPECT_FALSE(d.changeButton()->isEnabled());
    FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) { return save(f, "Einlage"); });
    d.onNew();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // The first save creates the file, with the journal key of 01000/Kasse.
    EXPECT_EQ(fileTexts(), std::vector<std::string>{"01000|Einlage|"});
    for (const std::string &other : {std::string(), ov_test::newHexKey()}) {
        // Neither an empty key nor a newly made one reads the file, while fileTexts reads it with
        // key().
        EXPECT_EQ(ov_xml_std_text_read(file(), other.c_str(), st.st), nullptr);
        // The read failure leaves an error in st, which is cleared before the next read.
        kel_err_clear(st.st);
    }
}

TEST_F(StdTextTest, WithoutBookingsTheTextsAreListedAndSavesKeepTheOtherJournals)
{
    makePeriod(false);
    writeTexts({{"01000", "Bar", nullptr}, {"Kunden", "Rechnung", "upd"}, {"01200", "Zins", nullptr}});
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    // Without bookings, 08400 does not come into the box, because it is no journal account in the
    // chart.
    EXPECT_EQ(boxEntries(d),
              (std::vector<std::string>{"01000/Kasse", "01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"}));
    // Bar is the first text in text order, and its journal 01000 is already the box's first entry.
    EXPECT_EQ(rowTexts(d.list(), 1), std::vector<std::string>{"Bar"});
    FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) { return save(f, "Wechselgeld"); });
    d.onNew();
    // complete() saves and ends the dialog with result 1.
    d.complete();
    EXPECT_EQ(d.result(), 1);
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // The new text is merged in text order, and Kunden keeps its "upd" hint.
    EXPECT_EQ(fileTexts(), (std::vector<std::string>{"01000|Bar|", "Kunden|Rechnung|upd", "01000|Wechselgeld|",
                                                     "01200|Zins|"}));
}

TEST_F(StdTextTest, AFinalPeriodIsBrowsedAndLeftAsItWas)
{
    makePeriod(true, true);
    writeFixture();
    // The entries are compared without hints, before and after browsing.
    const std::vector<std::string> entries = fileTexts(false);
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    for (const char *journal : {"01200/Bank", "Kunden", "Lieferanten"}) {
        SCOPED_TRACE(journal);
        pick(d, journal);
        EXPECT_EQ(d.currentJournal().toStdString(), journal);
        // In a final period, New, Change and Delete stay disabled in every journal, even one with
        // texts.
        EXPECT_FALSE(d.newButton()->isEnabled());
        EXPECT_FALSE(d.changeButton()->isEnabled());
        EXPECT_FALSE(d.deleteButton()->isEnabled());
    }
    // Lieferanten, picked last, has no texts.
    EXPECT_EQ(rowTexts(d.list(), 1), std::vector<std::string>{});
    pick(d, "01200/Bank");
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"Porto", "Zins 2020"}));
    FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &) { return 0; });
    // Activating a row, as a double click or Return does, opens no form in a final period.
    emit d.list()->itemActivated(d.list()->topLevelItem(0), 0);
    EXPECT_EQ(form.runs, 0);
    d.complete();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // Closing the dialog leaves every entry of the final period in place.
    EXPECT_EQ(fileTexts(false), entries);
}

TEST_F(StdTextTest, UnreadableTextFileEndsTheDialogBeforeItShows)
{
    makePeriod(true);
    // Spoilt after the main window has read it at start.
    auto w = window();
    // tmp.write takes a path relative to the temporary directory, so the directory and its slash
    // are cut off the front.
    tmp.write(file().substr(tmp.path().size() + 1), "<kaputt");
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    // The dialog object is still built, but its init step reports the read failure and the
    // reader's message.
    ASSERT_TRUE(d.isOk());
    ASSERT_FALSE(rec.seen.empty());
    ov_test::expectFailure(rec.seen.back(), "kelqOVStdTextDialog::init()", "kelq_ov_std_text_dialog.cpp",
                           "loadText() fails");
    EXPECT_NE(seenTexts(rec).find("ov_xml_std_text_read() fails"), std::string::npos) << seenTexts(rec);
    // The dialog ends with 0 before it is shown.
    EXPECT_EQ(ov_test::execUnshown(d), 0);
    // The spoilt file is not written over.
    EXPECT_EQ(read(file()), "<kaputt");
}

TEST_F(StdTextTest, FailedWriteKeepsTheFileAndTheCloseButtonStillCloses)
{
    makePeriod(true);
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVStdTextDialog d(&**w, fkn, 1, 3, 2015);
    const std::string before = read(file());
    {
        // IoFault makes every rename fail while it is in scope, so the save cannot put its new
        // file in place.
        ov_test::IoFault fault("rename");
        FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) { return save(f, "Neu"); });
        d.onNew();
    }
    EXPECT_EQ(read(file()), before);
    // The unsaved text stays in the list, in text order.
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"Abschluss", "Neu", "Storno"}));
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectTold(rec.seen[0],
                        std::string("Der neue Standard-Text wurde nicht gespeichert, weil ") + ov_test::kToldEio +
                            "; die gespeicherten Standard-Texte sind unverändert; Ihre Änderung steht weiter in der "
                            "Liste und wird beim Beenden noch einmal gespeichert.",
                        "syncXMLData() fails");

    // A save that fails on the window's close button is told, and the
    // window closes all the same: what it held is dropped, as said.
    rec.seen.clear();
    d.show();
    {
        ov_test::IoFault fault("rename");
        // Closing while the save fails is still allowed. The message says that the changes are
        // dropped.
        EXPECT_TRUE(d.close());
    }
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectTold(rec.seen[0],
                        std::string("Die Standard-Texte wurden nicht gespeichert, weil ") + ov_test::kToldEio +
                            "; die gespeicherten Standard-Texte sind unverändert; Ihre Änderungen seit dem letzten "
                            "Speichern sind verworfen.",
                        "kelqOVStdTextDialog::complete()");
    // The close button saves what the list shows.
    rec.seen.clear();
    d.show();
    // After the window is shown again, the close button saves without a fault, and no message
    // follows.
    EXPECT_TRUE(d.close());
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // "Neu" is now written, second in text order after "Abschluss".
    EXPECT_EQ(fileTexts()[1], "Korrekturen|Neu|");
}

TEST_F(StdTextTest, TheMainWindowOffersTheNewTextAfterTheDialog)
{
    makePeriod(true);
    writeFixture();
    ov_test::MasterdataForms forms;
    auto w = window();
    RecordDialogs rec;
    // The form saves "Kontoführung" into the journal shown first, Korrekturen.
    FormAnswers<kelqOVStdTextForm> form([](kelqOVStdTextForm &f) { return save(f, "Kontoführung"); });
    // The dialog that the main window opens adds a text and completes, and its result is passed
    // back.
    FormAnswers<kelqOVStdTextDialog> dialog([](kelqOVStdTextDialog &d) {
        d.onNew();
        d.complete();
        return d.result();
    });
    (*w)->item(kelqOVItem::StdTexte)->setEnabled(true);
    (*w)->item(kelqOVItem::StdTexte)->trigger();
    EXPECT_EQ(dialog.runs, 1);
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    auto has = [](const auto &list, const char *jid, const char *text) {
        for (const auto &x : list)
            if (x->JID == jid && x->TEXT == text)
                return true;
        return false;
    };
    ASSERT_NE((*w)->stdText(), nullptr);
    // After the dialog, the main window's standard texts and its usage list both hold the new text
    // under Korrekturen.
    EXPECT_TRUE(has((*w)->stdText()->TEXT_LIST, "Korrekturen", "Kontoführung"));
    ASSERT_NE((*w)->stdTextUsage(), nullptr);
    EXPECT_TRUE(has((*w)->stdTextUsage()->TV_LIST, "Korrekturen", "Kontoführung"));
}

} // namespace
