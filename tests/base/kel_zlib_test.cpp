// gzip unpacking against files made by the gzip program: exact round trip,
// plain files copied, broken streams refused without leaving a destination.
#include "base/kel_zlib.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

// Text and noise, so that gzip has both compressible and incompressible runs.
std::string sample(size_t size)
{
    // Appends a fixed booking line and then 40 bytes from a linear congruential step until the
    // string is long enough, and cuts it to exactly `size`. The seed is fixed, so equal sizes give
    // equal bytes, and size 0 gives an empty string.
    std::string s;
    unsigned x = 12345;
    while (s.size() < size) {
        s += "Buchung 4711 Konto 1200 an 8400 Betrag 119,00 EUR\n";
        for (int i = 0; i < 40; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes bits from above the low 16 of the state, and the cast keeps the low 8 of those
            // as one byte.
            s.push_back(static_cast<char>(x >> 16));
        }
    }
    s.resize(size);
    return s;
}

// Collects the command's whole standard output. If popen fails, the result is an empty string.
std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string sha256_of(const std::string &path)
{
    // Reading from stdin keeps the file name out of the output, so the first 64 characters are
    // just the hex digest. An empty answer stays empty, and the caller's size check catches that.
    return run("sha256sum < '" + path + "'").substr(0, 64);
}

// Compresses `name` with the gzip program into `name`.gz.
void gzip(const TempDir &dir, const std::string &name)
{
    // A failing ASSERT here only returns from this helper, the gtest way, so the test goes on and
    // fails later on the missing .gz.
    ASSERT_EQ(std::system(("gzip -c '" + dir.file(name) + "' > '" + dir.file(name + ".gz") + "'").c_str()), 0);
}

TEST(Gunzip, RoundTripOfGzipOutputGivesTheInputBack)
{
    // With `longer_destination`, "out" already exists and is 5000 bytes longer than the input. A
    // matching hash then shows the old content was replaced, not written over from the start.
    struct Case {
        const char *what;
        size_t size;
        bool longer_destination;
    } cases[] = {
        {"empty file", 0, false},
        {"small file", 1000, false},
        {"many blocks over a longer destination", 700 * 1024, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("orig", sample(c.size));
        gzip(dir, "orig");
        if (c.longer_destination)
            dir.write("out", sample(c.size + 5000));
        Stack s;
        ASSERT_EQ(kel_zlib_unzip(dir.file("orig.gz").c_str(), dir.file("out").c_str(), s.st), 0) << s.text();
        std::string expected = sha256_of(dir.file("orig"));
        ASSERT_EQ(expected.size(), 64u) << "sha256sum did not answer";
        EXPECT_EQ(sha256_of(dir.file("out")), expected);
        // Exactly these three names show that no temporary file was left beside the destination.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"orig", "orig.gz", "out"}));
    }
}

TEST(Gunzip, PlainFileIsCopiedUnchanged)
{
    // The empty string and a short XML text have no gzip header, so both must come out byte for
    // byte.
    for (const std::string &content : {std::string(), std::string("<?xml version=\"1.0\"?>\n<UPDATE/>\n")}) {
        SCOPED_TRACE(content.size());
        TempDir dir;
        dir.write("plain", content);
        Stack s;
        ASSERT_EQ(kel_zlib_unzip(dir.file("plain").c_str(), dir.file("out").c_str(), s.st), 0) << s.text();
        EXPECT_EQ(dir.read("out"), content);
    }
}

TEST(Gunzip, BrokenStreamFailsWithTheZlibTextAndLeavesNoDestination)
{
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        const char *zlib_text;
        bool old_destination;
    } cases[] = {
        {"cut in the middle", [](std::string &gz) { gz.resize(gz.size() / 2); }, "(-5; unexpected end of file)",
         false},
        {"cut inside the header", [](std::string &gz) { gz.resize(6); }, "(-5; unexpected end of file)", false},
        {"cut before the check sum", [](std::string &gz) { gz.resize(gz.size() - 4); },
         "(-5; unexpected end of file)", true},
        {"wrong check sum", [](std::string &gz) { gz[gz.size() - 8] ^= 0x55; }, "(-3; incorrect data check)",
         false},
        {"wrong length", [](std::string &gz) { gz[gz.size() - 4] ^= 0x01; }, "(-3; incorrect length check)",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("orig", sample(200 * 1024));
        gzip(dir, "orig");
        std::string gz = dir.read("orig.gz");
        c.damage(gz);
        dir.write("orig.gz", gz);
        if (c.old_destination)
            dir.write("out", "old file");
        Stack s;
        EXPECT_EQ(kel_zlib_unzip(dir.file("orig.gz").c_str(), dir.file("out").c_str(), s.st), 1);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), dir.file("orig.gz") + "; gzread() " + c.zlib_text);
        // A second call without a stack must fail the same way, so reporting into a stack is
        // optional.
        EXPECT_EQ(kel_zlib_unzip(dir.file("orig.gz").c_str(), dir.file("out").c_str(), nullptr), 1);
        // Where an old "out" existed, it must keep its content; otherwise no "out" may appear at
        // all.
        if (c.old_destination)
            EXPECT_EQ(dir.read("out"), "old file");
        else
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"orig", "orig.gz"}));
    }
}

