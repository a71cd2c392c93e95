// The about box: what it shows, that Escape leaves it open, and how the
// "&Info" item runs it.
#include "app/kelq_ov_info.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "base/kel_system.h"
#include "kelq_ov_fakes.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

#include <QAction>
#include <QDate>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ov_test::Window;

// Converts each label and value to std::string, keeping the order of rows(), so EXPECT_EQ can
// compare against a literal vector and print both sides when they differ.
std::vector<std::pair<std::string, std::string>> rowsOf(const kelqOVInfo &info)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[label, value] : info.rows())
        out.emplace_back(label.toStdString(), value.toStdString());
    return out;
}

} // namespace

TEST(AboutBox, ShowsVersionBuildSystemAndDirectories)
{
    // The data directory holds a space on purpose: the expected "Datenverzeichnis:" row must show
    // it unchanged.
    Window w("/srv/ov data");
    kelqOVInfo info(w.ov.data());
    ASSERT_TRUE(info.isOk());
    EXPECT_EQ(info.windowTitle().toStdString(), "k.e.l. Ovanta - Info");
    EXPECT_EQ(info.parentWidget(), w.ov.data());
    // Programmstand is the build id, then "/Qt-", then the Qt version reported by qVersion() at
    // run time.
    const std::string build = std::string(kel_buildId()) + "/Qt-" + qVersion();
    EXPECT_EQ(rowsOf(info), (std::vector<std::pair<std::string, std::string>>{
                                {"Version:", "2.0.88"},
                                {"Benutzer:", ""},
                                {"Programmstand:", build},
                                {"Betriebssystem:", kel_os_name()},
                                {"Programmverzeichnis:", "/opt/ovanta2"},
                                {"Datenverzeichnis:", "/srv/ov data"},
                            }));
    // The table is found by its object name "info". Its plain text must contain the same build
    // string as the row.
    auto *table = info.findChild<kelQTextBrowser *>(QStringLiteral("info"));
    ASSERT_NE(table, nullptr);
    // The designed sizes, scaled to the font.
    EXPECT_EQ(table->size(), kelq_fitRect(&info, QRect(0, 0, 460, 150)).size());
    EXPECT_TRUE(table->isReadOnly());
    EXPECT_NE(table->toPlainText().toStdString().find(build), std::string::npos);
    auto *heading = info.findChild<kelQLabel *>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->size(), kelq_fitRect(&info, QRect(0, 0, 460, 180)).size());
    EXPECT_EQ(info.closeButton()->size(), kelq_fitRect(&info, QRect(0, 0, 80, 25)).size());
    EXPECT_EQ(info.closeButton()->text().toStdString(), "Schließen");
}

TEST(AboutBox, UserNameIsShownAsTextNotAsMarkup)
{
    ov_test::TempDir dir;
    ov_test::DataDirBuilder data(dir.path());
    data.user();
    Window w(dir.path());
    // Reads user "xj" from the data directory built above. Only then can NAME be overwritten with
    // markup.
    ASSERT_EQ(w->state().readUser("xj"), 0);
    w->user()->NAME = "<b>Anna & Co</b>";
    kelqOVInfo info(w.ov.data());
    EXPECT_EQ(info.rows()[1].second.toStdString(), "<b>Anna & Co</b>");
    auto *table = info.findChild<kelQTextBrowser *>(QStringLiteral("info"));
    ASSERT_NE(table, nullptr);
    // The tags only survive in toPlainText() if the name was escaped. Had it been taken as HTML,
    // the tags would vanish and only "Anna & Co" would remain.
    EXPECT_NE(table->toPlainText().toStdString().find("<b>Anna & Co</b>"), std::string::npos);
}

TEST(AboutBox, HeadingEndsItsYearRangeWithTheCurrentYear)
{
    Window w;
    kelqOVInfo info(w.ov.data());
    const std::string year = std::to_string(QDate::currentDate().year());
    // Searching for "-<year></h3>" checks that the range's last year comes directly before the
    // closing h3 tag.
    EXPECT_NE(info.heading().toStdString().find("-" + year + "</h3>"), std::string::npos) << info.heading().toStdString();
    EXPECT_NE(info.heading().toStdString().find("k.e.l. Rechenzentrum GmbH"), std::string::npos);
}

TEST(AboutBox, EscapeLeavesItOpenAndSchliessenCloses)
{
    Window w;
    kelqOVInfo info(w.ov.data());
    bool stillOpen = false;
    // Runs inside exec(). Escape is pressed first and the box's visibility is recorded. Only then
    // is Schließen clicked, which must end exec() with 1.
    kelq_test::onNextModal([&](QDialog &d) {
        kelq_test::pressKey(Qt::Key_Escape);
        stillOpen = d.isVisible();
        kelq_test::clickButton(d, QStringLiteral("Schließen"));
    });
    EXPECT_EQ(info.exec(), 1);
    EXPECT_TRUE(stillOpen);
}

TEST(AboutBox, InfoItemRunsTheBoxAndDeletesIt)
{
    Window w;
    int shown = 0;
    // Answers every modal dialog with 1 at once, without a loop. Only runs of kelqOVInfo are
    // counted.
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        if (qobject_cast<kelqOVInfo *>(&d))
            ++shown;
        return 1;
    });
    w->item(kelqOVItem::Info)->trigger();
    EXPECT_EQ(shown, 1);
    // No kelqOVInfo child is left under the window once trigger() returns, so the item deletes the
    // box after its run.
    EXPECT_TRUE(w->findChildren<kelqOVInfo *>().isEmpty());
}
