// Encrypted documents end to end: the writer's sections and key check, the
// parser's verification, the MAC, and the failures with their codes.
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/keyed_file_check.h"
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "base/kel_slab.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_sect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>

using namespace ov_test;

namespace {

const char *const SECT_KEY = "000102030405060708090a0b0c0d0e0f";
const char *const SECT_OTHER_KEY = "f0e0d0c0b0a090807060504030201000";

kel_crypt_stream_ptr stream(int cipher, const char *key, kel_el_estack *st)
{
    auto bytes = kel_crypt_stream_keygen_ascii2key(key, st);
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(cipher, 0, st));
    kel_crypt_stream_init(cs.get(), bytes->data(), bytes->size());
    return cs;
}

t_all sample()
{
    t_all r;
    r.TITLE = "Titel äöü";
    r.NOTE = "n & <b>";
    r.AMOUNT = 1.25;
    r.ADR = std::make_unique<kel_xml2_cel_adr>();
    r.ADR->NAME = "Müller";
    for (int i = 0; i < 3; ++i) {
        r.ITEMS.push_back(std::make_unique<t_item>());
        r.ITEMS.back()->KEY = std::to_string(i);
        r.ITEMS.back()->NAME = std::string(200, static_cast<char>('a' + i));
        r.ITEMS.back()->i_dml_hint = "ins";
    }
    r.TAGS = {"t1", "t2"};
    r.KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>();
    r.KEL_XML2_MAIN->TYPE = "test";
    return r;
}

void expect_same(const t_all &a, const t_all &b)
{
    EXPECT_EQ(a.TITLE, b.TITLE);
    EXPECT_EQ(a.NOTE, b.NOTE);
    EXPECT_EQ(a.AMOUNT, b.AMOUNT);
    ASSERT_TRUE(b.ADR);
    EXPECT_EQ(a.ADR->NAME, b.ADR->NAME);
    ASSERT_EQ(a.ITEMS.size(), b.ITEMS.size());
    for (size_t i = 0; i < a.ITEMS.size(); ++i) {
        EXPECT_EQ(a.ITEMS[i]->NAME, b.ITEMS[i]->NAME);
        EXPECT_EQ(a.ITEMS[i]->i_dml_hint, b.ITEMS[i]->i_dml_hint);
    }
    EXPECT_EQ(a.TAGS, b.TAGS);
}

std::vector<std::string> ivs(const std::string &doc)
{
    std::vector<std::string> out;
    std::regex re("<KEL_XML2_CRYPT IV=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

class XmlSect : public testing::Test {
protected:
    int write(const t_all &r, unsigned flags, kel_crypt_stream *cs)
    {
        return kel_xml2_wr_crypt(path.c_str(), &r, t_all_desc, flags, cs, s.st);
    }
    int read(t_all &r, unsigned flags, kel_crypt_stream *cs)
    {
        return kel_xml2_parse_crypt(path.c_str(), &r, t_all_desc, flags, cs, 0, s.st);
    }
    // Writes and reads with a new stream of the cipher and key.
    int write_key(const t_all &r, int cipher, const char *key, unsigned flags)
    {
        auto cs = stream(cipher, key, s.st);
        return write(r, flags, cs.get());
    }
    int read_key(t_all &r, int cipher, const char *key, unsigned flags)
    {
        auto cs = stream(cipher, key, s.st);
        return read(r, flags, cs.get());
    }
    std::string text() { return dir.read("doc.xml"); }
    void set_text(const std::string &t) { dir.write("doc.xml", t); }
    // A document of one section of the given plain text, sealed as the
    // writer seals it; open and close stand around the section, after it
    // before the document's end.
    void seal(const std::string &plain, const std::string &after, const std::string &open = "",
              const std::string &close = "")
    {
        auto cs = stream(KEL_CRYPT_STREAM_AES, SECT_KEY, s.st);
        kel_xml2_sect_writer w;
        std::string attrs;
        EXPECT_EQ(w.begin(cs.get(), nullptr, attrs, s.st), 0) << s.text();
        std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN" + attrs +
                          ">\n\t<TITLE>T</TITLE>\n" + open;
        EXPECT_EQ(w.section_begin("\t", doc, s.st), 0);
        EXPECT_EQ(w.section_put(plain, doc, s.st), 0);
        EXPECT_EQ(w.section_end(doc, s.st), 0);
        set_text(doc + close + after + "</KEL_XML2_MAIN>\n");
    }

    TempDir dir;
    std::string path = dir.file("doc.xml");
    Stack s;
};

TEST_F(XmlSect, RoundTripsEveryCipherAndLayout)
{
    struct {
        int cipher;
        unsigned flags;
        size_t sections;
    } cases[] = {
        {KEL_CRYPT_STREAM_AES, KEL_XML2_WR_FL_ENCRYPT_ALL, 1},
        {KEL_CRYPT_STREAM_AES, 0, 4}, // ADR and each of three items
        {KEL_CRYPT_STREAM_AES, KEL_XML2_WR_FL_ENCRYPT_ALL | KEL_XML2_WR_FL_COMPACT, 1},
        {KEL_CRYPT_STREAM_RC4, 0, 4},
        {KEL_CRYPT_STREAM_RC4, KEL_XML2_WR_FL_ENCRYPT_ALL, 1},
        {KEL_CRYPT_STREAM_NONE, 0, 4},
    };
    t_all r = sample();
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cipher) + "/" + std::to_string(c.flags));
        auto w = stream(c.cipher, SECT_KEY, s.st);
        ASSERT_EQ(write(r, c.flags, w.get()), 0) << s.text();
        std::string doc = text();
        EXPECT_EQ(doc.find("Müller"), std::string::npos);
        EXPECT_EQ(doc.find("M\xFCller"), std::string::npos);
        size_t sections = 0;
        for (size_t pos = 0; (pos = doc.find("<![CDATA[", pos)) != std::string::npos; ++pos)
            ++sections;
        EXPECT_EQ(sections, c.sections);
        if (c.cipher == KEL_CRYPT_STREAM_AES) {
            auto v = ivs(doc);
            EXPECT_EQ(v.size(), c.sections);
            std::sort(v.begin(), v.end());
            EXPECT_EQ(std::unique(v.begin(), v.end()), v.end()); // a new IV for every section
        }
        t_all back;
        auto rd = stream(c.cipher, SECT_KEY, s.st);
        ASSERT_EQ(read(back, 0, rd.get()), 0) << s.text();
        expect_same(r, back);

        // Windows line ends do not matter, inside the sections neither.
        set_text(std::regex_replace(doc, std::regex("\n"), "\r\n"));
        t_all crlf;
        auto rd2 = stream(c.cipher, SECT_KEY, s.st);
        ASSERT_EQ(read(crlf, 0, rd2.get()), 0) << s.text();
        expect_same(r, crlf);
    }
}