TEST(Gunzip, CorruptDataFailsAndLeavesNoDestination)
{
    TempDir dir;
    dir.write("orig", sample(200 * 1024));
    gzip(dir, "orig");
    std::string gz = dir.read("orig.gz");
    // Bytes 100 to 399 lie past the header inside the deflate data. Only the "-3" code is checked,
    // because zlib's text depends on where it notices the damage.
    for (size_t i = 100; i < 400; ++i)
        gz[i] = static_cast<char>(0xff);
    dir.write("orig.gz", gz);
    Stack s;
    EXPECT_EQ(kel_zlib_unzip(dir.file("orig.gz").c_str(), dir.file("out").c_str(), s.st), 1);
    EXPECT_EQ(s.top_message().rfind(dir.file("orig.gz") + "; gzread() (-3; ", 0), 0u) << s.top();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"orig", "orig.gz"}));
}

TEST(Gunzip, UnreadableSourceOrUnwritableDestinationIsReported)
{
    TempDir dir;
    dir.write("plain", "x");
    struct Case {
        const char *what;
        std::string source, destination, message;
    } cases[] = {
        {"missing source", dir.file("missing.gz"), dir.file("out"),
         dir.file("missing.gz") + "; gzopen() (2; No such file or directory)"},
        {"destination directory missing", dir.file("plain"), dir.file("no/out"),
         dir.file("no/out") + "; open() (2; No such file or directory)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        EXPECT_EQ(kel_zlib_unzip(c.source.c_str(), c.destination.c_str(), s.st), 1);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), c.message);
        // The full entry begins with the function name and a bracket, ahead of the message that
        // `top_message` returns.
        EXPECT_EQ(s.top().rfind("kel_zlib_unzip()[", 0), 0u);
    }
    // Neither failing case may create any file in the directory.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
}

TEST(Gunzip, WriteFailingHalfWayKeepsTheOldDestination)
{
    TempDir dir;
    // 700 KiB of output, so the unpacking takes several writes and the third one can fail part way
    // through.
    dir.write("orig", sample(700 * 1024));
    gzip(dir, "orig");
    dir.write("out", "old update file");
    Stack s;
    {
        ov_test::IoFault fault("write", 3);
        EXPECT_EQ(kel_zlib_unzip(dir.file("orig.gz").c_str(), dir.file("out").c_str(), s.st), 1);
    }
    // A failing write is reported without the path prefix that the open and gzread failures carry.
    EXPECT_EQ(s.top_message(), "write() (5; Input/output error)");
    EXPECT_EQ(dir.read("out"), "old update file");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"orig", "orig.gz", "out"}));
}

} // namespace
