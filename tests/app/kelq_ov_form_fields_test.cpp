// Every field of every form of the companies, periods, settings and master
// data, found in the forms themselves: typed too long it keeps what was typed
// and is refused in words, never cut; reached by Return, by a full field's
// move or opened on, it takes what is typed over its text; and a typist
// reading from paper, a Return after every field, puts every value into the
// field it was typed for.
#include "app/kelq_ov_config.h"
#include "app/kelq_ov_famt.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_firma_change.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_info.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_change.h"
#include "app/kelq_ov_zr_edit.h"
#include "datafiles/ov_famt.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_std_text.h"
#include "datafiles/ov_steuer.h"
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"
#include "masterdata/kelq_ov_konten_dialog.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "masterdata/kelq_ov_kostenstellen.h"
#include "masterdata/kelq_ov_masterdata_testutil.h"
#include "masterdata/kelq_ov_std_text_dialog.h"
#include "masterdata/kelq_ov_steuer.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelq_test::PostedTypist;

// The company of the master-data tests with what every form reads: tax
// rates, cost centres, a chart, standard texts, the tax offices, the
// modules on; a main window that has run its start-up over it.
struct FormFields : ov_test::MasterdataFixture {
    std::unique_ptr<ov_test::Window> w;
    std::unique_ptr<ov_xml_famt> famt;
    std::unique_ptr<ov_xml_config> config = ov_xml_config_new();
    // The lists the forms of one row belong to; made when first asked for.
    std::unique_ptr<kelqOVKontenDialog> chart;
    std::unique_ptr<kelqOVKontenForm> account;
    std::unique_ptr<kelqOVKostenstellen> centres;
    std::unique_ptr<kelqOVSteuer> rates;
    std::unique_ptr<kelqOVStdTextDialog> texts;
    std::unique_ptr<kelqOVModule> modules;