TEST_F(XmlSect, KeyCheckFailsBeforeAnyContentIsStored)
{
    t_all r = sample();
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 0) << s.text(); // TITLE plain, sections after it
    EXPECT_NE(text().find("<TITLE>"), std::string::npos);

    t_all wrong;
    EXPECT_EQ(read_key(wrong, KEL_CRYPT_STREAM_AES, SECT_OTHER_KEY, 0), 1);
    EXPECT_EQ(kel_err_has_code(s.st, 78), 1) << s.text();
    EXPECT_NE(s.text().find("crypt key doesn't match"), std::string::npos);
    EXPECT_FALSE(wrong.TITLE);
    EXPECT_TRUE(wrong.ITEMS.empty());

    kel_err_clear(s.st);
    t_all rc4;
    EXPECT_EQ(read_key(rc4, KEL_CRYPT_STREAM_RC4, SECT_KEY, 0), 1);
    EXPECT_EQ(kel_err_has_code(s.st, 77), 1) << s.text();
    EXPECT_NE(s.text().find("not same cypher (file: 'aes'; passed: 'rc4')"), std::string::npos);

    // RC4 documents check the key through their check text.
    kel_err_clear(s.st);
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_RC4, SECT_KEY, KEL_XML2_WR_FL_ENCRYPT_ALL), 0) << s.text();
    t_all rc4wrong;
    EXPECT_EQ(read_key(rc4wrong, KEL_CRYPT_STREAM_RC4, SECT_OTHER_KEY, 0), 1);
    EXPECT_EQ(kel_err_has_code(s.st, 78), 1) << s.text();
}

TEST_F(XmlSect, DamagedKeyInformation)
{
    t_all r = sample();
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_WR_FL_ENCRYPT_ALL), 0) << s.text();
    const std::string doc = text();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(doc, m, std::regex(" CRYPTINFO=\"(aes):([^:\"]*):([^\"]*)\"")));
    const std::string attr = m[0];

    struct {
        std::string replacement;
        bool with_stream;
        const char *msg;
    } cases[] = {
        {"", true, "encypted data found but no crypt_stream handle passed"},
        {" CRYPTINFO=\"aes:" + std::string(m[2]) + "\"", true, "CRYPTINFO format error 2 elements (3 expected)"},
        {" CRYPTINFO=\"aes:AAAA:" + std::string(m[3]) + "\"", true, "IV len 3 (16 expected)"},
        {attr, false, "file contains CRYPTINFO attr but no crypt_stream handle passed"},
        {" CRYPTINFO=\"aes:a:b:c\"", true, "too many pieces (max: 3)"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.replacement);
        kel_err_clear(s.st);
        std::string d = doc;
        d.replace(d.find(attr), attr.size(), c.replacement);
        set_text(d);
        t_all back;
        auto rd = stream(KEL_CRYPT_STREAM_AES, SECT_KEY, s.st);
        EXPECT_EQ(read(back, 0, c.with_stream ? rd.get() : nullptr), 1);
        EXPECT_NE(s.text().find(c.msg), std::string::npos) << s.text();
        EXPECT_FALSE(back.TITLE);
    }

    // A section whose IV is missing or damaged.
    for (const char *bad : {"<KEL_XML2_CRYPT>", "<KEL_XML2_CRYPT IV=\"AAAA\">"}) {
        SCOPED_TRACE(bad);
        kel_err_clear(s.st);
        set_text(std::regex_replace(doc, std::regex("<KEL_XML2_CRYPT IV=\"[^\"]*\">"), bad));
        t_all back;
        EXPECT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 1);
        EXPECT_TRUE(s.text().find("'IV' attribute for 'KEL_XML2_CRYPT' element missing") != std::string::npos ||
                    s.text().find("IV blocklen 3 (16 expected)") != std::string::npos)
            << s.text();
    }
}

TEST_F(XmlSect, PlainDocumentsReadWithAStreamAndNoCryptSkipsSections)
{
    t_all r = sample();
    ASSERT_EQ(write(r, 0, nullptr), 0) << s.text();
    t_all back;
    ASSERT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 0) << s.text();
    expect_same(r, back);

    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 0) << s.text();
    t_all skipped;
    ASSERT_EQ(read(skipped, KEL_XML2_PARSE_FL_NO_CRYPT | KEL_XML2_PARSE_FL_NO_MANDATORY, nullptr), 0) << s.text();
    EXPECT_EQ(skipped.TITLE, r.TITLE);
    ASSERT_EQ(skipped.ITEMS.size(), 3u);
    EXPECT_FALSE(skipped.ITEMS[0]->NAME); // the items' fields sat in sections
    EXPECT_EQ(kel_xml2_cel_main_get_type(path.c_str(), 0, s.st), "test") << s.text();
}

