// The geometry check itself: it passes a window whose texts just fit and
// fails, naming the widget and its text, as soon as one text is one
// character too long, two siblings overlap or a widget sticks out.
// Also the fit rule's promise: placed widgets grow to their text.
#include "support/kelq_geometry_walk.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_group_box.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_widget_util.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {

using kelq_test::geometryFaults;

std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &l : v)
        s += l + "\n";
    return s;
}

// A form of one widget of each kind the check reads, each exactly as large
// as its text needs.
struct TightForm {
    std::unique_ptr<kelQDialog> d = std::make_unique<kelQDialog>(nullptr, "tight", false);
    kelQLabel *label = new kelQLabel("Übertragungsserver (URL):", d.get(), "label");
    kelQPushButton *button = new kelQPushButton("Übernehmen", d.get(), "button");
    kelQCheckBox *check = new kelQCheckBox("Proxy für Internetverbindung", d.get(), "check");
    kelQListView *list = new kelQListView(d.get(), "list");

    TightForm()
    {
        label->setGeometry(10, 10, label->sizeHint().width(), label->sizeHint().height());
        // The button's room for text is its width less the frame.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        button->setGeometry(10, 40, kelq_textWidth(button, button->text()) + 2 * frame, kelq_fitNeed(button).height());
        check->setGeometry(10, 80, check->sizeHint().width(), check->sizeHint().height());
        list->addColumn("Zeitraum");
        list->addColumn("Text");
        list->header()->setSortIndicatorShown(false);
        list->setGeometry(10, 110, 300, 120);
        const int margin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list->header());
        list->setColumnWidth(0, kelq_textWidth(list->header(), "Zeitraum") + 2 * margin);
        d->resize(400, 260);
        d->show();
        kelq_test::settle();
    }
};

TEST(GeometryWalk, PassesTextsThatJustFit)
{
    TightForm f;
    EXPECT_EQ(joined(geometryFaults(*f.d)), "");
}