    void SetUp() override
    {
        MasterdataFixture::SetUp();
        data.config([](ov_xml_config &c) {
            for (const char *id : {"1", "2", "3", "4"}) {
                auto m = ov_xml_modul_new();
                m->ID = id;
                c.MODULE.push_back(std::move(m));
            }
        });
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        p.texts = {{"01200", "Porto"}};
        p.kostenstellen = true;
        period(p);
        auto s = ov_xml_steuer_new();
        for (const auto &[date, kz, desc, proz] : {std::tuple{"01.01.2007", "1", "Umsatzsteuer", "19.00"},
                                                   std::tuple{"01.01.2007", "2", "Umsatzsteuer", "7.00"}}) {
            auto r = ov_xml_steuersatz_new();
            r->VALID_FROM = date;
            r->KZ = kz;
            r->DESC = desc;
            r->PROZ = proz;
            s->STEUER_LIST.push_back(std::move(r));
        }
        ASSERT_EQ(ov_xml_steuer_write(s.get(), tmp.file("etc/steuer.xml"), st.st), 0) << st.text();
        std::ofstream(tmp.file("etc/famt.xml"), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST>"
               "<F><NR>2115</NR><LAND>1</LAND><ADR><NAME>Kiel-Nord</NAME></ADR></F>"
               "<F><NR>1127</NR><LAND>11</LAND><ADR><NAME>Berlin Mitte</NAME></ADR></F>"
               "</F_LIST></KEL_XML2_MAIN>\n";
        // The chart templates the account form offers its defaults from.
        for (const char *t : {"Konten_KEL.xml", "Konten_GMBH.xml", "Konten_SK03.xml", "Konten_SK04.xml"})
            std::filesystem::copy_file(std::string(OV_SOURCE_DIR) + "/share/data/etc/" + t,
                                       tmp.file(std::string("etc/") + t),
                                       std::filesystem::copy_options::overwrite_existing);
        famt = ov_xml_famt_read(tmp.file("etc/famt.xml"), st.st);
        ASSERT_TRUE(famt) << st.text();
        auto m = ov_xml_modul_new();
        m->ID = "4";
        config->MODULE.push_back(std::move(m));
        w = window();
    }
    void TearDown() override
    {
        for (auto *list : std::initializer_list<QWidget *>{account.get(), chart.get(), centres.get(), rates.get(),
                                                           texts.get(), modules.get()})
            if (list)
                list->hide();
        account.reset();
        chart.reset();
        centres.reset();
        rates.reset();
        texts.reset();
        modules.reset();
        w.reset();
        MasterdataFixture::TearDown();
    }

    kelqOV &ov() { return **w; }
    kelqOVKontenDialog &chartList()
    {
        if (!chart)
            chart = std::make_unique<kelqOVKontenDialog>(&ov(), fkn, 1, 3, 2015, 0);
        return *chart;
    }
    kelqOVKontenForm &accountForm()
    {
        if (!account)
            account = std::make_unique<kelqOVKontenForm>(&ov(), &chartList(), 1, 0, 0);
        return *account;
    }
    kelqOVKostenstellen &centreList()
    {
        if (!centres)
            centres = std::make_unique<kelqOVKostenstellen>(&ov(), fkn);
        return *centres;
    }
    kelqOVSteuer &rateList()
    {
        if (!rates)
            rates = std::make_unique<kelqOVSteuer>(&ov());
        return *rates;
    }
    kelqOVStdTextDialog &textList()
    {
        if (!texts)
            texts = std::make_unique<kelqOVStdTextDialog>(&ov(), fkn, 1, 3, 2015);
        return *texts;
    }
    kelqOVModule &moduleList()
    {
        if (!modules)
            modules = std::make_unique<kelqOVModule>(&ov(), tmp.path(), config.get());
        return *modules;
    }

    // Every window of the companies, periods, settings and master data, as
    // the program opens it: each new and each changing form.
    struct Maker {
        const char *what;
        std::function<kelQDialog *()> make;
    };
    std::vector<Maker> makers()
    {
        return {
            {"Firma NEU", [this] { return new kelqOVFirma(&ov(), kelqOVFirma::NewFirma); }},
            {"Firma", [this] { return new kelqOVFirma(&ov(), kelqOVFirma::EditFirma); }},
            {"Buchungszeitraum ändern", [this] { return new kelqOVZREdit(&ov(), fkn, 2015, 1, 3); }},
            {"Buchungszeitraum neu", [this] { return new kelqOVZR(&ov(), fkn, 2015, 4, 6); }},
            {"Buchungszeitraum wechseln", [this] { return new kelqOVZRChange(&ov(), fkn); }},
            {"Firma wechseln", [this] { return new kelqOVFirmaChange(&ov()); }},
            {"FKN ändern", [this] { return new kelqOVFKNEdit(&ov(), fkn); }},
            {"Einstellungen", [this] { return new kelqOVConfig(&ov(), fkn); }},
            {"Kennwort", [this] { return new kelqOVPassword(&ov()); }},
            {"Kennwort ändern", [this] { return new kelqOVChangePswd(&ov()); }},
            {"Finanzämter", [this] { return new kelqOVFamt(&ov(), famt.get()); }},
            {"Finanzamt", [this] { return new kelqOVFamtInfo(&ov(), *famt->F_LIST.front()); }},
            {"Module", [this] { return new kelqOVModule(&ov(), tmp.path(), config.get()); }},
            {"Modul", [this] {
                 return new kelqOVModulEdit(&ov(), tmp.path(), moduleList().list()->topLevelItem(0));
             }},
            {"Notizen", [this] {
                 return new kelqOVNotes(&ov(), kelqOVNotesContext{tmp.path(), {fkn, 1, 3, 2015}, config.get()});
             }},
            {"Notiz", [this] { return new kelqOVNotesForm(&ov(), 1); }},
            {"Über", [this] { return new kelqOVInfo(&ov()); }},
            {"Konten", [this] { return new kelqOVKontenDialog(&ov(), fkn, 1, 3, 2015, 0); }},
            {"Konto Neu", [this] { return new kelqOVKontenForm(&ov(), &chartList(), 1, 0, 0); }},
            {"Konto Neu, Kunde", [this] { return new kelqOVKontenForm(&ov(), nullptr, 1, 40001, 0); }},
            {"Konto ändern", [this] {
                 chartList().list()->setCurrentItem(chartList().list()->topLevelItem(0));
                 return new kelqOVKontenForm(&ov(), &chartList(), 2, 0, 0);
             }},
            {"Adresse", [this] { return new kelqOVKontenAdresseForm(&ov(), &accountForm()); }},
            {"Aufteilung", [this] { return new kelqOVKontenAufteilungForm(&ov(), &accountForm(), 1); }},
            {"Kostenstellen", [this] { return new kelqOVKostenstellen(&ov(), fkn); }},
            {"Kostenstelle Neu", [this] { return new kelqOVKostenstellenForm(&ov(), &centreList(), 1); }},
            {"Kostenstelle ändern", [this] { return new kelqOVKostenstellenForm(&ov(), &centreList(), 2); }},
            {"Steuersätze", [this] { return new kelqOVSteuer(&ov()); }},
            {"Steuersatz Neu", [this] { return new kelqOVSteuerForm(&ov(), &rateList(), 1); }},
            {"Steuersatz ändern", [this] { return new kelqOVSteuerForm(&ov(), &rateList(), 2); }},
            {"Standard-Texte", [this] { return new kelqOVStdTextDialog(&ov(), fkn, 1, 3, 2015); }},
            {"Standard-Text Neu", [this] { return new kelqOVStdTextForm(&ov(), &textList(), 1); }},
            {"Standard-Text Ändern", [this] { return new kelqOVStdTextForm(&ov(), &textList(), 2); }},
        };
    }
};

// Every field a user can type into: the form's own line edits that show,
// take the focus and are not read-only.
std::vector<kelQLineEdit *> typable(QWidget &form)
{
    std::vector<kelQLineEdit *> out;
    for (kelQLineEdit *f : form.findChildren<kelQLineEdit *>())
        if (f->window() == &form && f->isVisible() && f->isEnabled() && !f->isReadOnly() &&
            f->focusPolicy() != Qt::NoFocus)
            out.push_back(f);
    return out;
}

std::string nameOf(const QWidget *w)
{
    if (!w)
        return "<none>";
    const QString n = w->objectName();
    return n.isEmpty() ? std::string(w->metaObject()->className()) : n.toStdString();
}

// A value of n characters the field takes as typed: digits for a number, a
// text of its character set, else words; a number field's value from the
// form's lookups where the form looks it up.
QString valueOf(const kelQLineEdit *f, int n, bool number)
{
    // The tax office the form looks up.
    if (f->objectName() == QLatin1String("FA_NR") && n >= 3 && n <= 4)
        return QStringLiteral("2115");
    QString out;
    if (number || f->fieldType() != KELQ_FT_TEXT || !f->inputMask().isEmpty()) {
        for (int i = 0; i < n; ++i)
            out += QChar('1' + (i + 2) % 9);
        return out;
    }
    // A word printed in groups (an e-mail address, an IBAN) has no blanks.
    const QString set = f->isOneWord() ? QStringLiteral("NordLaborGmbH&Co.KGZweigwerkSüd,Hafenstraße12")
                                       : QStringLiteral("Nord Labor GmbH & Co. KG Zweigwerk Süd, Hafenstraße 12 ");
    // A tax number's characters: digits, blanks and slashes, a slash first.
    const bool slashes = f->objectName() == QLatin1String("FA_STNR");
    for (int i = 0; out.size() < n; ++i)
        out += slashes ? QString(QStringLiteral("/1 2")[i % 4]) : set[i % set.size()];
    return out;
}

bool takesDigitsOnly(const kelQLineEdit *f)
{
    const int t = f->fieldType();
    return t == KELQ_FT_UINT || t == KELQ_FT_INT || t == KELQ_FT_UDEC || t == KELQ_FT_DEC || !f->inputMask().isEmpty();
}

void typeInto(const QString &text)
{
    for (QChar c : text) {
        QWidget *to = QApplication::focusWidget();
        if (!to)
            return;
        QTest::sendKeyEvent(QTest::Click, to, static_cast<Qt::Key>(PostedTypist::keyOf(c).first), QString(c),
                            c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
}

void returnKey()
{
    if (QWidget *to = QApplication::focusWidget())
        QTest::keyClick(to, Qt::Key_Return);
}

std::string tooLong(int n)
{
    return "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens " + std::to_string(n) +
           " Zeichen auf";
}

// The forms the test makes are every window the sources of the companies,
// periods, settings and master data build on the base dialog: a new one
// must join the makers to be walked.
TEST_F(FormFields, EveryFormOfTheSourcesIsWalked)
{
    ov_test::RecordDialogs boxes;
    std::set<std::string> declared;
    const QRegularExpression cls(QStringLiteral("class (\\w+) : public (kelQDialog|kelqOVChangeForm)\\b"));
    for (const char *dir : {"app", "masterdata"})
        for (const auto &e : std::filesystem::directory_iterator(std::string(OV_SOURCE_DIR) + "/" + dir)) {
            if (e.path().extension() != ".h")
                continue;
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            auto it = cls.globalMatch(QString::fromStdString(ss.str()));
            while (it.hasNext())
                declared.insert(it.next().captured(1).toStdString());
        }
    ASSERT_GT(declared.size(), 20u);
    std::set<std::string> made;
    for (const Maker &m : makers()) {
        std::unique_ptr<kelQDialog> form(m.make());
        for (const QMetaObject *mo = form->metaObject(); mo; mo = mo->superClass())
            made.insert(mo->className());
    }
    for (const std::string &c : declared)
        EXPECT_TRUE(made.count(c)) << c << " is built by the sources but not walked here";
    for (const auto &b : boxes.seen)
        ADD_FAILURE() << "a form failed to open: " << b.text;
}

// Typed too long, every field keeps what was typed and says so at its end:
// its Return and the form's OK refuse it with the sentence and the form
// stays open. A text typed from empty past its length stays in its field; a
// field full of a value taken back into (a click at its end), and typed
// on, too. A field with a mask has no room: the key is refused in words at
// once, the value kept.
TEST_F(FormFields, EachFieldTypedTooLongKeepsItAndIsRefusedInWords)
{
    ov_test::RecordDialogs quiet;
    int walked = 0;
    for (const Maker &m : makers()) {
        SCOPED_TRACE(m.what);
        std::unique_ptr<kelQDialog> form(m.make());
        ASSERT_TRUE(kelq_test::showActive(*form));
        for (kelQLineEdit *f : typable(*form)) {
            if (f->maxLen() <= 0)
                continue;
            SCOPED_TRACE(nameOf(f));
            ++walked;
            const QString before = f->text();
            const int n = f->maxLen();
            const bool masked = !f->inputMask().isEmpty();
            for (bool fromEmpty : {false, true}) {
                // A number or a word moves on when full: typed on from empty,
                // its tail goes to the next field by design.
                if (fromEmpty && (takesDigitsOnly(f) || masked || f->isOneWord()))
                    continue;
                SCOPED_TRACE(fromEmpty ? "typed from empty" : "typed on at its end");
                ov_test::RecordDialogs boxes;
                f->setFocus();
                QString full = valueOf(f, n, false);
                QString typed;
                if (fromEmpty) {
                    f->selectAll();
                    typed = valueOf(f, n + 3, false);
                    typeInto(typed);
                } else {
                    f->setText(full);
                    f->end(false);
                    typed = full + valueOf(f, 1, false);
                    typeInto(valueOf(f, 1, false));
                }
                if (masked) {
                    ASSERT_EQ(boxes.seen.size(), 1u);
                    EXPECT_EQ(boxes.seen[0].text.rfind(tooLong(n), 0), 0u) << boxes.seen[0].text;
                    EXPECT_EQ(f->text(), full);
                    continue;
                }
                // (A word printed in groups shows its blanks, holds none.)
                EXPECT_EQ(f->fieldVal(), typed) << "cut, or run into another field";
                EXPECT_EQ(QApplication::focusWidget(), f);
                EXPECT_TRUE(boxes.seen.empty()) << "a box while typing: " << boxes.seen[0].text;
                boxes.seen.clear();
                returnKey();
                ASSERT_EQ(boxes.seen.size(), 1u) << "the Return took a value too long";
                EXPECT_EQ(boxes.seen[0].text.rfind(tooLong(n), 0), 0u) << boxes.seen[0].text;
                EXPECT_EQ(f->fieldVal(), typed);
                EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(f));
                form->done(1);
                EXPECT_TRUE(form->isVisible()) << "the form ended with a value too long";
                ASSERT_EQ(boxes.seen.size(), 2u);
                EXPECT_EQ(boxes.seen[1].text.rfind(tooLong(n), 0), 0u) << boxes.seen[1].text;
            }
            f->setText(before);
        }
        form->hide();
    }
    EXPECT_GT(walked, 40);
}

// Reached by Return, by the move of a full number or opened on, a field has
// its text selected: what is typed replaces it. The Return typed right
// after a full number's move ends that number and moves nothing.
TEST_F(FormFields, EachFieldReachedByReturnByAFullFieldOrOpenedOnIsTypedOver)
{
    int byReturn = 0, byFull = 0, opened = 0;
    for (const Maker &m : makers()) {
        SCOPED_TRACE(m.what);
        ov_test::RecordDialogs boxes;
        std::unique_ptr<kelQDialog> form(m.make());
        ASSERT_TRUE(kelq_test::showActive(*form));
        const std::vector<kelQLineEdit *> fields = typable(*form);
        auto *first = qobject_cast<kelQLineEdit *>(QApplication::focusWidget());
        if (first && first->window() == form.get() && !first->text().isEmpty()) {
            ++opened;
            EXPECT_EQ(first->selectedText(), first->text()) << nameOf(first) << ": the field the form opens on";
        }
        // Every field holds a value of its own, short of its length.
        std::map<kelQLineEdit *, QString> values;
        for (kelQLineEdit *f : fields) {
            const int n = f->maxLen() > 0 ? std::max(1, f->maxLen() - 1) : 5;
            values[f] = valueOf(f, n, false);
            f->setText(values[f]);
        }
        auto typedOver = [&](kelQLineEdit *from, const char *how) {
            auto *to = qobject_cast<kelQLineEdit *>(QApplication::focusWidget());
            if (!to || to == from || !values.count(to))
                return false;
            SCOPED_TRACE(nameOf(from) + " to " + nameOf(to) + " by " + how);
            const QString v = valueOf(to, 1, false);
            typeInto(v);
            EXPECT_EQ(to->text(), v) << "appended to what it held";
            to->setText(values[to]);
            return true;
        };
        for (kelQLineEdit *f : fields) {
            f->setFocus();
            returnKey();
            byReturn += typedOver(f, "Return");
            // The form's own checks may speak (a password typed wrong); the
            // value typed over never is too long.
            for (const auto &b : boxes.seen)
                EXPECT_EQ(b.text.find("zu lang"), std::string::npos) << nameOf(f) << ": " << b.text;
            boxes.seen.clear();
        }
        for (kelQLineEdit *f : fields) {
            if (f->maxLen() <= 0)
                continue;
            f->setFocus();
            f->selectAll();
            const QString number = valueOf(f, f->maxLen(), true);
            typeInto(number);
            QWidget *to = QApplication::focusWidget();
            if (to == f || !values.count(qobject_cast<kelQLineEdit *>(to))) {
                f->setText(values[f]);
                continue;
            }
            SCOPED_TRACE(nameOf(f) + " full");
            returnKey();
            EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(to)) << "the Return after the move moved again";
            EXPECT_EQ(f->text(), number);
            byFull += typedOver(f, "a full field");
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
            boxes.seen.clear();
            f->setText(values[f]);
        }
        form->hide();
    }
    EXPECT_GT(byReturn, 40);
    EXPECT_GT(byFull, 8);
    EXPECT_GT(opened, 4);
}

// The fields of a form as a typist reads them from paper: a value for each
// (empty for some), in the order of the form's walk.
struct PaperValue {
    kelQLineEdit *field;
    QString value;
};

// Keys 60 to 250 ms apart and a pause of 0.3 to 2 s before each field, a
// Return after every field, full or not; the pace scaled by OV_BOX_PACE
// (0.25 here, 1 real time), the scripts counted by OV_BOX_SCRIPTS.
void typeFromPaper(PostedTypist &typist, const std::vector<PaperValue> &values, std::mt19937 &rng, double pace)
{
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const PaperValue &v : values) {
        typist.pause(int(pick(300, 2000) * pace));
        for (QChar c : v.value) {
            typist.pause(std::max(1, int(pick(60, 250) * pace)));
            typist.text(QString(c));
        }
        typist.pause(std::max(1, int(pick(60, 250) * pace)));
        typist.key(Qt::Key_Return);
    }
}

