// The pixmap search path (the name, LWB_ROOT_NT's tree, the configuration
// root), the message icons' fall-back to it and the application pixmap.
// Each place holds an image of its own size, so the size tells where it came from.
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_pixmap.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <string>

namespace {

// An XPM file of w x h red pixels.
std::string xpm(int w, int h)
{
    // The header line gives width, height, one colour and one character per pixel.
    std::string s = "/* XPM */\nstatic const char *p[] = {\n\"" + std::to_string(w) + " " + std::to_string(h)
                    + " 1 1\",\n\". c #FF0000\",\n";
    for (int i = 0; i < h; ++i)
        s += "\"" + std::string(static_cast<size_t>(w), '.') + "\"" + (i + 1 < h ? ",\n" : "};\n");
    return s;
}

class Pixmaps : public ::testing::Test {
protected:
    // tmp is declared first, so it exists when config is built; the configuration root then lies
    // under tmp/cfg, and LWB_ROOT_NT is unset unless a test sets it.
    Pixmaps() : config(tmp.file("cfg")), env("XDG_CONFIG_HOME", config), lwbEnv("LWB_ROOT_NT", nullptr) {}

    // Puts an image of the given width into one of the places.
    void put(const std::string &place, const std::string &name, int width)
    {
        // One pixel high; the width alone tells which place an image came from.
        tmp.write(place + "/" + name, xpm(width, 1));
    }
    static constexpr const char *kLwb = "lwb/src/qt/pixmaps";
    static constexpr const char *kRoot = "cfg/kelqt/pixmaps";

    ov_test::TempDir tmp;
    std::string config;
    ov_test::ScopedEnv env;
    ov_test::ScopedEnv lwbEnv;
};

TEST_F(Pixmaps, SearchTakesTheNameThenLwbRootThenTheConfigRoot)
{
    struct Case {
        const char *what;
        bool inLwb;
        bool inRoot;
        bool lwbSet;
        int width; // 0: not found
    } cases[] = {
        {"both places", true, true, true, 2},
        {"root only", false, true, true, 3},
        {"lwb unset", true, true, false, 3},
        {"nowhere", false, false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both trees are removed so files from an earlier case cannot be found.
        std::filesystem::remove_all(tmp.file("lwb"));
        std::filesystem::remove_all(tmp.file("cfg"));
        if (c.inLwb)
            put(kLwb, "p.xpm", 2);
        if (c.inRoot)
            put(kRoot, "p.xpm", 3);
        // nullptr unsets the variable for this case only; the earlier value comes back when lwb
        // goes out of scope.
        ov_test::ScopedEnv lwb("LWB_ROOT_NT", c.lwbSet ? tmp.file("lwb").c_str() : nullptr);

        kelQPixmap p;
        EXPECT_EQ(p.load("p.xpm"), c.width != 0);
        EXPECT_EQ(p.width(), c.width);
        if (c.width == 0) {
            // With no file anywhere, the path reported is the configuration root's.
            EXPECT_EQ(kelq_pixmapPath("p.xpm"), tmp.file(kRoot) + "/p.xpm");
        }
    }
}

TEST_F(Pixmaps, AnExistingNameIsLoadedAsItIs)
{
    put(kLwb, "p.xpm", 2);
    put(kRoot, "p.xpm", 3);
    put("own", "p.xpm", 4);
    ov_test::ScopedEnv lwb("LWB_ROOT_NT", tmp.file("lwb"));
    kelQPixmap p;
    // A name that exists as given is loaded as it is, even though both search places hold the same
    // name.
    EXPECT_TRUE(p.load(tmp.file("own/p.xpm").c_str()));
    EXPECT_EQ(p.width(), 4);

    tmp.write("own/broken.xpm", "not an image");
    // A file that is not an image fails and leaves the pixmap null.
    EXPECT_FALSE(p.load(tmp.file("own/broken.xpm").c_str()));
    EXPECT_TRUE(p.isNull());
    EXPECT_FALSE(p.load(nullptr));
}

TEST_F(Pixmaps, MessageIconFallsBackToItsFileOnlyWhenTheDataGivesNoImage)
{
    static const char *const bad[] = {"not an xpm"};
    static const char *const good[] = {"1 1 1 1", ". c #000000", "."};
    put(kRoot, "kelq_warn.xpm", 5);

    EXPECT_EQ(kelq_iconPixmap(good, "kelq_warn.xpm").width(), 1);
    // Only when the data gives no image is the named file looked up, here found in the
    // configuration root with width 5.
    EXPECT_EQ(kelq_iconPixmap(bad, "kelq_warn.xpm").width(), 5);
    // With no such file or no name, the result is a null pixmap.
    EXPECT_TRUE(kelq_iconPixmap(bad, "kelq_info.xpm").isNull());
    EXPECT_TRUE(kelq_iconPixmap(bad, nullptr).isNull());
}

TEST_F(Pixmaps, ApplicationPixmapBecomesTheIconOfLaterDialogs)
{
    put(kRoot, "app.xpm", 6);
    ASSERT_TRUE(kelqApp->loadPixmap("app.xpm"));
    ASSERT_NE(kelqApp->pixmap(), nullptr);
    EXPECT_EQ(kelqApp->pixmap()->width(), 6);
    {
        kelQDialog d;
        // A dialog made while the application pixmap is set gets it as its window icon.
        EXPECT_FALSE(d.windowIcon().isNull());
    }

    EXPECT_FALSE(kelqApp->loadPixmap("missing.xpm"));
    // A failed load clears the earlier pixmap, so a dialog made afterwards has no icon.
    EXPECT_EQ(kelqApp->pixmap(), nullptr);
    kelQDialog plain;
    EXPECT_TRUE(plain.windowIcon().isNull());
}

} // namespace