TEST(GeometryWalk, FailsATextOneCharacterLongerThanItsRoom)
{
    struct Case {
        const char *what;
        std::function<void(TightForm &)> lengthen;
        const char *expected; // part of the fault line
    } cases[] = {
        {"label", [](TightForm &f) { f.label->setText(f.label->text() + "X"); },
         "kelQLabel#label \"Übertragungsserver (URL):X\": wider than its room"},
        {"button", [](TightForm &f) { f.button->setText(f.button->text() + "n"); },
         "kelQPushButton#button \"Übernehmenn\": wider than its room"},
        {"check box", [](TightForm &f) { f.check->setText(f.check->text() + "g"); },
         "kelQCheckBox#check \"Proxy für Internetverbindungg\": wider than its room"},
        {"column header",
         [](TightForm &f) { f.list->headerItem()->setText(0, QStringLiteral("Zeitraum der Abrechnung")); },
         "\"Zeitraum der Abrechnung\": column header wider than its room"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TightForm f;
        c.lengthen(f);
        kelq_test::settle();
        const std::string faults = joined(geometryFaults(*f.d));
        EXPECT_NE(faults.find(c.expected), std::string::npos) << faults;
        EXPECT_NE(faults.find("kelQDialog#tight > "), std::string::npos) << faults;
    }
}

TEST(GeometryWalk, FailsOverlapsAndWidgetsOutsideTheirParent)
{
    TightForm f;
    f.check->move(f.label->x() + 5, f.label->y() + 2);
    f.button->move(f.d->width() - 10, 40);
    kelq_test::settle();
    const std::string faults = joined(geometryFaults(*f.d));
    EXPECT_NE(faults.find("kelQLabel#label \"Übertragungsserver (URL):\": overlaps kelQCheckBox#check"),
              std::string::npos)
        << faults;
    EXPECT_NE(faults.find("kelQPushButton#button \"Übernehmen\": lies outside kelQDialog#tight"), std::string::npos)
        << faults;
}

TEST(GeometryWalk, IgnoresAnOverlayMarkedOnPurpose)
{
    TightForm f;
    f.check->move(f.label->x() + 5, f.label->y() + 2);
    kelq_fitSetOverlay(f.check, f.label);
    kelq_test::settle();
    EXPECT_EQ(joined(geometryFaults(*f.d)), "");
}

// A window with the window manager's frame around it must fit a 1280x800
// screen; one pixel more either way puts its edge off the screen.
TEST(GeometryWalk, FailsAWindowLargerThanTheScreen)
{
    const QSize most = kelq_test::kFitScreen.shrunkBy(kelq_test::kFitWindowFrame);
    EXPECT_EQ(most, QSize(1272, 760));
    struct Case {
        QSize size;
        bool fits;
    } const cases[] = {
        {QSize(400, 260), true},
        {most, true},
        {most + QSize(1, 0), false},
        {most + QSize(0, 1), false},
        {QSize(500, 900), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        kelQDialog d(nullptr, "large", false);
        d.setWindowTitle(QStringLiteral("Konto Neu"));
        d.resize(c.size);
        d.show();
        kelq_test::settle();
        ASSERT_EQ(d.size(), c.size);
        const std::string faults = joined(geometryFaults(d));
        if (c.fits)
            EXPECT_EQ(faults, "");
        else
            EXPECT_NE(faults.find("kelQDialog#large \"Konto Neu\": window of " + std::to_string(c.size.width()) +
                                  "x" + std::to_string(c.size.height())),
                      std::string::npos)
                << faults;
    }
}

// A window that a test gave a room of its own is measured against that room
// with the frame really drawn around it.
TEST(GeometryWalk, MeasuresAWindowAgainstTheRoomATestGaveIt)
{
    const QRect room(0, 0, 1600, 1000);
    kelq_setAvailableScreenForTests(room);
    for (const QSize more : {QSize(0, 0), QSize(1, 0), QSize(0, 1)}) {
        kelQDialog d(nullptr, "roomy", false);
        d.show();
        kelq_test::settle();
        const QSize frame = d.frameGeometry().size() - d.size();
        d.resize(room.size() - frame + more);
        kelq_test::settle();
        const std::string faults = joined(geometryFaults(d));
        EXPECT_EQ(faults.find("larger than the screen's 1600x1000") != std::string::npos, !more.isNull())
            << more.width() << "x" << more.height() << "\n"
            << faults;
    }
    kelq_setAvailableScreenForTests(QRect());
}

TEST(GeometryWalk, FailsAComboEntryWiderThanTheBox)
{
    kelQDialog d(nullptr, "combo", false);
    auto *box = new kelQComboBox(false, &d, "box");
    box->insertItem("8", 0, 0);
    box->insertItem("Direktübertragung", 0, 0);
    box->setGeometry(10, 10, 60, box->sizeHint().height());
    d.resize(200, 60);
    d.show();
    kelq_test::settle();
    const std::string faults = joined(geometryFaults(d));
    EXPECT_NE(faults.find("kelQComboBox#box \"Direktübertragung\": entry wider than its room"), std::string::npos)
        << faults;
    EXPECT_EQ(faults.find("\"8\": entry"), std::string::npos) << faults;
}

// A row that draws its text in a font of its own, whatever the list's.
struct FixedFontRow : kelQListViewItem {
    FixedFontRow(kelQListView *view, const char *text) : kelQListViewItem(view, text) {}
    void paintCell(QPainter *p, QStyleOptionViewItem &option, const QModelIndex &index,
                   const kelqCellPainter &) const override
    {
        p->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        p->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, text(index.column()));
    }
};

TEST(GeometryWalk, FailsListRowsDrawnSmallerThanTheListsFont)
{
    kelq_test::FontSize size(12);
    kelQDialog d(nullptr, "rows", false);
    auto *list = new kelQOVListView(&d, "list");
    list->addColumn("Konto", 120);
    new FixedFontRow(list, "Fest");
    auto *heading = new kelQOVListViewItem(list, "Kunden");
    heading->heading = true;
    new kelQOVListViewItem(list, "1000");
    list->setGeometry(10, 10, 200, 150);
    d.resize(220, 170);
    d.show();
    kelq_test::settle();
    const std::string faults = joined(geometryFaults(d));
    EXPECT_NE(faults.find("kelQOVListView#list \"Fest\": cell text smaller than its list's font 8 < 12 pt"),
              std::string::npos)
        << faults;
    EXPECT_EQ(faults.find("Kunden"), std::string::npos) << "a heading grows with the font\n" << faults;
    EXPECT_EQ(faults.find("1000"), std::string::npos) << faults;
}

// A path wider than its field: only its start tells where it goes, so a
// field showing the end (where setText leaves the cursor) is a fault, one
// showing the start is not; a text that fits and a password are never.
TEST(GeometryWalk, FailsALineEditShowingTheEndOfALongText)
{
    const QString path = QStringLiteral("/home/buchhaltung/ovanta2/tmp/Vorläufige Auswertung 004711 2015.ov2");
    struct Case {
        const char *what;
        QString text;
        bool fromStart;
        QLineEdit::EchoMode echo;
        bool fault;
    } cases[] = {
        {"end of a long path", path, false, QLineEdit::Normal, true},
        {"start of a long path", path, true, QLineEdit::Normal, false},
        {"a short path, cursor at its end", QStringLiteral("/tmp/a"), false, QLineEdit::Normal, false},
        {"a long password", path, false, QLineEdit::Password, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kelQDialog d(nullptr, "edit", false);
        auto *edit = new QLineEdit(&d);
        edit->setObjectName(QStringLiteral("datei"));
        edit->setEchoMode(c.echo);
        edit->setGeometry(10, 10, 150, edit->sizeHint().height());
        d.resize(170, 50);
        d.show();
        kelq_test::settle();
        edit->setText(c.text);
        if (c.fromStart)
            edit->setCursorPosition(0);
        kelq_test::settle();
        const std::string faults = joined(geometryFaults(d));
        EXPECT_EQ(faults.find("QLineEdit#datei \"" + c.text.toStdString() +
                              "\": shows the end of a text wider than its room") != std::string::npos,
                  c.fault)
            << faults;
    }
}

// A field as wide as kelq_fitLineEditWidth gives shows its widest figure
// whole at every size, right- or left-aligned, while typed and after; a
// field of a counted pixel width does not, and the walk's check says so.
TEST(FitRule, AFieldAsWideAsItsWidestFigureShowsEveryDigit)
{
    for (int points : kelq_test::kFitFontSizes) {
        kelq_test::FontSize size(points);
        for (const char *mask : {"0000000000000", "00000000000.00", "0"}) {
            for (Qt::Alignment align : {Qt::AlignRight, Qt::AlignLeft}) {
                SCOPED_TRACE(std::to_string(points) + " pt, " + mask + (align == Qt::AlignRight ? ", right" : ""));
                kelQDialog d(nullptr, "amount", false);
                auto *edit = new kelQLineEdit(&d, "betrag", KELQ_FT_TEXT);
                auto *next = new kelQLineEdit(&d, "weiter", KELQ_FT_TEXT);
                edit->setAlignment(align | Qt::AlignVCenter);
                const QString widest = kelq_fitWidestFigures(edit, mask);
                edit->setGeometry(10, 10, kelq_fitLineEditWidth(edit, widest), edit->sizeHint().height());
                next->setGeometry(10, 50, 100, edit->height());
                d.resize(edit->width() + 20, 90);
                d.show();
                kelq_test::settle();
                edit->setFocus();
                for (const std::string &f : kelq_test::typeShowingWhole(*edit, widest))
                    ADD_FAILURE() << f;
                next->setFocus();
                EXPECT_EQ(kelq_test::textCutInEdit(*edit).value_or("whole"), "whole");
                edit->setCursorPosition(0);
                EXPECT_EQ(kelq_test::textCutInEdit(*edit).value_or("whole"), "whole");

                // The width the journal counted for its ten digits.
                if (std::string_view(mask).size() > 10) {
                    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 10);
                    edit->setFocus();
                    edit->end(false);
                    EXPECT_TRUE(kelq_test::textCutInEdit(*edit).has_value());
                }
            }
        }
    }
}

// The rule every form uses: at each size the settings offer, a placed label
// and button of a designed size hold their text and a group box holds its
// placed children.
TEST(FitRule, PlacedWidgetsHoldTheirTextAtEverySize)
{
    kelq_test::expectFitsAtEverySize("fit sample", [] {
        auto *d = new kelQDialog(nullptr, "sample", false);
        auto *g = new kelQGroupBox(d, "group");
        g->setTitle(QStringLiteral(" Datenaustausch "));
        kelq_place(g, 10, 10, 300, 80);
        kelq_place(new kelQLabel("Übertragungsserver (URL):", g, "url"), 10, 20, 150, 22);
        kelq_place(new kelQPushButton("Übernehmen", g, "take"), 170, 20, 80, 22);
        kelq_place(new kelQCheckBox("beim Programmstart automatisch auf Aktualisierungen prüfen", g, "auto"), 10,
                   50, 280, 20);
        kelq_fitDialog(g, 300, 80);
        kelq_fitDialog(d, 320, 100);
        return d;
    });
}

TEST(FitRule, ScalesDesignedPixelsByTheFont)
{
    QFont small(QStringLiteral("MS Sans Serif"), 8);
    QFont large(QStringLiteral("MS Sans Serif"), 12);
    EXPECT_GE(kelq_fitScaleX(small), 1.0);
    EXPECT_GT(kelq_fitScaleX(large), kelq_fitScaleX(small));
    EXPECT_GT(kelq_fitScaleY(large), kelq_fitScaleY(small));
    kelQDialog d(nullptr, "scale", false);
    d.setFont(large);
    const QRect r = kelq_fitRect(&d, QRect(10, 20, 100, 40));
    EXPECT_EQ(r.x(), kelq_fitX(&d, 10));
    EXPECT_EQ(r.y(), kelq_fitY(&d, 20));
    EXPECT_EQ(r.x() + r.width(), kelq_fitX(&d, 110));
    EXPECT_EQ(r.y() + r.height(), kelq_fitY(&d, 60));
    // Widgets designed edge to edge stay so at every size.
    for (int points : kelq_test::kFitFontSizes) {
        SCOPED_TRACE(points);
        d.setFont(QFont(QStringLiteral("MS Sans Serif"), points));
        for (int top = 16; top < 200; top += 20)
            EXPECT_EQ(kelq_fitRect(&d, QRect(13, top, 400, 20)).bottom() + 1,
                      kelq_fitRect(&d, QRect(13, top + 20, 400, 20)).top());
    }
    d.setFont(large);
    EXPECT_GT(kelq_fitX(&d, 100), 100);
}

} // namespace
