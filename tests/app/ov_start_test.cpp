// Start steps that need the application object: the font taken from the
// settings file.
#include "app/ov.h"

#include "datafiles/ov_config.h"
#include "support/estack.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"

#include <QFont>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Keeps the application's fonts for the scope.
// The application's fonts and the substitutes of the forms' family, as the
// tests after this one expect them.
class FontScope {
public:
    // Captures the application's font, its normal font and the substitute families of "MS Sans
    // Serif" before a case changes them, so that the destructor can put all three back.
    FontScope()
        : font_(kelqApp->font()), normal_(kelqApp->normalFont()),
          substitutes_(QFont::substitutes(QStringLiteral("MS Sans Serif")))
    {
    }
    ~FontScope()
    {
        kelqApp->setFont(font_);
        kelqApp->setNormalFont(normal_);
        // insertSubstitutions adds to the families already listed, so the list is emptied first;
        // without that, a family added during a case, such as "DejaVu Sans", would stay behind for
        // later tests.
        QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), substitutes_);
    }

private:
    QFont font_, normal_;
    QStringList substitutes_;
};

} // namespace

TEST(StartFont, SettingsFileGivesFamilyAndSize)
{
    // An unset content means no settings file. An empty string means a record written by
    // ov_xml_config_write, with fontSize as its FONT_SIZE. Any other text is written to the file
    // as it is. A pointSize of -1 means the default QFont size is expected.
    struct Case {
        const char *name;
        std::optional<std::string> content; // config.xml written when set
        std::optional<std::string> fontSize; // FONT_SIZE of a written record
        bool changed;
        int pointSize;
    } cases[] = {
        {"no settings file", std::nullopt, std::nullopt, false, 0},
        {"no FONT_SIZE", "", std::nullopt, false, 0},
        {"damaged file", "<not xml", std::nullopt, false, 0},
        {"size 12", "", "12", true, 12},
        {"size 0", "", "0", true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FontScope keep;
        // A 7-point DejaVu Sans with a bold normal font differs from what a change sets (MS Sans
        // Serif at normal weight), so the unchanged cases can tell that nothing was applied.
        kelqApp->setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        kelqApp->setNormalFont(QFont(QStringLiteral("DejaVu Sans"), 7, QFont::Bold));
        ov_test::TempDir dir;
        std::filesystem::create_directories(dir.file("etc"));
        if (c.content && c.content->empty()) {
            auto rec = ov_xml_config_new();
            rec->TRANSART = "E-Mail";
            rec->FONT_SIZE = c.fontSize;
            ov_test::Stack st;
            ASSERT_EQ(ov_xml_config_write(rec.get(), dir.file("etc/config.xml"), st.st), 0) << st.text();
        } else if (c.content) {
            dir.write("etc/config.xml", *c.content);
        }
        // Given the directory whose etc/config.xml was written above.
        ov_applyConfigFont(dir.path());
        if (!c.changed) {
            EXPECT_EQ(kelqApp->font().family().toStdString(), "DejaVu Sans");
            EXPECT_EQ(kelqApp->font().pointSize(), 7);
            EXPECT_EQ(kelqApp->normalFont().weight(), QFont::Bold);
            continue;
        }
        EXPECT_EQ(kelqApp->font().family().toStdString(), "MS Sans Serif");
        EXPECT_EQ(kelqApp->normalFont().family().toStdString(), "MS Sans Serif");
        EXPECT_EQ(kelqApp->normalFont().weight(), QFont::Normal);
        // For "size 0" the family still changes, but the size becomes the QFont default rather
        // than 0 or the 7 set above.
        if (c.pointSize > 0) {
            EXPECT_EQ(kelqApp->font().pointSize(), c.pointSize);
            EXPECT_EQ(kelqApp->normalFont().pointSize(), c.pointSize);
        } else {
            EXPECT_EQ(kelqApp->font().pointSize(), QFont().pointSize());
        }
        // Shown in the family the application had chosen.
        EXPECT_TRUE(QFont::substitutes(QStringLiteral("MS Sans Serif")).contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    }
}
