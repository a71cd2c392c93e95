// The geometry walk over the pack import, backup and restore forms, each
// with its usual content (a pack shown, companies with long names, an
// archive's rows with a company already present), at every font size the
// settings offer.
#include "import/kelq_ov_backup.h"
#include "import/kelq_ov_import_dialog.h"
#include "import/kelq_ov_restore.h"
#include "import/ov_backup.h"

#include "base/kel_time.h"
#include "ov_import_testutil.h"
#include "support/kelq_geometry_walk.h"
#include "support/temp_dir.h"
#include "ui/kelq_lined.h"

#include <gtest/gtest.h>

namespace {

using kelq_test::expectFitsAtEverySize;

TEST(ImportFormsWalk, EveryFormFits)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("data")};
    ov_test::FakeNeighbours fakes;
    ov_test::RecordDialogs boxes;
    ov_test::copySkeleton(data);
    ov_test::twoCompanies(data);
    const std::string key = data.company(5011, "Bäckerei Müller & Söhne Kommanditgesellschaft am Marktplatz");
    data.period(5011, ov_test::testPeriod(2015, 1, 12));
    data.user();
    ov_test::writePack(*ov_test::importPack(5011, 1, 3, 2015, "Bäckerei Müller & Söhne Kommanditgesellschaft"),
                       tmp.file("p.ov2"), key);
    kel_el_estack *st = kel_err_new();
    ASSERT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711, 5011}, tmp.file("b.ov2"),
                              ov_backup_key("xj"), 7, st),
              0);
    kel_err_free(st);

    ov_test::Window w(data.root());
    ov_test::openLikeStartup(*w);
    const std::string pack = tmp.file("p.ov2");
    expectFitsAtEverySize("pack import", [&] { return new kelqOVImportDialog(&*w, pack.c_str()); });
    expectFitsAtEverySize("backup", [&] { return new kelqOVBackup(&*w); });

    // The restore lists the archive's companies against a keyring that
    // holds only 4711; each archive opened gets a second of its own.
    ov_test::writeKeyring(data.keyringPath(), data.keyringKey(), {{"004711", "Muster GmbH", ""}});
    static kel_time_t now = 1466006400;
    kel_time_set_clock([] { return now++; });
    expectFitsAtEverySize("restore", [&] {
        auto *f = new kelqOVRestore(&*w);
        f->fileField()->setText(QString::fromStdString(tmp.file("b.ov2")));
        return f;
    });
    kel_time_set_clock(nullptr);
    EXPECT_EQ(boxes.seen.size(), 0u) << ov_test::shown(boxes);
}

} // namespace
