// The start-up's clean-up after an update, over real trees: it removes what
// an install's record names and nothing that merely looks like it.
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_testutil.h"
#include "exchange/ov_update_cleanup.h"
#include "support/estack.h"
#include "support/tree_snapshot.h"
#include "base/kel_update_record.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ov_test::UpdateSite;
using ov_test::writeAll;

// Names like every kind of leftover, in folders no install writes to (and
// one beside an installed file), and links to a folder outside the homes.
TEST(UpdateCleanup, DecoysSurviveAnUpdateAndTheStartsCleanUp)
{
    UpdateSite s;
    const std::string outside = s.tmp.path() + "/outside";
    const std::vector<std::string> decoys = {
        s.dat + "/mydocs/.new-projekt/plan.txt",
        s.dat + "/mydocs/.Kasse.csv.tmpAB12cd",
        s.dat + "/mydocs/Notizen.dl",
        s.dat + "/mydocs/Kasse.dlbk",
        s.dat + "/mydocs/Bilder.dlgz/a.png",
        s.dat + "/backup/.notiz.txt.tmpAbc123",
        s.dat + "/etc/Konten_SK03.xml.dlbk",
        s.dat + "/etc/eigene.xml.dl",
        s.prog + "/share/notes.dl",
        s.prog + "/bin/werkzeug.dlbk",
        outside + "/fremd.dl",
        outside + "/fremd.dlbk",
    };
    for (const std::string &d : decoys)
        writeAll(d, "the user's");
    fs::create_directory_symlink(outside, s.dat + "/mydocs/link.dl");
    fs::create_directory_symlink(outside, s.prog + "/draussen");
    writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart"),
                       s.publish("data/doc/neu/Hilfe.pdf", "%PDF help")});
    kelqOVUpdate d(true);
    s.params(d);
    UpdateSite::check(d);
    UpdateSite::install(d);
    ASSERT_EQ(d.resultLabel()->text().toStdString(), "Die Aktualisierung wurde erfolgreich durchgeführt.")
        << kel_err_format(d.errorStack(), "\n").value_or("");
    // The chart's own backup took the next free name.
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml.2.dlbk"), "old chart");

    ov_test::Stack st;
    EXPECT_EQ(ov_updateCleanupHomes(true, s.prog, s.dat, st.st), 0) << st.text();
    for (const std::string &d : decoys)
        EXPECT_EQ(ov_test::slurp(d), "the user's") << d;
    EXPECT_TRUE(fs::is_symlink(s.dat + "/mydocs/link.dl"));
    EXPECT_TRUE(fs::is_symlink(s.prog + "/draussen"));
    // What the install made and recorded went; what it installed stays.
    for (const char *gone : {"/etc/Konten_SK03.xml.2.dlbk", "/etc/Konten_SK03.xml.dlgz", "/etc/Konten_SK03.xml.dl",
                             "/doc/neu/Hilfe.pdf.dl", "/.ov_update.record"})
        EXPECT_FALSE(fs::exists(s.dat + gone)) << gone;
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
    EXPECT_EQ(ov_test::slurp(s.dat + "/doc/neu/Hilfe.pdf"), "%PDF help");
}

// Without a record there is nothing to prove: the clean-up touches nothing
// in either home, whatever the names.
TEST(UpdateCleanup, WithoutARecordNothingIsTouched)
{
    ov_test::TempDir t;
    for (const char *f : {"prog/a.dl", "prog/b.DLBK", "prog/c.dlgz/inner", "prog/bin/ovanta2.dlbk",
                          "dat/etc/Konten_SK03.xml.dlbk", "dat/spool/001234/a.dl", "dat/x.dl"})
        t.write(f, "x");
    const auto before = ov_test::tree_snapshot(t.path());
    for (bool documents : {true, false}) {
        ov_test::Stack st;
        EXPECT_EQ(ov_updateCleanupHomes(documents, t.file("prog"), t.file("dat"), st.st), 0) << st.text();
        EXPECT_EQ(ov_test::tree_snapshot(t.path()), before);
    }
}

} // namespace
