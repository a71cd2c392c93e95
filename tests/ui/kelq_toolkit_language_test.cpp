// The toolkit's own dialogs speak German: its translation is installed by the
// application object whatever language the environment names.
#include "support/kelq_gui_harness.h"
#include "ui/kelq_file_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ToolkitLanguage, StandardTextsAreGerman)
{
    // The test programs run with whatever LANG the caller has (none in CI).
    SCOPED_TRACE(std::string("LANG=") + (std::getenv("LANG") ? std::getenv("LANG") : "(unset)"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), "Speichern");
}

TEST(ToolkitLanguage, TheSaveFileDialogOffersAbbrechen)
{
    QStringList texts;
    kelq_test::onNextModal([&](QDialog &d) {
        for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
            texts << b->text();
        d.reject();
    });
    const QString chosen = kelq_getSaveFileName(nullptr, QStringLiteral("fehler.txt"), QStringLiteral("*.txt"));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Abbrechen"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(QLatin1Char('|')).toStdString();
}

} // namespace
