// The plain read-mostly files: tax offices (lookup by number), the older
// version's bookings (date order), notes (order kept on write) and the
// update index (document attributes ignored); and how every plain reader
// reports a broken file.
#include "datafiles/ov_buchungen_old.h"
#include "datafiles/ov_famt.h"
#include "datafiles/ov_notes.h"
#include "datafiles/ov_steuer.h"
#include "datafiles/ov_update.h"
#include "support/estack.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov_test;

namespace {

// root_attrs is pasted straight after the tag name, so callers that pass attributes must start
// them with a space.
std::string doc(const std::string &body, const std::string &root_attrs = "")
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN" + root_attrs + ">\n" + body +
           "</KEL_XML2_MAIN>\n";
}

// An empty value leaves its element out entirely, which is how a booking with no date fields at
// all is built.
std::string old_booking(const std::string &dd, const std::string &mm, const std::string &yy, const std::string &text)
{
    auto el = [](const char *name, const std::string &v) {
        return v.empty() ? std::string() : std::string("<") + name + ">" + v + "</" + name + ">";
    };
    return "<F_BUCHUNG_LIST_EL>" + el("F_BUCHUNG_DD", dd) + el("F_BUCHUNG_MM", mm) + el("F_BUCHUNG_YY", yy) +
           el("F_BUCHUNG_TEXT", text) + "</F_BUCHUNG_LIST_EL>\n";
}

} // namespace

// Two entries both read as 2345 as integers: "02345" comes first in the file and "2345" after it,
// with LAND XX. The lookup must skip the string mismatch and return the first of the two.
TEST(OvFamt, FindComparesNumbersAsIntegers)
{
    TempDir dir;
    dir.write("famt.xml", doc("<VERSION>2024.1</VERSION><F_LIST>"
                              "<F><NR>1101</NR><LAND>BE</LAND><ADR><NAME>Mitte</NAME></ADR></F>"
                              "<F><NR>02345</NR><LAND>HH</LAND><ADR><NAME>Hamburg-Nord</NAME><ORT>Hamburg</ORT></ADR>"
                              "<BANK><IBAN>DE00</IBAN><BANK>Bundesbank</BANK></BANK></F>"
                              "<F><NR>2345</NR><LAND>XX</LAND></F>"
                              "</F_LIST>"));
    Stack s;
    auto famt = ov_xml_famt_read(dir.file("famt.xml"), s.st);
    ASSERT_TRUE(famt) << s.text();
    EXPECT_EQ(famt->VERSION, "2024.1");
    ov_xml_finanzamt *f = ov_xml_finanzamt_find(famt.get(), 2345);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->NR, "02345"); // the first of the two
    ASSERT_TRUE(f->ADR && f->BANK);
    EXPECT_EQ(f->ADR->ORT, "Hamburg");
    EXPECT_EQ(f->BANK->BANK, "Bundesbank");
    // A number that no entry has gives nullptr and no error.
    EXPECT_EQ(ov_xml_finanzamt_find(famt.get(), 9999), nullptr);
}

