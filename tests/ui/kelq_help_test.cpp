// The help index: lookup along HREF references with its bound, loading
// through the XML binding, and what's-this texts from the application.
#include "base/kel_err.h"
#include "support/estack.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_help.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <string>

namespace {

// Builds one ITEM element; a null text or href leaves that child out, so an item can be bare,
// text-only or a reference only.
std::string item(const std::string &id, const char *text, const char *href = nullptr)
{
    std::string s = "<ITEM><ID>" + id + "</ID>";
    if (text)
        s += std::string("<TEXT>") + text + "</TEXT>";
    if (href)
        s += std::string("<HREF>") + href + "</HREF>";
    return s + "</ITEM>\n";
}

// Wraps the items in the declaration and root element the help loader reads, with the encoding
// declared as ISO-8859-1.
std::string document(const std::string &items)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN TYPE=\"help\">\n<ITEM_LIST>\n" + items
           + "</ITEM_LIST>\n</KEL_XML2_MAIN>\n";
}

// The application's stack as text, emptied afterwards.
std::string takeAppStack()
{
    // An empty formatted result becomes the empty string, so the stack can be streamed straight
    // into a failure message.
    std::string text = kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    // Clearing here means the next check sees only what happened after it; the null-path case
    // below relies on the count being back at 0.
    kel_err_clear(kelqApp->errorStack());
    return text;
}

class Help : public ::testing::Test {
protected:
    Help()
    {
        // The cases: A refers to B, C and D refer to each other in a cycle, Bare has neither text
        // nor reference, and Gone refers to an ID that is never defined.
        std::string items = item("A", "Text A", "B") + item("B", "Text B") + item("C", "Text C", "D")
                            + item("D", "Text D", "C") + item("Bare", nullptr) + item("Umlaut", "L\xe4nge")
                            + item("Gone", "Text Gone", "Nowhere");
        // K0 -> K1 -> ... -> K17, which has the text: K1 takes 16 steps, K0 17.
        for (int i = 0; i < 17; ++i)
            items += item("K" + std::to_string(i), nullptr, ("K" + std::to_string(i + 1)).c_str());
        // K17 is the only item in the chain with a text of its own.
        items += item("K17", "end of chain");
        tmp.write("help.xml", document(items));
        // Cutting the document to its first 80 characters breaks it mid-document, so the XML
        // parser itself fails.
        tmp.write("bad.xml", document(item("A", "Text A")).substr(0, 80));
    }
    // Errors one test leaves on the application's stack must not reach the next test's checks.
    ~Help() override { kel_err_clear(kelqApp->errorStack()); }

    ov_test::TempDir tmp;
};

TEST_F(Help, LookupFollowsReferencesAndGivesNoneForUnknownCyclesAndLongChains)
{
    kelQHelp help(tmp.file("help.xml").c_str());
    ASSERT_TRUE(help.isOk()) << takeAppStack();
    struct Case {
        const char *key;
        const char *text; // NULL: none
    } cases[] = {
        {"A", "Text B"},      {"B", "Text B"},     {"X", nullptr},          {"C", nullptr},
        {"Bare", nullptr},    {"Gone", nullptr},   {"Umlaut", "L\xc3\xa4nge"}, {"K1", "end of chain"},
        {"K0", nullptr},      {"", nullptr},       {nullptr, nullptr},
    };
    // C has its own text, yet it yields none: a reference wins over the item's text, and the C-D
    // cycle ends in nothing. K1 reaching its text in 16 steps while K0 fails at 17 pins the bound.
    // The Umlaut item's one non-ASCII byte is expected back as a two-byte UTF-8 sequence.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "<NULL>");
        const char *got = help.lookup(c.key);
        EXPECT_EQ(got ? std::string(got) : "<none>", c.text ? c.text : "<none>");
    }
}

TEST_F(Help, UnparsableFileLeavesTheIndexEmptyWithTheParserLines)
{
    kelQHelp help(tmp.file("help.xml").c_str());
    ASSERT_FALSE(help.items().empty());
    // A failed load returns 1 and empties an index that was already filled.
    EXPECT_EQ(help.load(tmp.file("bad.xml").c_str()), 1);
    EXPECT_TRUE(help.items().empty());
    EXPECT_EQ(help.lookup("B"), nullptr);
    std::string stack = takeAppStack();
    EXPECT_EQ(ov_test::unlocated(stack.substr(0, stack.find('\n'))), "kel_xml2_parse() fails");

    // This file parses, but an item without an ID makes loading fail.
    tmp.write("noid.xml", document("<ITEM><TEXT>t</TEXT></ITEM>\n"));
    kelQHelp noId(tmp.file("noid.xml").c_str());
    EXPECT_FALSE(noId.isOk());
    stack = takeAppStack();
    EXPECT_EQ(ov_test::unlocated(stack.substr(0, stack.find('\n'))), "load() fails");

    // A null path gives an empty index that still counts as ok, and no error is pushed.
    kelQHelp none(nullptr);
    EXPECT_TRUE(none.isOk());
    EXPECT_EQ(none.lookup("A"), nullptr);
    EXPECT_EQ(kelqApp->errorStack()->n, 0);
}

TEST_F(Help, WhatsThisTakesTheIndexTextAndFallsBackToTheKey)
{
    QLabel w;
    ASSERT_EQ(kelqApp->initHelp(tmp.file("help.xml").c_str()), 0) << takeAppStack();
    struct Case {
        const char *key;
        const char *shown;
    } cases[] = {
        {"A", "Text B"},
        {"Umlaut", "L\xc3\xa4nge"},
        {"Unbekannt", "Unbekannt"},
        {"C", "C"},
    };
    // An unknown key and a key caught in a cycle both show the key itself.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        kelqApp->setWhatsThis(&w, QString::fromUtf8(c.key));
        EXPECT_EQ(w.whatsThis(), QString::fromUtf8(c.shown));
    }
    kelqApp->setWhatsThis(&w, QString());
    EXPECT_TRUE(w.whatsThis().isEmpty());

    // A failed re-init drops the old index, so A then shows its key instead of Text B.
    EXPECT_EQ(kelqApp->initHelp(tmp.file("bad.xml").c_str()), 1);
    std::string stack = takeAppStack();
    EXPECT_EQ(ov_test::unlocated(stack.substr(0, stack.find('\n'))), "load() fails");
    kelqApp->setWhatsThis(&w, "A");
    EXPECT_EQ(w.whatsThis(), "A");
}

} // namespace