void settleTypist(const PostedTypist &typist)
{
    QElapsedTimer clock;
    clock.start();
    while (!typist.done() && clock.elapsed() < 120000)
        QTest::qWait(10);
    QTest::qWait(100);
}

// The company, the company edited and the period typed from paper, and the
// account's address: every value in the field it was typed for.
TEST_F(FormFields, ATypistFromPaperPutsEveryValueIntoItsField)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(1, 8701);
    double pace = 0.25;
    if (const char *p = std::getenv("OV_BOX_PACE"); p && std::atof(p) > 0)
        pace = std::atof(p);
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + pick(i == 0 ? 1 : 0, 9));
        return s;
    };
    auto any = [&](std::initializer_list<const char *> from) {
        return QString::fromUtf8(*(from.begin() + pick(0, int(from.size()) - 1)));
    };
    for (int n = 0; n < count; ++n) {
        for (const char *which : {"Firma NEU", "Firma", "Buchungszeitraum ändern", "Adresse"}) {
            SCOPED_TRACE(std::string(which) + ", script " + std::to_string(n) + " of seed " + std::to_string(seed));
            ov_test::RecordDialogs boxes;
            std::unique_ptr<kelQDialog> form;
            for (const Maker &m : makers())
                if (std::string(m.what) == which)
                    form.reset(m.make());
            ASSERT_TRUE(form);
            ASSERT_TRUE(kelq_test::showActive(*form));
            std::vector<PaperValue> values;
            const QString name = any({"Muster Bau GmbH", "Schmidt & Söhne KG", "Bäckerei Nord", "Weber Elektro"});
            const QString name2 = any({"", "Zweigstelle Nord", "", "Inh. P. Weber"});
            const QString street = any({"Hauptstraße 5", "Am Hafen 12a", "Lindenweg 3"});
            const QString town = any({"Berlin", "Hamburg", "Kiel", "Köln"});
            const QString tel = "0" + digits(3) + " " + digits(6);
            const QString fax = "0" + digits(3) + " " + digits(7);
            const QString email = any({"info@schmidt-kg.de", "post@muster-bau.de", "kontakt@weber.de"});
            if (auto *f = qobject_cast<kelqOVFirma *>(form.get())) {
                QString fkn = digits(6);
                if (f->fknField()->isReadOnly()) {
                    f->nameField()->setFocus();
                } else {
                    f->fknField()->setFocus();
                    values.push_back({f->fknField(), fkn});
                }
                values.insert(values.end(),
                              {{f->nameField(), name}, {f->name2Field(), name2}, {f->strField(), street},
                               {f->plzField(), digits(5)}, {f->ortField(), town}, {f->telField(), tel},
                               {f->faxField(), fax}, {f->emailField(), email}, {f->faNrField(), any({"2115", "1127"})},
                               {f->stnrField(), digits(2) + "/" + digits(3) + "/" + digits(5)}});
            } else if (auto *z = qobject_cast<kelqOVZREdit *>(form.get())) {
                const char *pairs[][2] = {{"01", "03"}, {"04", "06"}, {"07", "09"}, {"10", "12"}, {"01", "12"}};
                const auto &pr = pairs[pick(0, 4)];
                z->vonField()->setFocus();
                values = {{z->vonField(), pr[0]}, {z->bisField(), pr[1]}, {z->jahrField(), QString::number(pick(2010, 2015))}};
            } else if (auto *a = qobject_cast<kelqOVKontenAdresseForm *>(form.get())) {
                using F = kelqOVKontenAdresseForm;
                a->field(F::Name)->setFocus();
                values = {{a->field(F::Name), name},   {a->field(F::Name2), name2}, {a->field(F::Str), street},
                          {a->field(F::Plz), digits(5)}, {a->field(F::Ort), town},  {a->field(F::Tel), tel},
                          {a->field(F::Fax), fax},     {a->field(F::Email), email},
                          {a->field(F::Bic), "COBADEFF" + any({"XXX", "120", "", "333"})},
                          {a->field(F::Iban), "DE" + digits(20)}};
            }
            PostedTypist typist(0);
            typeFromPaper(typist, values, rng, pace);
            typist.start();
            settleTypist(typist);
            int wrong = 0;
            for (const PaperValue &v : values) {
                if (v.field->fieldVal() != v.value)
                    ++wrong;
                EXPECT_EQ(v.field->fieldVal().toStdString(), v.value.toStdString()) << nameOf(v.field);
            }
            EXPECT_EQ(wrong, 0) << "values in another field than the one they were typed for";
            for (const auto &b : boxes.seen)
                ADD_FAILURE() << "a box: " << b.text;
            form->hide();
        }
    }
}