TEST_F(XmlSect, Base64LineOf76CharactersKeepsAnEmptyLineBeforeTheEnd)
{
    // RC4 keeps the length: 57 plain bytes give exactly 76 Base64 characters.
    t_config c;
    c.BROWSER = std::string(57 - std::string("\t<BROWSER></BROWSER>\n").size(), 'x');
    auto rc4 = stream(KEL_CRYPT_STREAM_RC4, SECT_KEY, s.st);
    ASSERT_EQ(kel_xml2_wr_crypt(path.c_str(), &c, t_config_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, rc4.get(), s.st), 0)
        << s.text();
    std::string doc = text();
    EXPECT_TRUE(std::regex_search(doc, std::regex("<!\\[CDATA\\[\n[A-Za-z0-9+/]{76}\n\n\\]\\]></KEL_XML2_CRYPT>\n")))
        << doc;
    t_config back;
    auto rd = stream(KEL_CRYPT_STREAM_RC4, SECT_KEY, s.st);
    ASSERT_EQ(kel_xml2_parse_crypt(path.c_str(), &back, t_config_desc, 0, rd.get(), 0, s.st), 0) << s.text();
    EXPECT_EQ(back.BROWSER, c.BROWSER);
}

TEST_F(XmlSect, Rc4SectionsNeedEveryEarlierSection)
{
    t_all r = sample();
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_RC4, SECT_KEY, 0), 0) << s.text();
    std::string doc = text();
    // Drop the first section (the address's content).
    size_t from = doc.find("\t\t<KEL_XML2_CRYPT>");
    size_t to = doc.find("</KEL_XML2_CRYPT>\n", from) + std::string("</KEL_XML2_CRYPT>\n").size();
    set_text(doc.substr(0, from) + doc.substr(to));
    t_all back;
    EXPECT_EQ(read_key(back, KEL_CRYPT_STREAM_RC4, SECT_KEY, 0), 1);
    EXPECT_NE(s.text().find("kel_xml2_xml_parse() fails"), std::string::npos) << s.text();
}

TEST_F(XmlSect, MacIsWrittenAndVerified)
{
    t_all r = sample();
    struct {
        unsigned wr, rd;
    } modes[] = {{KEL_XML2_WR_FL_MAC, KEL_XML2_PARSE_FL_MAC}, {KEL_XML2_WR_FL_MAC_ALL, KEL_XML2_PARSE_FL_MAC_ALL}};
    for (auto &m : modes) {
        SCOPED_TRACE(m.wr);
        kel_err_clear(s.st);
        ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, m.wr), 0) << s.text();
        const std::string doc = text();
        ASSERT_TRUE(std::regex_search(doc, std::regex("\t<KEL_XML2_CRYPT_MAC IV=\"[^\"]{24}\">[A-Za-z0-9+/=]{64}"
                                                      "</KEL_XML2_CRYPT_MAC>\n</KEL_XML2_MAIN>\n$")))
            << doc;
        t_all back;
        ASSERT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, m.rd), 0) << s.text();
        expect_same(r, back);

        // A changed digest, and with MAC_ALL a changed plain text.
        std::string bad = std::regex_replace(doc, std::regex("(<KEL_XML2_CRYPT_MAC IV=\"[^\"]*\">)."), "$1A");
        if (bad == doc)
            bad = std::regex_replace(doc, std::regex("(<KEL_XML2_CRYPT_MAC IV=\"[^\"]*\">)."), "$1B");
        std::vector<std::string> tampered = {bad};
        if (m.wr == KEL_XML2_WR_FL_MAC_ALL)
            tampered.push_back(std::regex_replace(doc, std::regex("<NOTE>n"), "<NOTE>N"));
        for (auto &t : tampered) {
            kel_err_clear(s.st);
            set_text(t);
            t_all x;
            EXPECT_EQ(read_key(x, KEL_CRYPT_STREAM_AES, SECT_KEY, m.rd), 1);
            EXPECT_EQ(kel_err_has_code(s.st, 80), 1) << s.text();
        }

        set_text(std::regex_replace(doc, std::regex("\t<KEL_XML2_CRYPT_MAC[^\n]*\n"), ""));
        kel_err_clear(s.st);
        t_all missing;
        EXPECT_EQ(read_key(missing, KEL_CRYPT_STREAM_AES, SECT_KEY, m.rd), 1);
        EXPECT_EQ(kel_err_has_code(s.st, 79), 1) << s.text();
        kel_err_clear(s.st);
        t_all accepted;
        EXPECT_EQ(read_key(accepted, KEL_CRYPT_STREAM_AES, SECT_KEY, m.rd | KEL_XML2_PARSE_FL_IGN_MISSING_MAC), 0)
            << s.text();
    }
    kel_err_clear(s.st);
    auto rc4 = stream(KEL_CRYPT_STREAM_RC4, SECT_KEY, s.st);
    EXPECT_EQ(write(r, KEL_XML2_WR_FL_MAC, rc4.get()), 1);
    EXPECT_NE(s.text().find("MAC is only supported with AES cs"), std::string::npos);
    EXPECT_EQ(write(r, KEL_XML2_WR_FL_MAC, nullptr), 1);
    EXPECT_NE(s.text().find("_WR_FL_MAC/_WR_FL_MAC_ALL requires a crypt-stream handle"), std::string::npos);
}

