// A plain bookings file of this version read back as the bookings the
// import takes: full copies in file order, marked imported and confirmed,
// and none of those the file marks deleted.
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_preview.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportOV2, CopiesEveryFieldOfWhatIsNotDeleted)
{
    auto doc = ov_xml_buchungen_new();
    doc->SOLL_TOTAL = "99.00";
    for (int i = 0; i < 3; ++i) {
        auto b = ov_xml_buchung_new();
        b->JID = i ? "Kunden" : "01200";
        b->SEQ = "x/00000007";
        b->BID = i ? "{b}" : "{a}";
        b->GID = "{g}";
        b->SID = "{s}";
        b->DATUM = "07.03.2015";
        b->BETRAG = "1.00";
        b->SH = "H";
        b->TEXT = "M\xC3\xBC" "ller";
        if (i == 1) {
            b->DEL = "1";
            b->SH = "S";
            b->BETRAG = "50.00";
        }
        b->PRF = "2";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    ov_test::TempDir dir;
    ov_test::Stack s;
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("b.xml"), nullptr, s.st), 0) << s.text();
    auto read = ov_xml_buchungen_read(dir.file("b.xml"), nullptr, s.st);
    ASSERT_NE(read, nullptr) << s.text();
    const auto copies = ov_import_ov2_bookings(*read);
    ASSERT_EQ(copies.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ov_xml_buchung want = *doc->BUCHUNGEN_LIST[i == 0 ? 0 : 2];
        want.IMP = "1";
        want.PRF = "1";
        const ov_xml_buchung &got = *copies[i];
        EXPECT_EQ(got.JID, want.JID);
        EXPECT_EQ(got.SEQ, want.SEQ);
        EXPECT_EQ(got.BID, want.BID);
        EXPECT_EQ(got.GID, want.GID);
        EXPECT_EQ(got.SID, want.SID);
        EXPECT_EQ(got.DATUM, want.DATUM);
        EXPECT_EQ(got.BETRAG, want.BETRAG);
        EXPECT_EQ(got.TEXT, want.TEXT);
        EXPECT_EQ(got.DEL, want.DEL);
        EXPECT_EQ(got.IMP, "1");
        EXPECT_EQ(got.PRF, "1");
    }
    // The copies are the import's own: the document stays as read.
    EXPECT_EQ(read->BUCHUNGEN_LIST[0]->PRF, "2");

    // The summary counts what is imported.
    ovImportPreview p;
    ASSERT_EQ(ov_import_preview(dir.file("b.xml"), OV_IMPORT_OV2, p, s.st), 0) << s.text();
    EXPECT_EQ(p.summary.count, 2);
    EXPECT_EQ(p.summary.soll, 0);
    EXPECT_EQ(p.summary.haben, 200); // cents
}

} // namespace