// Seen: Bearbeiten › Standard-Texte › Neu, 143 characters typed into a text
// of 128: the box said the input was not taken, yet the field kept the first
// 128, cut inside a word, and text.xml stored them. Now nothing is stored
// and the field holds what was typed, refused in words.
TEST_F(FormFields, AStandardTextTypedTooLongIsNotStoredCut)
{
    const QString text = QStringLiteral(
        "Wartungsvertrag Wärmepumpe Kundendienst Müllheim, Abrechnung Quartal drei, Material und Anfahrt, "
        "siehe Auftrag 4711 vom Labor Nord Labor GmbH 1");
    ASSERT_EQ(text.size(), 143);
    textList();
    std::string typedIn;
    int boxesWhileTyping = 0;
    ov_test::FormAnswers<kelqOVStdTextForm> answer([&](kelqOVStdTextForm &f) {
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        ov_test::RecordDialogs boxes;
        f.textField()->setFocus();
        typeInto(text);
        boxesWhileTyping = int(boxes.seen.size());
        typedIn = f.textField()->fieldVal().toStdString();
        f.saveButton()->click();
        // Refused, the user gives up.
        const int r = f.isVisible() ? 0 : f.result();
        f.hide();
        return r;
    });
    QMetaObject::invokeMethod(&textList(), "onNew");
    EXPECT_EQ(answer.runs, 1);
    EXPECT_EQ(typedIn, text.toStdString()) << "the field cut what was typed";
    EXPECT_EQ(boxesWhileTyping, 0);
    auto stored = ov_xml_std_text_read(periodDir() + "/text.xml", key(), st.st);
    ASSERT_TRUE(stored) << st.text();
    for (const auto &t : stored->TEXT_LIST)
        EXPECT_EQ(text.toStdString().rfind(*t->TEXT, 0) == 0 && t->TEXT->size() > 5, false)
            << "stored cut: " << *t->TEXT;
}