TEST_F(XmlSect, DataFileHelpersUseTheHexKey)
{
    t_all r = sample();
    ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), SECT_KEY, t_all_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, s.st), 0) << s.text();
    EXPECT_NE(text().find("CRYPTINFO=\"aes:"), std::string::npos);
    auto back = kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st);
    ASSERT_TRUE(back) << s.text();
    expect_same(r, *back);
    EXPECT_FALSE(kel_xml2_read_file<t_all>(path.c_str(), SECT_OTHER_KEY, t_all_desc, 0, s.st));
    EXPECT_EQ(kel_err_has_code(s.st, 78), 1);
    kel_err_clear(s.st);
    EXPECT_FALSE(kel_xml2_read_file<t_all>(path.c_str(), "", t_all_desc, 0, s.st));
    EXPECT_NE(s.text().find("file contains CRYPTINFO attr but no crypt_stream handle passed"), std::string::npos);
    kel_err_clear(s.st);
    EXPECT_FALSE(kel_xml2_read_file<t_all>(path.c_str(), "123", t_all_desc, 0, s.st));
    EXPECT_NE(s.text().find("kel_crypt_stream_keygen_ascii2key() fails"), std::string::npos);

    // Keyed flags 0: the key check only, the content stays plain.
    t_config c;
    c.BROWSER = "b";
    ASSERT_EQ(kel_xml2_write_file(c, path.c_str(), SECT_KEY, t_config_desc, 0, s.st), 0) << s.text();
    EXPECT_NE(text().find("CRYPTINFO=\"aes:"), std::string::npos);
    EXPECT_NE(text().find("\t<BROWSER>b</BROWSER>\n"), std::string::npos);
    EXPECT_TRUE(kel_xml2_read_file<t_config>(path.c_str(), SECT_KEY, t_config_desc, 0, s.st)) << s.text();
    EXPECT_FALSE(kel_xml2_read_file<t_config>(path.c_str(), SECT_OTHER_KEY, t_config_desc, 0, s.st));
    EXPECT_EQ(kel_err_has_code(s.st, 78), 1);
    kel_err_clear(s.st);

    // Without a key the file is plain and reads with or without one.
    ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), nullptr, t_all_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, s.st), 0);
    EXPECT_EQ(text().find("CRYPTINFO"), std::string::npos);
    EXPECT_TRUE(kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st));
    EXPECT_FALSE(kel_xml2_read_file<t_item>(path.c_str(), nullptr, t_all_desc, 0, s.st));
}

TEST_F(XmlSect, KeptFilesCarryAMacThatIsCheckedWheneverPresent)
{
    t_all r = sample();
    ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), SECT_KEY, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 0) << s.text();
    const std::string doc = text();
    ASSERT_NE(doc.find("\t<KEL_XML2_CRYPT_MAC IV=\""), std::string::npos) << doc;
    const std::string withoutMac = std::regex_replace(doc, std::regex("\t<KEL_XML2_CRYPT_MAC[^\n]*\n"), "");
    // The key check alone, content in clear: the MAC covers that content too.
    t_config c;
    c.BROWSER = "browser";
    const std::string configPath = dir.file("config.xml");
    ASSERT_EQ(kel_xml2_write_file(c, configPath.c_str(), SECT_KEY, t_config_desc, KEL_XML2_WR_FL_MAC_ALL, s.st), 0);
    const std::string config = dir.read("config.xml");
    ASSERT_NE(config.find("<BROWSER>browser</BROWSER>"), std::string::npos) << config;

    std::string otherDigest = doc;
    const size_t digestAt = doc.find('>', doc.find("<KEL_XML2_CRYPT_MAC ")) + 1;
    otherDigest[digestAt] = doc[digestAt] == 'A' ? 'B' : 'A';

    struct Case {
        const char *what;
        std::string file;
        bool reads;
    } cases[] = {
        {"as written", doc, true},
        {"written before the MAC was kept", withoutMac, true},
        {"another digest", otherDigest, false},
        // Whatever is missing besides the MAC, the file stays refused.
        {"cut and without MAC", withoutMac.substr(0, withoutMac.size() - 20), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        set_text(k.file);
        kel_err_clear(s.st);
        testing::internal::CaptureStderr();
        auto back = kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(back != nullptr, k.reads) << s.text();
        if (k.reads) {
            expect_same(r, *back);
            EXPECT_EQ(s.st->n, 0) << s.text();
            EXPECT_EQ(err, "");
        }
    }
    kel_err_clear(s.st);
    dir.write("config.xml", std::regex_replace(config, std::regex("browser"), "Browser"));
    EXPECT_FALSE(kel_xml2_read_file<t_config>(configPath.c_str(), SECT_KEY, t_config_desc, 0, s.st));
    EXPECT_EQ(kel_err_has_code(s.st, KEL_ERR_MAC_MISMATCH), 1) << s.text();

    // A plain file read with a key has no MAC to check; the MAC never asks
    // for a key the file was written without.
    kel_err_clear(s.st);
    ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), nullptr, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 0);
    EXPECT_EQ(text().find("KEL_XML2_CRYPT"), std::string::npos);
    EXPECT_TRUE(kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st)) << s.text();
    EXPECT_TRUE(kel_xml2_read_file<t_all>(path.c_str(), nullptr, t_all_desc, 0, s.st)) << s.text();
    EXPECT_EQ(s.st->n, 0) << s.text();
}

TEST_F(XmlSect, KeptFilesWithLineEndsAndTabsReadAgain)
{
    // XML hands a CR on as a line feed and turns line ends and TABs in an
    // attribute into spaces: the MAC covers the values as they read, else
    // a text holding a CR (imported, pasted) makes its file unreadable.
    struct Case {
        const char *what, *written, *text, *attribute;
    } cases[] = {
        {"CR LF", "Miete\r\nM\xC3\xA4rz", "Miete\nM\xC3\xA4rz", "Miete M\xC3\xA4rz"},
        {"lone CR", "a\rb\r", "a\nb\n", "a b "},
        {"LF and TAB", "a\n\tb", "a\n\tb", "a  b"},
        {"CR CR LF", "a\r\r\nb", "a\n\nb", "a  b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_all r = sample();
        r.NOTE = c.written;
        r.TAGS = {c.written};
        r.ITEMS[0]->i_dml_hint = c.written;
        kel_err_clear(s.st);
        ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), SECT_KEY, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 0) << s.text();
        auto back = kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st);
        ASSERT_TRUE(back) << s.text();
        EXPECT_EQ(back->NOTE, c.text);
        EXPECT_EQ(back->TAGS, std::vector<std::string>{c.text});
        EXPECT_EQ(back->ITEMS[0]->i_dml_hint, c.attribute);
    }
}

