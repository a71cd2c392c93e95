// The fake data centre checks what it is sent as strictly as the protocol
// asks, turns an upload into a list pack that independent tools accept, and
// guards its download with the MD5 the client checks.
#include "support/fake_datacentre.h"

#include "base/kel_md5.h"
#include "datafiles/ov_pack.h"
#include "exchange/ft/kel_ft_request.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "xml/kel_xml2_decrypt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov_test::FakeDataCentre;
using ov_test::shell_out;
using ov_test::shell_quote;

// The pack key used by writePack, by the company key set in evaluation mode and by makeListPack,
// so packs written here decrypt at the fake and list packs decrypt back here; giving a company
// another key makes its uploads unreadable.
constexpr const char *kKey = "00112233445566778899aabbccddeeff";

struct Fake : ::testing::Test {
    ov_test::TempDir tmp;
    FakeDataCentre dc;
    void SetUp() override
    {
        // A failing ASSERT in SetUp skips the test body, so no test runs against a fake that did
        // not start or a transfer library that was not initialised.
        ASSERT_TRUE(dc.ok()) << dc.error();
        ASSERT_EQ(kel_ft_global_init(), 0);
    }
    // Posts body as the one form part under query; the answer.
    std::string post(const std::string &query, const std::string &body)
    {
        // Every post reuses the files request and answer, overwriting the previous call's; on a
        // failed transfer the EXPECT fails but the old or missing answer is still read and
        // returned.
        tmp.write("request", body);
        kel_ft_result res;
        EXPECT_EQ(kel_ft_post((dc.scriptUrl() + "?" + query).c_str(), tmp.file("request").c_str(),
                              tmp.file("answer").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 20000,
                              &res),
                  0)
            << res.errorBuffer;
        return tmp.read("answer");
    }
    // The query of a raw upload: datalen must be the value fakeAbrRawRequest reports, and fkn is
    // given with six digits, e.g. rawQuery(300) ends in "fkn=001234&datalen=300".
    std::string rawQuery(long datalen, const char *fkn = "001234")
    {
        return std::string("type=abr_raw&email=fibu@example.org&fkn=") + fkn + "&datalen=" + std::to_string(datalen);
    }
};

// A period pack of company fkn, January to December 2015.
std::string writePack(const ov_test::TempDir &tmp, int fkn, const char *bis, bool final)
{
    // Builds a minimal pack with an empty main part, writes it encrypted with kKey to pack.ov2 and
    // returns its bytes; each call overwrites that file.
    auto p = ov_xml_pack_new();
    p->OV_VERSION = "2.0.88";
    p->INFO = ov_xml_info_new();
    p->INFO->FKN = std::to_string(fkn);
    p->INFO->ZR_JAHR = "2015";
    p->INFO->ZR_VON = "01";
    // bis goes into ZR_BIS as given: "12" with final for the whole year, "00" without it for the
    // one-month preliminary pack.
    p->INFO->ZR_BIS = bis;
    if (final)
        p->INFO->IS_FINAL = "1";
    p->KEL_XML2_MAIN = kel_xml2_cel_main_new();
    ov_test::Stack s;
    EXPECT_EQ(ov_xml_pack_write(p.get(), tmp.file("pack.ov2"), kKey, s.st), 0) << s.text();
    return tmp.read("pack.ov2");
}