// Seen in the company edit form: the second name line reached by Return took
// what was typed behind its text, and "Hamburg" typed after the postcode
// landed in Telefon.
TEST_F(FormFields, TheCompanyEditedByReturnsKeepsEachValueInItsField)
{
    ov_test::RecordDialogs boxes;
    kelqOVFirma form(&ov(), kelqOVFirma::EditFirma);
    ASSERT_TRUE(kelq_test::showActive(form));
    ASSERT_EQ(QApplication::focusWidget(), form.nameField());
    PostedTypist typist(5);
    typist.key(Qt::Key_Return);
    typist.text(QStringLiteral("Filiale Nord"));
    typist.key(Qt::Key_Return);
    typist.key(Qt::Key_Return);
    typist.text(QStringLiteral("20095"));
    typist.key(Qt::Key_Return);
    typist.text(QStringLiteral("Hamburg"));
    typist.key(Qt::Key_Return);
    typist.start();
    settleTypist(typist);
    EXPECT_EQ(form.name2Field()->fieldVal(), "Filiale Nord");
    EXPECT_EQ(form.plzField()->fieldVal(), "20095");
    EXPECT_EQ(form.ortField()->fieldVal(), "Hamburg");
    EXPECT_EQ(QApplication::focusWidget(), form.telField());
    for (const auto &b : boxes.seen)
        ADD_FAILURE() << "a box: " << b.text;
}

} // namespace