TEST_F(XmlSect, SectionMarkersSplitAcrossReadBlocks)
{
    // Large enough for several 64 KiB read blocks; a comment after the
    // declaration moves the CDATA markers onto every block boundary.
    t_all r = sample();
    for (int i = 0; i < 400; ++i) {
        r.ITEMS.push_back(std::make_unique<t_item>());
        r.ITEMS.back()->KEY = std::to_string(100 + i);
        r.ITEMS.back()->NAME = std::string(300, 'q');
    }
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_WR_FL_ENCRYPT_ALL), 0) << s.text();
    const std::string doc = text();
    const size_t decl_end = doc.find('\n') + 1;
    const size_t open = doc.find("<![CDATA[");
    const size_t close = doc.find("]]>");
    ASSERT_GT(close, size_t(70000));
    const size_t block = 64 * 1024;
    auto pad_for = [&](size_t pos, size_t cut) { // marker at pos split after cut bytes
        size_t want = (block - cut) % block, have = pos % block;
        return (want + block - have) % block + block; // at least one block, so the comment fits
    };
    struct split {
        size_t pos, cut;
    };
    std::vector<split> splits;
    for (size_t cut = 1; cut < 9; ++cut)
        splits.push_back({open, cut});
    for (size_t cut = 1; cut < 3; ++cut)
        splits.push_back({close, cut});
    for (const split &sp : splits) {
        size_t pad = pad_for(sp.pos, sp.cut);
        SCOPED_TRACE(pad);
        ASSERT_EQ((sp.pos + pad) % block, block - sp.cut);
        std::string comment = "<!--" + std::string(pad - 9, 'c') + "-->\n\n";
        ASSERT_EQ(comment.size(), pad);
        set_text(doc.substr(0, decl_end) + comment + doc.substr(decl_end));
        t_all back;
        ASSERT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 0) << s.text();
        expect_same(r, back);
    }
}

TEST_F(XmlSect, LineNumbersCountTheSectionLines)
{
    t_all r = sample();
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 0) << s.text();
    std::string doc = text();
    size_t at = doc.find("<TAG>t2</TAG>");
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, 13, "<TAX>t2</TAX>");
    set_text(doc);
    int line = 1 + static_cast<int>(std::count(doc.begin(), doc.begin() + at, '\n'));
    t_all back;
    EXPECT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), 1);
    EXPECT_NE(s.text().find("invalid list member 'TAX' for list 'TAG_LIST:TAG'; line #" + std::to_string(line)),
              std::string::npos)
        << s.text();
}

// A section of many blocks is enciphered and written on a thread of its own
// while the writer makes the next block: the file is the one a small
// section's way gives, and its failures end the write the same way.
TEST_F(XmlSect, ASectionOfManyBlocksWritesAndFailsAsASmallOne)
{
    t_all r = sample();
    for (int i = 0; i < 6000; ++i) {
        r.ITEMS.push_back(std::make_unique<t_item>());
        r.ITEMS.back()->KEY = std::to_string(i + 3);
        r.ITEMS.back()->NAME = "Buchung " + std::to_string(i) + " & " + std::string(150, 'x') + "\xC3\xA4";
    }
    kel_xml2_wr_set_clock(keyed_file_fixed_clock);
    ASSERT_EQ(kel_xml2_write_file(r, path.c_str(), SECT_KEY, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 0) << s.text();
    const std::string plain = dir.file("plain.xml");
    ASSERT_EQ(kel_xml2_write_file(r, plain.c_str(), nullptr, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 0) << s.text();
    kel_xml2_wr_set_clock(nullptr);
    const std::string doc = text();
    ASSERT_GT(doc.size(), 1000000u);
    EXPECT_EQ(ivs(doc).size(), 1u);
    // Python and the openssl command line, MAC included.
    EXPECT_TRUE(independent_decrypt_matches(SECT_KEY, path, plain));
    auto back = kel_xml2_read_file<t_all>(path.c_str(), SECT_KEY, t_all_desc, 0, s.st);
    ASSERT_TRUE(back) << s.text();
    expect_same(r, *back);
    EXPECT_EQ(write_key(r, KEL_CRYPT_STREAM_RC4, SECT_KEY, KEL_XML2_WR_FL_ENCRYPT_ALL), 0) << s.text();
    t_all rc4;
    EXPECT_EQ(read_key(rc4, KEL_CRYPT_STREAM_RC4, SECT_KEY, 0), 0) << s.text();
    expect_same(r, rc4);
    // The digest over a megabyte of fields: read as written, and a change
    // of a plain field after them is found.
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_WR_FL_MAC_ALL), 0) << s.text();
    const std::string signed_doc = text();
    t_all macced;
    EXPECT_EQ(read_key(macced, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_PARSE_FL_MAC_ALL), 0) << s.text();
    expect_same(r, macced);
    const size_t last = signed_doc.rfind(">t2<");
    ASSERT_NE(last, std::string::npos);
    ASSERT_GT(last, 1000000u);
    set_text(signed_doc.substr(0, last) + ">t3<" + signed_doc.substr(last + 4));
    t_all changed;
    EXPECT_EQ(read_key(changed, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_PARSE_FL_MAC_ALL), 1);
    EXPECT_EQ(kel_err_has_code(s.st, 80), 1) << s.text();
    kel_err_clear(s.st);

    struct Case {
        const char *what;
        int write_fails; // the n-th write of the file fails (0: none)
        bool foreign;    // the last item's name has no ISO-8859-1 form
        const char *message;
    } cases[] = {
        {"the disk fails at the first block", 1, false, "fwrite()"},
        {"the disk fails within the section", 6, false, "fwrite()"},
        {"a text cannot be stored", 0, true, "'NAME' holds a character outside ISO-8859-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("old content\n");
        kel_err_clear(s.st);
        t_all bad = sample();
        for (const auto &item : r.ITEMS) {
            bad.ITEMS.push_back(std::make_unique<t_item>());
            bad.ITEMS.back()->KEY = item->KEY;
            bad.ITEMS.back()->NAME = item->NAME;
        }
        if (c.foreign)
            bad.ITEMS.back()->NAME = "\xE2\x82\xAC";
        std::optional<IoFault> fault;
        if (c.write_fails)
            fault.emplace("write", c.write_fails);
        EXPECT_EQ(kel_xml2_write_file(bad, path.c_str(), SECT_KEY, t_all_desc, KEL_XML2_WR_FL_KEPT, s.st), 1);
        fault.reset();
        EXPECT_NE(s.text().find(c.message), std::string::npos) << s.text();
        EXPECT_EQ(text(), "old content\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"doc.xml", "plain.xml"})); // no temporary left
    }
}

} // namespace

namespace {

// What a read left in the record: every field the cases below reach.
std::string dump(const t_all &r)
{
    std::string d = r.TITLE.value_or("-") + "|" + r.NOTE.value_or("-") + "|" + std::to_string(r.COUNT) + "\n";
    for (const auto &it : r.ITEMS) {
        d += it->KEY.value_or("-") + "|" + it->NAME.value_or("-") + "|" + it->i_dml_hint.value_or("-") + "|" +
             std::to_string(it->NR) + "|" + (it->ADR ? it->ADR->NAME.value_or("-") : "no adr") + "\n";
    }
    for (const std::string &t : r.TAGS)
        d += "tag " + t + "\n";
    return d;
}

// A section's text of megabytes, read whole, is let go once parsed: under a
// keep its memory goes there for the records made next, and the records
// are those of any read.
TEST_F(XmlSect, ALargeSectionsTextGoesToTheKeepOnceParsed)
{
    t_all r = sample();
    for (int i = 0; i < 15000; ++i) {
        r.ITEMS.push_back(std::make_unique<t_item>());
        r.ITEMS.back()->KEY = std::to_string(i + 3);
        r.ITEMS.back()->NAME = "Posten Nummer " + std::to_string(i) + " mit einem l\xC3\xA4ngeren Text";
        r.ITEMS.back()->NR = i;
    }
    ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_WR_FL_MAC_ALL | KEL_XML2_WR_FL_ENCRYPT_ALL), 0)
        << s.text();
    ASSERT_GT(text().size(), size_t(2) << 20);
    const size_t was = kel_xml2_parse_split_from(0);
    kel_spare_blocks spare;
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        std::optional<kel_spare_blocks::keep> keep;
        if (kept)
            keep.emplace(spare);
        t_all back;
        EXPECT_EQ(read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, KEL_XML2_PARSE_FL_MAC_ALL), 0) << s.text();
        EXPECT_EQ(dump(back), dump(r));
        // About three bytes of text for four of the file.
        if (kept)
            EXPECT_GE(spare.size(), text().size() / 4 * 3 / kel_slab::BLOCK);
        else
            EXPECT_EQ(spare.size(), 0u);
    }
    kel_xml2_parse_split_from(was);
}