TEST_F(Fake, DirectUploadIsCheckedLineByLine)
{
    // The explicit length 47 keeps the NUL and the CR LF, which a plain C string would cut at the
    // NUL; the 200 'z's make the data wrap over several lines.
    const std::string pack = std::string("pack bytes \0\r\n with a body long enough to wrap ", 47) +
                             std::string(200, 'z');
    // Filled by fakeAbrRawRequest with the length the query must announce.
    long datalen = 0;
    const std::string good = ov_test::fakeAbrRawRequest("01-12/2015", 1234, "Muster GmbH", "001234_01122015.ov2",
                                                         "fibu@example.org", pack, &datalen);
    // Only this correct request is accepted, so exactly one upload is recorded; every case below
    // must be refused without adding one.
    EXPECT_EQ(post(rawQuery(datalen), good), "ok: 1\n");
    ASSERT_EQ(dc.uploads().size(), 1u);
    const ov_test::FakeUpload u = dc.uploads()[0];
    EXPECT_EQ(u.period, "01-12/2015");
    EXPECT_EQ(u.fkn, "001234");
    EXPECT_EQ(u.firma, "Muster GmbH");
    EXPECT_EQ(u.email, "fibu@example.org");
    EXPECT_EQ(u.pack, pack);

    const size_t headEnd = good.find("fibu@example.org\n") + 17;
    const std::string wrapped = good.substr(headEnd);
    // Each case changes one thing in the good request: a datalen one short, a dropped first line
    // (the fkn then stands where the period should), a pack name missing a digit, another version,
    // no email, or a line break inserted after 70 bytes of data; only the prefix of the answer is
    // compared.
    struct Case {
        const char *what;
        std::string query, body, reason;
    } cases[] = {
        {"datalen one short", rawQuery(datalen - 1), good, "error: datalen"},
        {"five header lines", rawQuery(datalen), good.substr(good.find('\n') + 1), "error: bad period"},
        {"no header at all", rawQuery(datalen), "01/2015\n", "error: fewer than six header lines"},
        {"fkn of query differs", rawQuery(datalen, "004321"), good, "error: fkn of query and data differ"},
        {"pack name", rawQuery(datalen),
         "01-12/2015\n001234\nMuster GmbH\n001234_0112015.ov2\n2.0.88\nfibu@example.org\n" + wrapped,
         "error: bad pack name"},
        {"version", rawQuery(datalen),
         "01-12/2015\n001234\nMuster GmbH\n001234_01122015.ov2\n2.0.89\nfibu@example.org\n" + wrapped,
         "error: bad version"},
        {"no e-mail in the query", "type=abr_raw&fkn=001234&datalen=" + std::to_string(datalen), good,
         "error: no email"},
        {"line break moved", rawQuery(datalen),
         good.substr(0, headEnd) + wrapped.substr(0, 70) + "\n" + wrapped.substr(70, datalen - 71), "error: bad line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = post(c.query, c.body);
        EXPECT_EQ(answer.substr(0, c.reason.size()), c.reason) << answer;
    }
    // Still one: no refused request is recorded as an upload.
    EXPECT_EQ(dc.uploads().size(), 1u);
}

// Posts as a browser form does, through Python's urllib: url-encoded fields under type=abr, the
// data with CR LF ends, and datalen as computed for LF ends, so the upload is accepted only if
// each CR LF counts as one byte.
TEST_F(Fake, BrowserFormArrivesWithCrLfAndCountsLfOnce)
{
    const std::string pack(500, 'p');
    long datalen = 0;
    const std::string request = ov_test::fakeAbrRawRequest("03/2015", 1234, "A & B", "001234_03032015.ov2",
                                                            "fibu@example.org", pack, &datalen);
    // Only the wrapped data after the header goes into the data field; the header values travel as
    // separate form fields.
    const std::string wrapped = request.substr(request.find("fibu@example.org\n") + 17);
    tmp.write("data", wrapped);
    // What a browser posts: the fields in page order, line ends as CR LF.
    const std::string script = R"(import sys, urllib.parse, urllib.request
data = open(sys.argv[2]).read().replace('\n', '\r\n')
fields = [('zraum', '03/2015'), ('fkn', '001234'), ('firma', 'A & B'), ('back_url', 'file:///tmp/1.html'),
          ('fname', '001234_03032015.ov2'), ('EMAIL', 'fibu@example.org'), ('ov_release', '2.0.88'),
          ('data', data), ('datalen', sys.argv[3])]
body = urllib.parse.urlencode(fields).encode('latin-1')
print(urllib.request.urlopen(sys.argv[1] + '?type=abr', body).read().decode(), end='')
)";
    int status = -1;
    // Each argument is quoted, so the script, the URL and the path reach Python unchanged by the
    // shell.
    const std::string answer = shell_out("python3 -c " + shell_quote(script) + " " + shell_quote(dc.scriptUrl()) +
                                             " " + shell_quote(tmp.file("data")) + " " + std::to_string(datalen),
                                         &status);
    EXPECT_EQ(status, 0);
    // This path answers in HTML, so the ok sits inside a paragraph instead of the raw path's plain
    // "ok: 1\n".
    EXPECT_NE(answer.find("<p>ok: 1</p>"), std::string::npos) << answer;
    ASSERT_EQ(dc.uploads().size(), 1u);
    EXPECT_EQ(dc.uploads()[0].firma, "A & B");
    EXPECT_EQ(dc.uploads()[0].pack, pack);
    // Field 7 is data, the eighth in page order; finding CR LF in it shows the line ends reached
    // the fake unchanged.
    EXPECT_NE(dc.requests().at(0).form.at(7).second.find("\r\n"), std::string::npos);
}