TEST(OvBuchungenOld, SortsByYearMonthDayKeepingFileOrderOfEqualDates)
{
    // Forty nines exceed any built-in integer type. The "long" case expects such fields still to
    // sort after year 99, not to wrap to a smaller value.
    const std::string fortydigits(40, '9');
    struct {
        const char *name;
        std::string bookings;
        std::vector<std::string> order;
    } cases[] = {
        {"century", old_booking("31", "12", "99", "a") + old_booking("01", "01", "00", "b"), {"b", "a"}},
        {"month before day",
         old_booking("01", "02", "05", "feb") + old_booking("31", "01", "05", "jan") +
             old_booking("15", "01", "04", "y4"),
         {"y4", "jan", "feb"}},
        {"equal dates keep file order",
         old_booking("05", "05", "05", "1") + old_booking("05", "05", "05", "2") + old_booking("01", "01", "01", "0") +
             old_booking("05", "05", "05", "3") + old_booking("05", "05", "05", "4"),
         {"0", "1", "2", "3", "4"}},
        {"missing date fields count as 0",
         old_booking("01", "01", "00", "dated") + old_booking("", "", "", "none"),
         {"none", "dated"}},
        {"unpadded fields compare as numbers",
         old_booking("2", "1", "1", "jan") + old_booking("1", "10", "1", "oct"),
         {"jan", "oct"}},
        {"long date texts",
         old_booking(fortydigits, fortydigits, fortydigits, "long") + old_booking("1", "1", "99", "short"),
         {"short", "long"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("old.xml", doc("<F_BUCHUNG_LIST>" + c.bookings + "</F_BUCHUNG_LIST>"));
        Stack s;
        auto old = ov_xml_buchungen_old_read(dir.file("old.xml"), s.st);
        ASSERT_TRUE(old) << s.text();
        std::vector<std::string> order;
        for (const auto &b : old->F_BUCHUNG_LIST)
            order.push_back(*b->F_BUCHUNG_TEXT);
        EXPECT_EQ(order, c.order);
    }
}

TEST(OvBuchungenOld, TableHasAmountAndSideBeforeTheAccount)
{
    std::vector<std::string> names;
    for (const kel_xml2_el_desc *d = ov_xml_buchung_old_desc; d->name; ++d)
        names.push_back(std::string(d->name).substr(10)); // without "F_BUCHUNG_"
    EXPECT_EQ(names, (std::vector<std::string>{"KREIS", "GKONTO", "STAT1",  "GEBUCHT", "DD",    "MM",     "YY",
                                               "SOLL",  "HABEN",  "BETRAG", "SH",      "KONTO", "STEUER", "STKZ",
                                               "STAT2", "BELNR",  "TEXT",   "SKONTO",  "SKU",   "PRF"}));
}

TEST(OvNotes, WrittenBackNotesKeepTheirOrder)
{
    auto notes = ov_xml_notes_new();
    // The texts are out of alphabetical order and include & < >, so the round trip checks both
    // that order is kept and that markup characters are escaped.
    for (const char *text : {"zuletzt", "Anfang", "Mitte & <Ende>"}) {
        auto n = ov_xml_note_new();
        n->FKN = "123456";
        n->BJ = "2024";
        n->BM = "03";
        n->TEXT = text;
        notes->NOTE_LIST.push_back(std::move(n));
    }
    // Only the middle note gets DONE, so a shift of fields between list elements would show in the
    // diff.
    notes->NOTE_LIST[1]->DONE = "1";
    TempDir dir;
    Stack s;
    ASSERT_EQ(ov_xml_notes_write(notes.get(), dir.file("notes.xml"), s.st), 0) << s.text();
    auto back = ov_xml_notes_read(dir.file("notes.xml"), s.st);
    ASSERT_TRUE(back) << s.text();
    EXPECT_EQ(record_diff(notes.get(), back.get(), ov_xml_notes_desc), "");
    // Writing the read-back copy and reading it again, both compared with the original, proves a
    // second round changes nothing either.
    ASSERT_EQ(ov_xml_notes_write(back.get(), dir.file("notes.xml"), s.st), 0) << s.text();
    auto again = ov_xml_notes_read(dir.file("notes.xml"), s.st);
    ASSERT_TRUE(again) << s.text();
    EXPECT_EQ(record_diff(notes.get(), again.get(), ov_xml_notes_desc), "");
}

TEST(OvUpdate, ReadsWithAndWithoutDocumentAttributes)
{
    const std::string body =
        "<VERSION>2.0.89</VERSION><FILE_LIST>"
        "<FILE_LIST_EL><FNAME>data/etc/famt.xml.gz</FNAME><SIZE>1234</SIZE>"
        "<MD5>0123456789abcdef0123456789abcdef</MD5></FILE_LIST_EL>"
        "<FILE_LIST_EL><FNAME>bin/old.exe</FNAME><FL_DEL>1</FL_DEL><FL_EXE>1</FL_EXE></FILE_LIST_EL>"
        "</FILE_LIST>";
    // The second run puts root attributes on the document, including an unknown one and a
    // LIST_SORT value that the standard-text reader refuses. The update reader must ignore them
    // all and read the same content.
    for (const char *attrs : {"", " TYPE='update' CREATED='01.01.2024 10:00:00' LIST_SORT='xyz' other='1'"}) {
        SCOPED_TRACE(attrs);
        TempDir dir;
        dir.write(".index.xml", doc(body, attrs));
        Stack s;
        auto idx = ov_xml_update_read(dir.file(".index.xml"), s.st);
        ASSERT_TRUE(idx) << s.text();
        EXPECT_EQ(idx->VERSION, "2.0.89");
        ASSERT_EQ(idx->FILE_LIST.size(), 2u);
        EXPECT_EQ(idx->FILE_LIST[0]->FNAME, "data/etc/famt.xml.gz");
        EXPECT_EQ(idx->FILE_LIST[0]->SIZE, "1234");
        EXPECT_FALSE(idx->FILE_LIST[0]->FL_DEL);
        EXPECT_EQ(idx->FILE_LIST[1]->FL_DEL, "1");
        // mark and local_path do not come from the file and stay unset after a read.
        EXPECT_FALSE(idx->FILE_LIST[1]->mark);
        EXPECT_FALSE(idx->FILE_LIST[1]->local_path);
    }
}

TEST(OvPlainFiles, ReadFailuresNameTheReaderAndTheCause)
{
    using reader = std::function<bool(const std::string &, kel_el_estack *)>;
    // of adapts each reader to one signature; !! turns the returned pointer into true when the
    // read succeeded.
    auto of = [](auto read) -> reader {
        return [read](const std::string &p, kel_el_estack *st) { return !!read(p, st); };
    };
    struct {
        const char *name;
        reader read;
        std::string content; // empty: no file
        const char *top;
        const char *cause;
    } cases[] = {
        {"famt", of(ov_xml_famt_read), doc("<F_LIST><F><LAND>BE</LAND></F></F_LIST>"), "kel_xml2_parse() fails",
         "missing mandatory element 'NR' in 'F'"},
        {"steuer", of(ov_xml_steuer_read), doc("<STEUER_LIST><STEUERSATZ><OTHER/></STEUERSATZ></STEUER_LIST>"),
         "kel_xml2_parse() fails", "undefined element tag 'OTHER'"},
        {"old bookings", of(ov_xml_buchungen_old_read), doc("<F_BUCHUNG_LIST><F_BUCHUNG_LIST_EL>"),
         "kel_xml2_parse() fails", "mismatched tag"},
        {"notes", of(ov_xml_notes_read), "", "kel_xml2_parse() fails", "No such file or directory"},
        {"update", of(ov_xml_update_read), doc("<VERSION>1</VERSION"), "kel_xml2_parse_crypt() fails",
         "not well-formed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The notes case has empty content, so no file is written and the cause is the system's
        // missing-file text.
        if (!c.content.empty())
            dir.write("f.xml", c.content);
        Stack s;
        EXPECT_FALSE(c.read(dir.file("f.xml"), s.st));
        EXPECT_EQ(s.top_message(), c.top);
        // The cause is looked for anywhere in the stack text, because the top entry only names the
        // failing callee.
        EXPECT_NE(s.text().find(c.cause), std::string::npos) << s.text();
    }
}
