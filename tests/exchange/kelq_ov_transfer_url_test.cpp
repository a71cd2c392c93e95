// The query of an upload and the URL rule: which parts appear, how values
// are encoded, which URLs a request may go to, and that the query reaches
// the server exactly as built.
#include "exchange/kelq_ov_transfer_url.h"

#include "exchange/kelq_ov_file_transfer.h"
#include "support/estack.h"
#include "support/fake_datacentre.h"
#include "support/temp_dir.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

// In the table below, a null e-mail omits the part while an empty one keeps "email="; '+', space,
// '&', '#', '=', '%', '?' and '/' are percent-encoded, and '@', '_', '-' and '.' stay as typed;
// fkn 0 and datalen 0 are left out, and fkn is padded to six digits.
TEST(UploadQuery, PartsAppearAsGivenAndValuesAreEncoded)
{
    struct Case {
        const char *email;
        int fkn;
        long datalen;
        const char *query;
    } cases[] = {
        {nullptr, 0, 0, "type=abr_raw"},
        {"", 0, 0, "type=abr_raw&email="},
        {"fibu@example.org", 0, 0, "type=abr_raw&email=fibu@example.org"},
        {"a+b c&d@x.de", 0, 0, "type=abr_raw&email=a%2Bb%20c%26d@x.de"},
        {"müller@x.de", 0, 0, "type=abr_raw&email=m%FCller@x.de"},
        {"x#y=z%?/é€", 0, 0, "type=abr_raw&email=x%23y%3Dz%25%3F%2F%C3%A9%E2%82%AC"},
        {"fibu@example.org", 1234, 0, "type=abr_raw&email=fibu@example.org&fkn=001234"},
        {"a_b-c.d@x.de", 1234, 4711, "type=abr_raw&email=a_b-c.d@x.de&fkn=001234&datalen=4711"},
        {nullptr, 0, 145, "type=abr_raw&datalen=145"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(kelq_ovUploadQuery("abr_raw", c.email, c.fkn, c.datalen).toStdString(), c.query);
    }
    // A 2000-character address comes back whole: the query is not shortened.
    const std::string longMail = std::string(2000, 'a') + "@x.de";
    EXPECT_EQ(kelq_ovUploadQuery("abr_raw", longMail.c_str(), 0, 0).toStdString(), "type=abr_raw&email=" + longMail);
}

// Only http and https URLs with a host are taken; no scheme, other schemes, a missing host and an
// empty string are refused.
TEST(TransferUrl, OnlyWebUrlsWithAHostAreTaken)
{
    struct Case {
        const char *url;
        bool ok;
    } cases[] = {
        {"http://transfer.example/tz/scripts/ov_transfer.cgi", true},
        {"https://127.0.0.1:8443/x", true},
        {"::x", false},
        {"ftp://h/x", false},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"transfer.example/x", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(kelq_ovTransferUrlOk(QUrl(QString::fromUtf8(c.url))), c.ok);
    }
}

TEST(TransferUrl, QueryArrivesAsBuilt)
{
    // The fake data centre records each request, so the query it received can be compared with the
    // one that was built.
    ov_test::FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    ov_test::TempDir tmp;
    ov_test::Stack stack;
    const std::string longMail = std::string(2000, 'l') + "@x.de";
    for (const char *mail : {"a+b c&d@x.de", "müller@x.de", "fibu@example.org", longMail.c_str()}) {
        SCOPED_TRACE(mail);
        dc.clearRequests();
        QUrl url(QString::fromStdString(dc.scriptUrl()));
        const QString query = kelq_ovUploadQuery("abr_raw", mail, 1234, 99);
        // The built query is set as it stands; the test then checks that the server sees exactly
        // this text, with no encoding added or removed.
        url.setQuery(query);
        // A POST with a 20000 timeout, writing the answer into the temp directory.
        kelqDizoFileTransfer t(stack.st, url, nullptr, kelqDizoFileTransfer::FtModePost, 20000,
                               tmp.file("answer").c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        bool done = false;
        // Done on completion whether or not the transfer succeeded; the recorded request is what
        // is checked.
        QObject::connect(&t, &kelqDizoFileTransfer::ft_complete, &t, [&](bool) { done = true; });
        t.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        // Exactly one request per address, so a retry or a redirect would show here.
        ASSERT_EQ(dc.requestCount(), 1u);
        EXPECT_EQ(dc.requests()[0].query, query.toStdString());
    }
}

} // namespace
