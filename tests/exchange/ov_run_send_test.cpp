// The upload messages of a period pack: page and request file to the byte,
// the Base64 line breaks and their count, and the escaping that keeps the
// page's form intact whatever the company is called.
#include "exchange/ov_run_send.h"

#include "base/kel_base64.h"

#include <gtest/gtest.h>

namespace {

// The company name holds &, quotes and angle brackets so that every escape on the page shows. The
// period is January to March 2015.
ov_runUpload upload()
{
    ov_runUpload u;
    u.url = "http://127.0.0.1:8080/tz/scripts/ov_transfer.cgi";
    u.zrText = ov_runPeriodText(1, 3, 2015);
    u.fkn = 1234;
    u.firma = "Muster & Söhne \"Nord\" <GmbH>";
    u.packName = ov_runPackName(1234, 1, 3, 2015);
    u.email = "fibu@example.org";
    u.version = "2.0.88";
    u.pagePath = "/data/tmp/1426000000.html";
    return u;
}

TEST(RunSend, Base64LinesBreakAfter72ThenEvery71Characters)
{
    struct Case {
        size_t bytes;     // of the pack
        size_t chars;     // Base64 characters
        long datalen;
        std::vector<size_t> lines; // lengths, the last one possibly without LF
    } cases[] = {
        {105, 140, 141, {72, 68}},
        {107, 144, 146, {72, 71, 1}},
        {0, 0, 0, {0}},
    };
    // Shared by all cases, so each call must overwrite it.
    long datalen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string bytes(c.bytes, '\xA5');
        const std::string out = ov_runBase64Lines(bytes, &datalen);
        EXPECT_EQ(datalen, c.datalen);
        EXPECT_EQ(static_cast<long>(out.size()), c.datalen);
        std::vector<size_t> lines;
        size_t start = 0;
        // Splits at each line feed. The piece after the last one is always added, even when empty.
        for (size_t at; (at = out.find('\n', start)) != std::string::npos; start = at + 1)
            lines.push_back(at - start);
        lines.push_back(out.size() - start);
        EXPECT_EQ(lines, c.lines);
        std::string joined;
        for (char ch : out)
            if (ch != '\n')
                joined += ch;
        EXPECT_EQ(joined.size(), c.chars);
        EXPECT_EQ(kel_base64_decode(joined), bytes);
    }
    // The wrapping itself, on texts of any length.
    EXPECT_EQ(ov_runWrap72(std::string(143, 'A'), &datalen), std::string(72, 'A') + "\n" + std::string(71, 'A') + "\n");
    EXPECT_EQ(datalen, 145);
}

TEST(RunSend, PeriodTextAndPackNameTestTheLastMonthAgainstZero)
{
    EXPECT_EQ(ov_runPeriodText(3, 0, 2015), "03/2015");
    // bis equal to von still prints a range. In the pack name, bis 0 is replaced by von, giving
    // "03032015".
    EXPECT_EQ(ov_runPeriodText(3, 3, 2015), "03-03/2015");
    EXPECT_EQ(ov_runPeriodText(1, 12, 2015), "01-12/2015");
    EXPECT_EQ(ov_runPackName(1234, 3, 0, 2015), "001234_03032015.ov2");
    EXPECT_EQ(ov_runPackName(1234, 1, 12, 2015), "001234_01122015.ov2");
}

TEST(RunSend, PageCarriesEveryValueEscaped)
{
    const std::string page = ov_runPage(upload(), "QUJD\nREVG", 9);
    EXPECT_EQ(page, R"(<html>
<body bgcolor="#ffffff">
<form action="http://127.0.0.1:8080/tz/scripts/ov_transfer.cgi?type=abr" method="post">
<p><p><font face='Arial, Helvetica, sans-serif' size='5' color='#cd1486'>Ovanta Daten&uuml;bertragung</font></p></p><p>Die Daten der DiZo 01-03/2015 werden nach dem Dr&uuml;cken der Start-Taste &uuml;bertragen
</p><INPUT TYPE=SUBMIT VALUE="Daten&uuml;bertragung starten">
<INPUT TYPE=HIDDEN NAME=zraum VALUE="01-03/2015">
<INPUT TYPE=HIDDEN NAME=fkn VALUE="001234">
<INPUT TYPE=HIDDEN NAME=firma VALUE="Muster &amp; Söhne &quot;Nord&quot; &lt;GmbH&gt;">
<INPUT TYPE=HIDDEN NAME=back_url VALUE="file:///data/tmp/1426000000.html">
<INPUT TYPE=HIDDEN NAME=fname VALUE="001234_01032015.ov2">
<INPUT TYPE=HIDDEN NAME=EMAIL VALUE="fibu@example.org">
<INPUT TYPE=HIDDEN NAME=ov_release VALUE="2.0.88">
<INPUT TYPE=HIDDEN NAME=data VALUE="QUJD
REVG">
<INPUT TYPE=HIDDEN NAME=datalen VALUE="9">
</form>
</body>
</html>
)");
    EXPECT_EQ(ov_runHtmlEscape("a'b&c"), "a&#39;b&amp;c");
}

TEST(RunSend, RequestFileHasSixLinesThenTheLinesOfThePack)
{
    ov_runUpload u = upload();
    // Unlike the page, the request file carries the company name unescaped. The data follows as
    // is, without a trailing line feed.
    EXPECT_EQ(ov_runRequest(u, "keine@rz.example", "QUJD\nREVG"),
              "01-03/2015\n001234\nMuster & Söhne \"Nord\" <GmbH>\n001234_01032015.ov2\n2.0.88\nfibu@example.org\n"
              "QUJD\nREVG");
    u.email.clear();
    // With the email cleared, the fallback address takes its place. Offset 68 skips the first four
    // lines: 11, 7, 30 bytes for the name (ö counts as two) and 20.
    EXPECT_EQ(ov_runRequest(u, "keine@rz.example", "").substr(68), "2.0.88\nkeine@rz.example\n");
}

} // namespace