struct Outcome {
    int rc;
    std::string messages, records;
};

// A large section is read whole, its plain markup without expat, and its
// list parsed in two halves on two threads. Whatever the section holds,
// the records, the MAC's verdict and every message (line numbers included)
// are those of a parse in one piece by expat: a cut that lands in a
// comment, a second half that does not read, an error after the list, a
// list given twice, markup the reader of plain markup leaves to expat.
TEST_F(XmlSect, ASectionReadInTwoHalvesGivesWhatOnePieceGives)
{
    size_t halves = 0; // of the last read_both
    size_t fast = 0;   // bytes read without expat, in the last read_both
    auto read_both = [&](unsigned flags) {
        Outcome out[3];
        const size_t was = kel_xml2_parse_split_from(0);
        halves = kel_xml2_parse_halves_taken();
        // In one piece by expat; whole, in two halves; the same by expat.
        for (int way = 0; way < 3; ++way) {
            kel_xml2_parse_split_from(way ? 0 : SIZE_MAX);
            const bool fast_was = kel_xml2_parse_fast(way != 2);
            const size_t fast_before = kel_xml2_parse_fast_bytes();
            kel_err_clear(s.st);
            t_all back;
            out[way] = {read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, flags), s.text(), dump(back)};
            if (way == 1)
                fast = kel_xml2_parse_fast_bytes() - fast_before;
            kel_xml2_parse_fast(fast_was);
        }
        kel_xml2_parse_split_from(was);
        halves = (kel_xml2_parse_halves_taken() - halves) / 2;
        for (int way = 1; way < 3; ++way) {
            EXPECT_EQ(out[way].rc, out[0].rc) << way;
            EXPECT_EQ(out[way].messages, out[0].messages) << way;
            EXPECT_EQ(out[way].records, out[0].records) << way;
        }
        return out[0];
    };

    // Written by the writer, with its MAC over the sections or over all.
    t_all r = sample();
    for (int i = 0; i < 2000; ++i) {
        r.ITEMS.push_back(std::make_unique<t_item>());
        r.ITEMS.back()->KEY = std::to_string(i + 3);
        r.ITEMS.back()->NAME = "Posten " + std::to_string(i) + (i % 7 ? " & <x>" : " \xC3\xA4\xC3\xB6");
        r.ITEMS.back()->NR = i;
        if (i % 5 == 0) {
            r.ITEMS.back()->ADR = std::make_unique<kel_xml2_cel_adr>();
            r.ITEMS.back()->ADR->NAME = "M\xC3\xBCller " + std::to_string(i);
        }
    }
    for (unsigned wr : {KEL_XML2_WR_FL_MAC, KEL_XML2_WR_FL_MAC_ALL}) {
        SCOPED_TRACE(wr);
        const unsigned rd = wr == KEL_XML2_WR_FL_MAC ? KEL_XML2_PARSE_FL_MAC : KEL_XML2_PARSE_FL_MAC_ALL;
        ASSERT_EQ(write_key(r, KEL_CRYPT_STREAM_AES, SECT_KEY, wr | KEL_XML2_WR_FL_ENCRYPT_ALL), 0) << s.text();
        const Outcome good = read_both(rd);
        EXPECT_EQ(good.rc, 0) << good.messages;
        EXPECT_EQ(good.records, dump(r));
        EXPECT_EQ(halves, 1u);
        const std::string doc = text();
        std::string bad = std::regex_replace(doc, std::regex("(<KEL_XML2_CRYPT_MAC IV=\"[^\"]*\">)."), "$1A");
        if (bad == doc)
            bad = std::regex_replace(doc, std::regex("(<KEL_XML2_CRYPT_MAC IV=\"[^\"]*\">)."), "$1B");
        set_text(bad);
        EXPECT_EQ(read_both(rd).rc, 1);
        EXPECT_EQ(kel_err_has_code(s.st, 80), 1) << s.text();
    }

    // Sections of the cases' own text, sealed as the writer seals them.
    // Items with an attribute, which expat reads, or plain markup only.
    bool attrs = true;
    auto item = [&attrs](int i) {
        return "\t\t<ITEM" + (attrs ? " NR=\"" + std::to_string(i) + "\"" : std::string()) + ">\n\t\t\t<KEY>" +
               std::to_string(i) + "</KEY>\n\t\t\t<NAME>Name " + std::to_string(i) + "</NAME>\n\t\t</ITEM>\n";
    };
    auto items = [&](int from, int to) {
        std::string t;
        for (int i = from; i < to; ++i)
            t += item(i);
        return t;
    };
    const int n = 600;
    for (const bool with_attrs : {true, false}) {
        SCOPED_TRACE(with_attrs ? "items with an attribute" : "items of plain markup");
        attrs = with_attrs;
        const std::string list = "\t<ITEM_LIST>\n" + items(0, n) + "\t</ITEM_LIST>\n";
        const size_t middle = list.find(item(n / 2 - 2));
        const size_t past = list.find(item(n / 2 + 8));
        const std::string tags = "\t<TAG_LIST>\n\t\t<TAG>a</TAG>\n\t</TAG_LIST>\n";
        struct Case {
            const char *what;
            std::string plain;
            unsigned flags;
            int rc;
            const char *message; // in the messages when rc is 1
            bool halves = false;   // read in two halves
            bool all_fast = false; // plain markup all through where the items are
        } cases[] = {
            {"items and a list after them", list + tags, 0, 0, nullptr, true, true},
            {"lines ended CR LF", std::regex_replace(list + tags, std::regex("\n"), "\r\n"), 0, 0, nullptr, true},
            {"a comment over the middle that holds items",
             list.substr(0, middle) + "<!--\n" + list.substr(middle, past - middle) + "-->\n" + list.substr(middle),
             0, 0, nullptr},
            {"an item without its key in the second half",
             "\t<ITEM_LIST>\n" + items(0, n - 10) + "\t\t<ITEM>\n\t\t</ITEM>\n" + items(n - 10, n) + "\t</ITEM_LIST>\n",
             0, 1, "missing mandatory element 'KEY' in 'ITEM'"},
            {"a broken tag in the second half",
             "\t<ITEM_LIST>\n" + items(0, n - 10) + "\t\t<ITEM><KEY>1</KEX></ITEM>\n" + items(n - 10, n) +
                 "\t</ITEM_LIST>\n",
             0, 1, "mismatched tag at line"},
            {"an unknown element in the second half", "\t<ITEM_LIST>\n" + items(0, n - 10) +
                                                          "\t\t<ITEM><KEY>1</KEY><ODD><X/></ODD></ITEM>\n" +
                                                          items(n - 10, n) + "\t</ITEM_LIST>\n",
             0, 1, "undefined element tag 'ODD'"},
            {"the same, skipped",
             "\t<ITEM_LIST>\n" + items(0, n - 10) + "\t\t<ITEM><KEY>1</KEY><ODD><X/></ODD></ITEM>\n" +
                 items(n - 10, n) + "\t</ITEM_LIST>\n",
             KEL_XML2_PARSE_FL_IGN_UNKNOWN, 0, nullptr},
            {"an error after the list names its line", list + "\t<TAG_LIST>\n\t\t<TAX>a</TAX>\n\t</TAG_LIST>\n", 0, 1,
             "invalid list member 'TAX'", true},
            {"the same, lines ended CR LF and a lone CR",
             std::regex_replace(list, std::regex("\t</ITEM>\n"), "\t</ITEM>\r") +
                 std::regex_replace("\t<TAG_LIST>\n\t\t<TAX>a</TAX>\n\t</TAG_LIST>\n", std::regex("\n"), "\r\n"),
             0, 1, "invalid list member 'TAX'", true},
            {"the list given twice", list + "\t<ITEM_LIST>\n" + items(n, n + 3) + "\t</ITEM_LIST>\n", 0, 0, nullptr},
            {"a list too short to cut", "\t<ITEM_LIST>\n" + items(0, 2) + "\t</ITEM_LIST>\n" + tags + "<!--" +
                                            std::string(list.size(), 'c') + "-->\n",
             0, 0, nullptr},
            // What the reader of plain markup leaves to expat, in either half.
            {"texts with entities, Latin-1 letters, brackets and empty elements",
             std::regex_replace(list, std::regex("<NAME>Name 1"),
                                "<NAME>M\xFCller &amp; S\xF6hne &lt;&gt;&quot;&apos; ]] ]>") +
                 "\t<TAG_LIST>\n\t\t<TAG/>\n\t\t<TAG>\xDF</TAG>\n\t</TAG_LIST>\n\t<NOTE/>\n",
             0, 0, nullptr, true, true},
            {"character references and a CDATA section inside a text",
             std::regex_replace(list, std::regex("<NAME>Name 7"), "<NAME>M&#252;ller &#x41;<![CDATA[<&>]]>Name 7"),
             0, 0, nullptr, true},
            {"an attribute, spaces in tags and a processing instruction",
             std::regex_replace(list, std::regex("<KEY>9</KEY>"),
                                "<KEY >9</KEY ><?pi x?><ADR ZIP=\"1\"><NAME>a</NAME></ADR>"),
             0, 0, nullptr, true},
            {"a text with ]]>", std::regex_replace(list, std::regex("<NAME>Name 9"), "<NAME>a]]>b"), 0, 1,
             "not well-formed"},
            {"a control character in a text",
             std::regex_replace(list, std::regex("<NAME>Name 9"), "<NAME>a\x01b"), 0, 1, "not well-formed"},
            {"an unknown entity", std::regex_replace(list, std::regex("<NAME>Name 9"), "<NAME>a&nbsp;b"), 0, 1,
             "undefined entity"},
            {"an end tag never opened", list + "\t</ITEM_LIST>\n", 0, 1, "mismatched tag"},
            {"an element left open", "\t<ITEM_LIST>\n" + items(0, n), 0, 1, "mismatched tag"},
            {"a name with a prefix and one beyond ASCII",
             std::regex_replace(list, std::regex("<KEY>9</KEY>"), "<p:KEY>9</p:KEY><N\xC4ME>x</N\xC4ME>"), 0, 1,
             "undefined element tag 'N"},
            {"an unknown element late in the first half names its line",
             std::regex_replace(list, std::regex("<KEY>200</KEY>"), "<KEY>200</KEY><ZIP>1</ZIP>"), 0, 1,
             "undefined element tag 'ZIP'; line #"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            seal(c.plain, "");
            const Outcome o = read_both(c.flags);
            EXPECT_EQ(o.rc, c.rc) << o.messages;
            if (c.message) {
                EXPECT_NE(o.messages.find(c.message), std::string::npos) << o.messages;
            }
            if (c.halves) {
                EXPECT_EQ(halves, 1u);
            }
            // Plain markup is read without expat as far as it goes.
            if (!attrs && c.all_fast) {
                EXPECT_GT(fast, c.plain.size() * 9 / 10);
            }
        }
    }

    // The writer never puts a section inside a list's wrapper, but a file
    // may: read as one piece, never cut.
    std::string tag_items;
    for (int i = 0; i < n; ++i)
        tag_items += "\t\t<TAG>t" + std::to_string(i) + "</TAG>\n";
    const struct {
        const char *what, *open, *close;
        std::string plain;
    } inside[] = {
        {"a section inside a list of texts", "\t<TAG_LIST>\n", "\t</TAG_LIST>\n", tag_items},
        {"a section inside a list of records", "\t<ITEM_LIST>\n", "\t</ITEM_LIST>\n", items(0, n)},
    };
    for (const auto &c : inside) {
        SCOPED_TRACE(c.what);
        seal(c.plain, "", c.open, c.close);
        const Outcome o = read_both(0);
        EXPECT_EQ(o.rc, 0) << o.messages;
        EXPECT_EQ(halves, 0u);
    }
}

