// The chart-of-accounts windows in the geometry walk: the chart dialog, the
// account form in its modes, the split line form and the address form, at
// every font size the settings offer, with long texts in them.
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"

#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_widget_util.h"
#include "masterdata/kelq_ov_konto_values.h"

#include "kelq_ov_konten_testutil.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using kelq_test::expectFitsAtEverySize;

// An account form built on a screen of the given room; the room is the
// test screen's again before the walk measures the form on the screen it
// was built for.
kelqOVKontenForm *kontenFormOn(const QRect &room, const std::function<kelqOVKontenForm *()> &make)
{
    kelq_setAvailableScreenForTests(room);
    kelqOVKontenForm *f = make();
    kelq_setAvailableScreenForTests(QRect());
    return f;
}

// Whether w is shown whole: inside each of its ancestors up to its window
// (not scrolled out of sight, not cut by an edge).
bool kontenShownWhole(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(r))
            return false;
        if (p->isWindow())
            break;
    }
    return true;
}

// The widgets Tab walks through from first, by object name (class name
// where it has none), once round; "(out of sight)" behind one that is not
// shown whole when it has the focus.
std::vector<std::string> kontenTabOrder(QWidget *first)
{
    std::vector<std::string> out;
    first->setFocus();
    QApplication::processEvents();
    for (int i = 0; i < 40; ++i) {
        QWidget *at = QApplication::focusWidget();
        if (!at || (i > 0 && at == first))
            break;
        out.push_back(at->objectName().isEmpty() ? at->metaObject()->className() : at->objectName().toStdString());
        if (!kontenShownWhole(at))
            out.back() += " (out of sight)";
        QTest::keyClick(at, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return out;
}

struct KontenWalk : ov_test::KontenFixture {
    void SetUp() override
    {
        module1 = true;
        chart = ov_test::standardChart();
        chart[1].auft = " 001/060 012/040";
        chart[1].attr = "67";
        chart[1].desc = "Erlöse 19% USt aus Lieferungen und Leistungen im Inland";
        build();
        writeKostenstellen({{"001", "Verwaltung und allgemeine Kosten der Geschäftsführung"}, {"012", "Vertrieb"}});
    }

    // The chart dialog with the account current.
    kelqOVKontenDialog *chartOn(const char *konto, const char *typ)
    {
        kelqOVKontenDialog *d = keptDialog();
        d->standardFilter()->setChecked(false);
        for (int i = 0; i < d->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = d->list()->topLevelItem(i);
            if (r->text(0) == QLatin1String(konto) && r->text(2) == QLatin1String(typ))
                d->list()->setCurrentItem(r);
        }
        return d;
    }
};

TEST_F(KontenWalk, ChartDialogAndAccountForms)
{
    expectFitsAtEverySize("chart of accounts", [&] { return dialog().release(); });
    kelqOVKontenDialog *sach = chartOn("8400", "Sachkonto");
    kelqOVKontenDialog *lief = chartOn("0001", "Lieferant");
    // On the smallest screen the forms are for.
    const QRect screen(QPoint(0, 0), kelq_test::kFitScreen);
    auto on = [&](kelqOVKontenDialog *owner, int mode, int preset) {
        return [&, owner, mode, preset]() -> QWidget * {
            return kontenFormOn(screen, [&] { return new kelqOVKontenForm(&window(), owner, mode, preset, 0); });
        };
    };
    expectFitsAtEverySize("account form, new", on(sach, 1, 0));
    expectFitsAtEverySize("account form, changed", on(sach, 2, 0));
    expectFitsAtEverySize("account form, supplier", on(lief, 2, 0));
    expectFitsAtEverySize("account form, journal", on(nullptr, 1, 40001));
}

// The account form on screens of 1280x800 and larger at every size: its
// buttons on the screen, its fields in the order Tab and Return walk them,
// each field in sight when it has the focus; where the whole form fits the
// screen, it shows every field at once.
TEST_F(KontenWalk, AccountFormKeepsItsButtonsOnTheScreenAndEveryFieldInReach)
{
    kelqOVKontenDialog *sach = chartOn("8400", "Sachkonto");
    const std::vector<std::string> tabs = {"typ",    "vz",        "konto",         "desc",           "spalte",
                                           "bilanz", "auflisten", "ab",            "sign",           "steuer",
                                           "ust_zeile", "eigenschaften", "kelQPushButton", "save"};
    for (const QRect &room : {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 1024)}) {
        for (int points : kelq_test::kFitFontSizes) {
            const std::string where = std::to_string(room.height()) + " high, " + std::to_string(points) + " pt";
            SCOPED_TRACE(where);
            kelq_test::FontSize size(points);
            std::unique_ptr<kelqOVKontenForm> f(
                kontenFormOn(room, [&] { return new kelqOVKontenForm(&window(), sach, 1, 0, 0); }));
            ASSERT_TRUE(kelq_test::showActive(*f));
            kelq_test::settle();
            const int frame = kelq_test::kFitWindowFrame.top() + kelq_test::kFitWindowFrame.bottom();
            EXPECT_LE(f->height() + frame, room.height());
            for (QWidget *b : std::initializer_list<QWidget *>{f->saveButton(), f->splitNewButton()})
                EXPECT_TRUE(kontenShownWhole(b)) << b->objectName().toStdString();
            // Every field at once where the form fits.
            const bool scrolls = f->fieldArea()->verticalScrollBar()->maximum() > 0;
            if (room.height() > 1000 || points <= 10) {
                EXPECT_FALSE(scrolls);
                for (QWidget *w : f->focusChain())
                    EXPECT_TRUE(kontenShownWhole(w)) << w->objectName().toStdString();
            }
            EXPECT_EQ(kontenTabOrder(f->typeBox()), tabs);
            // Return from the type to "Speichern": each field in sight.
            f->typeBox()->setFocus();
            QApplication::processEvents();
            for (size_t i = 0; i < f->focusChain().size(); ++i) {
                QWidget *at = QApplication::focusWidget();
                ASSERT_TRUE(at);
                EXPECT_TRUE(kontenShownWhole(at)) << at->objectName().toStdString();
                if (at == f->saveButton())
                    break;
                f->onReturnPressed();
                QApplication::processEvents();
            }
            EXPECT_EQ(QApplication::focusWidget(), f->saveButton());
        }
    }
}

TEST_F(KontenWalk, SplitLineAndAddressForms)
{
    kelqOVKontenDialog *sach = chartOn("8400", "Sachkonto");
    auto owner = std::make_unique<kelqOVKontenForm>(&window(), sach, 2, 0, 0);
    expectFitsAtEverySize("split line, new",
                          [&] { return new kelqOVKontenAufteilungForm(&window(), owner.get(), 1); });
    expectFitsAtEverySize("split line, changed",
                          [&] { return new kelqOVKontenAufteilungForm(&window(), owner.get(), 2); });
    expectFitsAtEverySize("address", [&] {
        auto *a = new kelqOVKontenAdresseForm(&window(), nullptr);
        auto adr = kel_xml2_cel_adr_new();
        adr->ANREDE = "Frau";
        adr->NAME = "Bäckerei Müller & Söhne Kommanditgesellschaft";
        adr->STR = "Lübecker Tordamm 1";
        adr->PLZ = "20099";
        adr->ORT = "Hamburg-Barmbek-Uhlenhorst";
        a->fill(adr.get(), "HSHNDEHHXXX", "DE12200500001234567890");
        return a;
    });
}

// Anfangsbestand takes every amount the journal books, typed key by key at
// 8, 10 and 12 points: every digit in sight while typed, after the field is
// left and when the stored value is shown again; what is typed past what it
// can hold stays in the field whole (Speichern refuses it) and never goes on
// into the next field; the form gives back the amount it showed.
TEST_F(KontenWalk, OpeningBalanceTakesAndShowsEveryDigit)
{
    struct Case {
        const char *keys;
        const char *shown;   // while typed
        const char *left;    // after leaving
        const char *given;   // read back from the form
        int beeps;
    } const cases[] = {
        {"99999999999,99", "99999999999.99", "99999999999.99", "99999999999.99", 0},
        {"1234567890123", "1234567890123", "1234567890123", "1234567890123.00", 0},
        {"88888888888,889", "88888888888.889", "88888888888.889", "88888888888.89", 0},
    };
    kelqOVKontenDialog *sach = chartOn("1200", "Sachkonto");
    for (int points : {8, 10, 12}) {
        kelq_test::FontSize size(points);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(points) + " pt, " + c.keys);
            auto f = std::make_unique<kelqOVKontenForm>(&window(), sach, 2, 0, 0);
            f->show();
            kelq_test::settle();
            kelQLineEdit *ab = f->abField();
            ab->setFocus();
            ASSERT_TRUE(ab->hasFocus());
            ab->clear();
            const QString signBefore = f->signBox()->currentText();
            const int beeps = kelq_beepCount();
            for (const std::string &fault : kelq_test::typeShowingWhole(*ab, QString::fromLatin1(c.keys)))
                ADD_FAILURE() << fault;
            EXPECT_EQ(ab->text().toStdString(), c.shown);
            EXPECT_EQ(kelq_beepCount() - beeps, c.beeps);
            EXPECT_EQ(f->signBox()->currentText(), signBefore) << "keys went on into the next field";
            f->signBox()->setFocus();
            kelq_test::settle();
            EXPECT_EQ(ab->text().toStdString(), c.left);
            if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*ab))
                ADD_FAILURE() << "left: " << *cut;
            EXPECT_EQ(kelq_ovAbText(f->values().ab), c.given) << "given back";
        }
    }

    // Stored, shown again whole.
    chart[2].ab = "99999999999.99";
    build();
    kelqOVKontenDialog *again = chartOn("1200", "Sachkonto");
    for (int points : {8, 10, 12}) {
        SCOPED_TRACE(std::to_string(points) + " pt, shown again");
        kelq_test::FontSize size(points);
        auto f = std::make_unique<kelqOVKontenForm>(&window(), again, 2, 0, 0);
        f->show();
        kelq_test::settle();
        EXPECT_EQ(f->abField()->text(), "99999999999.99");
        for (int at : {0, 14}) {
            f->abField()->setCursorPosition(at);
            if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*f->abField()))
                ADD_FAILURE() << *cut;
        }
    }
}

} // namespace
