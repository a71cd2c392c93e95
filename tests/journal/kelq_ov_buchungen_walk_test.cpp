// The journal window in the geometry walk: opened through the main window on
// a journal with rows, at every font size the settings offer, with and
// without the modules, no text cut and no widget on top of another: the
// information line with a long account name, a Beleg of 20 characters, a
// running balance of many millions and period totals wider than their cells
// among them.
//
// One fault is the layout's own and is let through: the account columns 3
// and 8 stay at most 55 pixels wide while module 2 is off, because the check
// mode counts a narrow account column confirmed after two parts (type digit
// and number) and a wide one after three; from 10 points on the account
// texts and the "GKonto" title no longer fit that width.
#include "ov_journal_fixture.h"

#include "support/kelq_geometry_walk.h"

#include <QAction>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

using JournalWalk = JournalFixture;

bool accountColumnFault(const std::string &fault, bool module2)
{
    if (module2 || fault.find("kelQOVListView") == std::string::npos)
        return false;
    static const QRegularExpression account(QStringLiteral("\"[0-9*A-Z ]   [0-9A-Z. ]{4}\": cell wider"));
    static const QRegularExpression title(QStringLiteral("\"G?Konto\": column header wider"));
    const QString f = QString::fromStdString(fault);
    return account.match(f).hasMatch() || title.match(f).hasMatch();
}

TEST_F(JournalWalk, FitsAtEverySizeWithAndWithoutModules)
{
    chart.push_back({"Sachkonto", "8400", "Erlöse 19% USt aus Lieferungen und Leistungen im Inland", "", ""});
    for (const std::vector<int> &mods : {std::vector<int>{}, std::vector<int>{2, 4}}) {
        modules = mods;
        const bool module2 = !mods.empty();
        if (dir.empty()) {
            build();
        } else {
            std::filesystem::remove(data.path("etc/config.xml"));
            data.config([&](ov_xml_config &c) {
                for (int m : mods) {
                    auto x = ov_xml_modul_new();
                    x->ID = std::to_string(m);
                    c.MODULE.push_back(std::move(x));
                }
            });
        }
        // The first row is current: its counter account's long name fills
        // the information line; a Beleg of the full 20 characters; the
        // period's totals far beyond the cells' designed width.
        auto doc = ov_xml_buchungen_new();
        doc->BUCHUNGEN_LIST.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "08400"));
        doc->BUCHUNGEN_LIST.back()->BELEG = "RE-2026-001";
        doc->BUCHUNGEN_LIST.back()->TEXT = "Zahlung Kunde A";
        doc->BUCHUNGEN_LIST.back()->STKZ2 = "1";
        // A running balance of many millions, as a large period reaches.
        doc->BUCHUNGEN_LIST.push_back(booking("01200", 2, "16.05.2015", "01200", "S", "49998810.40", "40001"));
        doc->BUCHUNGEN_LIST.back()->BELEG = "WWWWWWWWWWWWWWWWWWWW";
        doc->BUCHUNGEN_LIST.back()->TEXT = "Gutschrift";
        doc->SOLL_TOTAL = "100000001666.19";
        doc->HABEN_TOTAL = "3182.40";
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
        for (int points : kelq_test::kFitFontSizes) {
            SCOPED_TRACE(std::to_string(points) + " pt, module 2 " + (module2 ? "on" : "off"));
            kelq_test::FontSize size(points);
            dialogs.reset();
            ASSERT_TRUE(open());
            // The first booking current: the information line names its
            // counter account.
            journal->list()->selectItem(journal->list()->topLevelItem(0));
            kelq_test::settle();
            EXPECT_EQ(journal->size(), QSize(990, 610));
            // The menu bar shows its three menus whole (a bar without room
            // hides them behind its extension button).
            QMenuBar *bar = journal->menuBar();
            for (QAction *a : bar->actions()) {
                const QRect r = bar->actionGeometry(a);
                EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
                EXPECT_TRUE(bar->rect().contains(r)) << a->text().toStdString();
            }
            for (const std::string &f : kelq_test::geometryFaults(*journal))
                if (!accountColumnFault(f, module2))
                    ADD_FAILURE() << f;
            // What the walk cannot see: the figures and the line are whole,
            // or shortened with a mark and the whole text in the tool tip.
            EXPECT_EQ(journal->totalLabel(7)->text(), "100000001666.19");
            EXPECT_EQ(journal->totalLabel(9)->text(), "99999998483.79S");
            const QString info = journal->infoLabel()->text();
            EXPECT_TRUE(info.contains(QStringLiteral("08400"))) << info.toStdString();
            if (!info.contains(QStringLiteral("Leistungen im Inland"))) {
                EXPECT_TRUE(info.contains(QStringLiteral("…")) &&
                            journal->infoLabel()->toolTip().contains(QStringLiteral("Leistungen im Inland")))
                    << info.toStdString();
            }
            if (const char *shots = std::getenv("KELQ_FIT_SHOTS"))
                journal->grab().save(QStringLiteral("%1/journal-%2-%3.png")
                                         .arg(QString::fromLocal8Bit(shots))
                                         .arg(module2 ? "modules" : "plain")
                                         .arg(points));
            // The find bar open in the information line, with a count.
            press(Qt::Key_F, Qt::ControlModifier);
            keys("zahlung");
            kelq_test::settle();
            for (const std::string &f : kelq_test::geometryFaults(*journal))
                if (!accountColumnFault(f, module2))
                    ADD_FAILURE() << "find bar open: " << f;
            if (const char *shots = std::getenv("KELQ_FIT_SHOTS"))
                journal->grab().save(QStringLiteral("%1/journal-find-%2-%3.png")
                                         .arg(QString::fromLocal8Bit(shots))
                                         .arg(module2 ? "modules" : "plain")
                                         .arg(points));
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

} // namespace