// The first half of a section of megabytes is let go as it is parsed, so
// that its text is not held whole while the records are made: under a keep
// only the blocks from about the middle on are left. What is read is what
// a read in one piece gives, also where the halves do not join because the
// cut fell into a comment begun blocks before it (the first half then looks
// back to the end of its last item, which must still be there), and where
// texts of several lines run across the ends of the pieces it is fed in.
TEST_F(XmlSect, ALargeSectionsFirstHalfIsLetGoAsItIsParsedAndReadsAsInOnePiece)
{
    std::string list = "\t<ITEM_LIST>\n";
    for (int i = 0; list.size() < 3 * kel_slab::BLOCK; ++i)
        list += "\t\t<ITEM>\n\t\t\t<KEY>" + std::to_string(i) + "</KEY>\n\t\t\t<NAME>Posten " +
                std::to_string(i) + (i % 3 ? "" : "\nzweite Zeile") + "</NAME>\n\t\t</ITEM>\n";
    list += "\t</ITEM_LIST>\n";
    const std::string tags = "\t<TAG_LIST>\n\t\t<TAG>a</TAG>\n\t</TAG_LIST>\n";
    const size_t from = list.find("\t\t<ITEM>", kel_slab::BLOCK / 2);
    const size_t past = list.find("\t\t<ITEM>", list.size() / 2 + 1000);
    const struct {
        const char *what;
        std::string plain;
        bool halves;
    } cases[] = {
        {"a list of megabytes, texts of two lines among them", list + tags, true},
        {"a comment from the first block to past the middle",
         list.substr(0, from) + "<!--\n" + list.substr(from, past - from) + "-->\n" + list.substr(past) + tags,
         false},
    };
    const size_t was = kel_xml2_parse_split_from(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seal(c.plain, "");
        // In one piece by expat; whole, in two halves, under a keep.
        Outcome out[2];
        kel_spare_blocks spare;
        for (int way = 0; way < 2; ++way) {
            kel_xml2_parse_split_from(way ? 0 : SIZE_MAX);
            std::optional<kel_spare_blocks::keep> keep;
            if (way)
                keep.emplace(spare);
            const size_t halves = kel_xml2_parse_halves_taken();
            kel_err_clear(s.st);
            t_all back;
            out[way] = {read_key(back, KEL_CRYPT_STREAM_AES, SECT_KEY, 0), s.text(), dump(back)};
            if (way) {
                EXPECT_EQ(kel_xml2_parse_halves_taken() - halves, c.halves ? 1u : 0u);
            }
        }
        EXPECT_EQ(out[0].rc, 0) << out[0].messages;
        EXPECT_EQ(out[1].rc, out[0].rc);
        EXPECT_EQ(out[1].messages, out[0].messages);
        EXPECT_EQ(out[1].records, out[0].records);
        // Where the halves joined, a block or more of the first half went
        // back to the system; the rest went to the keep.
        const size_t written = (c.plain.size() + kel_slab::BLOCK - 1) / kel_slab::BLOCK;
        if (c.halves) {
            EXPECT_LT(spare.size(), written);
        }
        EXPECT_GT(spare.size(), 0u);
    }
    kel_xml2_parse_split_from(was);
}

} // namespace
