// A pack written by the evaluation run, given OV_IMPORT as the data centre
// does, taken in by another data directory: its bookings arrive unchanged,
// in pack order, with sums and totals made from them.
#include "import/kelq_ov_daten_import.h"

#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_menu_state.h"
#include "app/kelq_ov_neighbours.h"
#include "exchange/ov_exchange_register.h"
#include "import/kelq_ov_import_dialog.h"
#include "ov_import_testutil.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

using ov_test::RecordDialogs;
using ov_test::shown;
using ov_test::Window;


// Fixture with two data directories under one temporary folder: A sends the pack and B takes it
// in. key is the string that sender.company returns, and it is used both to read and to write the
// pack.
struct RunPackImport : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder sender{tmp.file("A")};
    ov_test::DataDirBuilder receiver{tmp.file("B")};
    ov_test::FakeNeighbours fakes;
    ov_test::Stack st;
    std::string key;

    void SetUp() override
    {
        ov_exchangeRegister();
        ov_test::copySkeleton(sender);
        key = sender.company(4711, "Muster GmbH");
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        p.kostenstellen = true;
        // Three bookings of 0.004 each add up to 0.012, so the test below can check that the total
        // comes out as 0.01.
        p.bookings = std::vector<ov_test::TestBooking>(3);
        for (auto &b : *p.bookings)
            b.betrag = "0.004";
        sender.period(4711, p);
        sender.user("xj", "004711", "20150103");
        ov_test::ownCompany(receiver);
    }
    // Messages left on the application's error stack are cleared so that they do not appear in the
    // next test's failure text.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // The run's pack of A's period, then OV_IMPORT added under the same key.
    std::string runPack()
    {
        const std::string file = tmp.file("run.ov2");
        {
            // A's window lives only inside this block, so it is gone before the pack file is read
            // back and rewritten.
            Window a(sender.root());
            ov_test::openLikeStartup(*a);
            EXPECT_EQ(kelq_ovNeighbours().onRunOut(*a, file, "buero@example.de", nullptr, "E-Mail"), 0)
                << kel_err_format(kelqApp->errorStack(), "\n").value_or("");
        }
        auto pack = ov_xml_pack_read(file, key.c_str(), st.st);
        EXPECT_TRUE(pack) << st.text();
        // On a failed read the path is still returned; the failure is already reported, and the
        // caller's own read fails on its ASSERT instead of going on with a null pack.
        if (!pack)
            return file;
        // The run's pack is changed only in this flag, then written back to the same file under
        // the same key.
        pack->INFO->OV_IMPORT = "1";
        EXPECT_EQ(ov_xml_pack_write(pack.get(), file, key.c_str(), st.st), 0) << st.text();
        return file;
    }
};

TEST_F(RunPackImport, BookingsArriveFieldForFieldWithSumsRoundedPerJournal)
{
    const std::string file = runPack();
    // The pack is read again to get the bookings that B's period must match field for field.
    auto pack = ov_xml_pack_read(file, key.c_str(), st.st);
    ASSERT_TRUE(pack) << st.text();
    ASSERT_EQ(pack->BUCHUNGEN_LIST.size(), 3u);

    Window b(receiver.root());
    ov_test::openLikeStartup(*b);
    RecordDialogs rec;
    {
        // Before the key is typed the company number is empty; the key alone fills in 004711 and
        // the period 01-03/2015 from the pack and enables the import button.
        auto d = std::make_unique<kelqOVImportDialog>(&*b, file.c_str());
        EXPECT_EQ(d->fknField()->fieldVal(), "");
        d->keyField()->setText(QString::fromStdString(key));
        EXPECT_EQ(d->fknField()->fieldVal(), "004711");
        EXPECT_EQ(d->zrField()->fieldVal(), "01-03/2015");
        EXPECT_TRUE(d->importButton()->isEnabled());
    }
    // The window's command with the same pack: the key is remembered now.
    const kelqModalHook old = kelq_setModalHook([&](kelQDialog &dlg) -> std::optional<int> {
        auto *d = qobject_cast<kelqOVImportDialog *>(&dlg);
        // The hook answers only the import dialog; any other dialog gets nullopt.
        if (!d)
            return std::nullopt;
        // The file chooser answers with the pack's path, and the earlier hook is put back right
        // after openFile.
        kelqOpenFileNameFn before = kelq_setOpenFileNameHook(
            [&](QWidget *, const QString &, const QString &) { return QString::fromStdString(file); });
        d->openFile();
        kelq_setOpenFileNameHook(std::move(before));
        d->checkValues();
        return d->result();
    });
    EXPECT_EQ(kelq_ovDatenImportI(*b, nullptr), 0) << kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    kelq_setModalHook(old);
    // An empty record means the import showed no message dialog at all.
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);

    auto got = ov_xml_buchungen_read(receiver.periodDir(4711, 2015, 1, 3) + "/buchungen.xml", key.c_str(), st.st);
    ASSERT_TRUE(got) << st.text();
    ASSERT_EQ(got->BUCHUNGEN_LIST.size(), pack->BUCHUNGEN_LIST.size());
    // Bookings are compared in pack order; on a mismatch the index shows which booking differs.
    for (size_t i = 0; i < got->BUCHUNGEN_LIST.size(); ++i)
        EXPECT_EQ(ov_test::record_diff(got->BUCHUNGEN_LIST[i].get(), pack->BUCHUNGEN_LIST[i].get(), ov_xml_buchung_desc),
                  "")
            << i;
    ASSERT_EQ(got->SUMMEN_LIST.size(), 1u);
    EXPECT_EQ(got->SUMMEN_LIST[0]->KONTO, "Umbuchungen");
    // The run hands the partner journal's bookings over reversed: Haben.
    const bool haben = pack->BUCHUNGEN_LIST[0]->SH == "H";
    EXPECT_EQ(haben ? got->SUMMEN_LIST[0]->HABEN : got->SUMMEN_LIST[0]->SOLL, "0.00");
    EXPECT_EQ(haben ? got->HABEN_TOTAL : got->SOLL_TOTAL, "0.01");
    EXPECT_EQ(haben ? got->SOLL_TOTAL : got->HABEN_TOTAL, "0.00");
    EXPECT_FALSE(got->JID);
    EXPECT_TRUE(got->EINSTELLUNGEN_LIST.empty());

    // The imported period is current; an imported period takes no
    // further imports from the assistant.
    EXPECT_EQ(b->state().fkn(), 4711);
    EXPECT_EQ(b->state().zrBis(), 3);
    EXPECT_FALSE(b->item(kelqOVItem::ImportAssistent)->isEnabled());
}

} // namespace