// With a company key set, an accepted upload queues a list pack for that company; the test
// decrypts it, checks its zip MD5, and has unzip, qpdf and pdftotext accept the PDFs inside.
TEST_F(Fake, UploadInEvaluationModeQueuesAListPackThatToolsAccept)
{
    dc.setCompanyKey(4711, kKey);
    const std::string pack = writePack(tmp, 4711, "12", true);
    long datalen = 0;
    const std::string body = ov_test::fakeAbrRawRequest("01-12/2015", 4711, "Muster GmbH", "004711_01122015.ov2",
                                                        "fibu@example.org", pack, &datalen);
    EXPECT_EQ(post(rawQuery(datalen, "004711"), body), "ok: 1\n");
    ASSERT_EQ(dc.queue(4711).size(), 1u);
    const ov_test::FakeListPack list = dc.queue(4711)[0];
    // userdata holds the company, the period with a two-digit year and the final flag, 1 here and
    // 0 for the monthly pack below.
    EXPECT_EQ(list.userdata, "listpack;004711;01-12/15;1");
    tmp.write("list.ov2", list.bytes);

    ov_test::Stack s;
    std::string userdata;
    // Decrypting with the same key gives the zip and its userdata; the zip's MD5 must equal
    // zipMd5, the value cleanup later matches.
    ASSERT_EQ(kel_xml2_decrypt2(tmp.file("list.ov2").c_str(), tmp.file("list.zip").c_str(), kKey, 1, 0, &userdata, 0,
                                s.st),
              0)
        << s.text();
    EXPECT_EQ(userdata, "listpack;004711;01-12/15;1");
    EXPECT_EQ(kel_md5_hex_str(tmp.read("list.zip")), list.zipMd5);
    int status = -1;
    const std::string listing = shell_out("unzip -t " + shell_quote(tmp.file("list.zip")) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("tmp/XGUV0112.pdf"), std::string::npos) << listing;
    EXPECT_NE(listing.find("tmp/XSLD0112.pdf"), std::string::npos) << listing;
    shell_out("cd " + shell_quote(tmp.path()) + " && unzip -q list.zip -d out", &status);
    ASSERT_EQ(status, 0);
    // Each PDF must pass qpdf's structural check and carry the company and period as text.
    for (const char *pdf : {"out/tmp/XGUV0112.pdf", "out/tmp/XSLD0112.pdf"}) {
        SCOPED_TRACE(pdf);
        const std::string check = shell_out("qpdf --check " + shell_quote(tmp.file(pdf)) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string text = shell_out("pdftotext " + shell_quote(tmp.file(pdf)) + " -");
        EXPECT_NE(text.find("004711 01-12/15"), std::string::npos) << text;
    }

    // A one-month preliminary period; another key refuses the upload.
    writePack(tmp, 4711, "00", false);
    // writePack has just rewritten pack.ov2, so this request carries the monthly pack.
    const std::string monthly = ov_test::fakeAbrRawRequest("01/2015", 4711, "Muster GmbH", "004711_01012015.ov2",
                                                           "fibu@example.org", tmp.read("pack.ov2"), &datalen);
    EXPECT_EQ(post(rawQuery(datalen, "004711"), monthly), "ok: 1\n");
    ASSERT_EQ(dc.queue(4711).size(), 2u);
    EXPECT_EQ(dc.queue(4711)[1].userdata, "listpack;004711;01/15;0");
    // Another period gives another zip and MD5, so the two queued packs stay apart for cleanup.
    EXPECT_NE(dc.queue(4711)[1].zipMd5, list.zipMd5);
    // Under another key the fake cannot decrypt the same pack and refuses it.
    dc.setCompanyKey(4711, "ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(post(rawQuery(datalen, "004711"), monthly), "error: pack cannot be read\n");
}

// download_test answers with the queue's count, download with an MD5 line followed by the packs,
// and cleanup removes one pack by its zip MD5.
TEST_F(Fake, DownloadIsGuardedByTheMd5OfEverythingAfterItsFirstLine)
{
    std::string error;
    auto a = FakeDataCentre::makeListPack(4711, "01/15", false, kKey, "a", &error);
    auto b = FakeDataCentre::makeListPack(4711, "02/15", true, kKey, "b", &error);
    ASSERT_TRUE(a && b) << error;
    // An empty queue answers "no data" to download but "ok: 0" to download_test.
    EXPECT_EQ(post("type=download&fkn=004711", "0"), "no data\n");
    EXPECT_EQ(post("type=download_test&fkn=004711", "0"), "ok: 0\n");
    dc.queuePack(*a);
    dc.queuePack(*b);
    EXPECT_EQ(post("type=download_test&fkn=004711", "0"), "ok: 2\n");
    // The queue is per company: another fkn still sees none.
    EXPECT_EQ(post("type=download_test&fkn=000001", "0"), "ok: 0\n");

    const std::string reply = post("type=download&fkn=004711", "0");
    const size_t eol = reply.find('\n');
    ASSERT_NE(eol, std::string::npos);
    tmp.write("rest", reply.substr(eol + 1));
    // md5sum starts with the 32 hex digits of the digest of everything after the reply's first
    // line.
    const std::string md5sum = shell_out("md5sum < " + shell_quote(tmp.file("rest")));
    EXPECT_EQ(reply.substr(0, eol), "ok: " + md5sum.substr(0, 32));
    EXPECT_EQ(reply.substr(eol + 1, 14), "<?xml version=");
    // The second pack begins on a later line, after the first one's XML.
    EXPECT_NE(reply.find("\n<?xml version=", eol + 2), std::string::npos);

    // With CR LF on, the reply differs but equals the LF reply once every CR before an LF is
    // dropped; the flag is reset so later downloads are unaffected.
    dc.setCrlf(true);
    const std::string crlf = post("type=download&fkn=004711", "0");
    dc.setCrlf(false);
    EXPECT_NE(crlf, reply);
    std::string lf;
    for (size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf += crlf[i];
    EXPECT_EQ(lf, reply);

    // Only the MD5 line changes and the body stays byte for byte the same, so only the client's
    // check can tell.
    dc.setWrongMd5(true);
    const std::string wrong = post("type=download&fkn=004711", "0");
    dc.setWrongMd5(false);
    EXPECT_NE(wrong.substr(0, eol), reply.substr(0, eol));
    EXPECT_EQ(wrong.substr(eol), reply.substr(eol));

    // Cleanup removes just the pack with the given zip MD5, leaving b; once both are gone download
    // answers "no data" again.
    EXPECT_EQ(post("type=cleanup&fkn=004711&md5=" + a->zipMd5, "0"), "ok\n");
    ASSERT_EQ(dc.queue(4711).size(), 1u);
    EXPECT_EQ(dc.queue(4711)[0].zipMd5, b->zipMd5);
    EXPECT_EQ(post("type=cleanup&fkn=004711&md5=" + b->zipMd5, "0"), "ok\n");
    EXPECT_TRUE(dc.queue(4711).empty());
    EXPECT_EQ(post("type=download&fkn=004711", "0"), "no data\n");
}

// secret lies beside the updates directory, so serving it would mean leaving it, whether through a
// plain or a percent-encoded "..".
TEST_F(Fake, UpdateFilesStayInsideTheirDirectory)
{
    tmp.write("updates/.index.xml", "<index/>");
    tmp.write("secret", "not to be served");
    dc.serveUpdates(tmp.file("updates"));
    struct Case {
        const char *path;
        std::string answer;
    } cases[] = {
        {"/linux/.index.xml", "<index/>"},
        {"/linux/../secret", "not found\n"},
        {"/linux/%2e%2e/secret", "not found\n"},
        {"/win/.index.xml", "not found\n"},
        {"/linux/", "not found\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        kel_ft_result res;
        // kel_ft_get returns 0 for "not found" as well, since any answer body counts; the check is
        // on what was written to got.
        EXPECT_EQ(kel_ft_get((dc.updateUrl() + c.path).c_str(), tmp.file("got").c_str(), nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, 20000, &res),
                  0);
        EXPECT_EQ(tmp.read("got"), c.answer);
    }
}

} // namespace
