// ZIP writer and extractor: archives we write are checked by unzip and
// Python's zipfile; archives made by zip, and hostile ones built byte by
// byte here, are extracted by us.
#include "base/kel_zip.h"
#include "base/kel_zip_format.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kel_zip_fmt;
using ov_test::shell_out;
using ov_test::shell_quote;

std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string raw_deflate(const std::string &data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// One entry of a hand-made archive. The overrides go into the central
// directory, which is what the extractor believes.
struct RawEntry {
    std::string name;
    std::string data; // uncompressed
    bool deflated = false;
    bool descriptor = false; // streamed: local sizes 0, data descriptor behind the data
    std::optional<uint32_t> crc, csize, usize;
    uint16_t disk_start = 0;

    RawEntry(std::string n, std::string d, bool deflate = false)
        : name(std::move(n)), data(std::move(d)), deflated(deflate)
    {
    }
    RawEntry &streamed()
    {
        descriptor = true;
        return *this;
    }
    RawEntry &sizes(std::optional<uint32_t> c, std::optional<uint32_t> u)
    {
        csize = c;
        usize = u;
        return *this;
    }
};

struct RawArchive {
    std::vector<RawEntry> entries;
    std::string comment;
    uint16_t disk = 0;
};

std::string build(const RawArchive &a)
{
    std::string zip, cd;
    for (const RawEntry &e : a.entries) {
        std::string payload = e.deflated ? raw_deflate(e.data) : e.data;
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()),
                                                   static_cast<uInt>(e.data.size())));
        uint32_t offset = static_cast<uint32_t>(zip.size());
        uint16_t method = e.deflated ? METHOD_DEFLATED : METHOD_STORED;
        uint16_t flags = e.descriptor ? 8 : 0;
        put32(zip, SIG_LOCAL);
        put16(zip, 20);
        put16(zip, flags);
        put16(zip, method);
        put16(zip, 0);
        put16(zip, 0x21);
        put32(zip, e.descriptor ? 0 : crc);
        put32(zip, e.descriptor ? 0 : static_cast<uint32_t>(payload.size()));
        put32(zip, e.descriptor ? 0 : static_cast<uint32_t>(e.data.size()));
        put16(zip, static_cast<uint16_t>(e.name.size()));
        put16(zip, 0);
        zip += e.name + payload;
        if (e.descriptor) {
            put32(zip, 0x08074b50);
            put32(zip, crc);
            put32(zip, static_cast<uint32_t>(payload.size()));
            put32(zip, static_cast<uint32_t>(e.data.size()));
        }
        put32(cd, SIG_CENTRAL);
        put16(cd, 20);
        put16(cd, 20);
        put16(cd, flags);
        put16(cd, method);
        put16(cd, 0);
        put16(cd, 0x21);
        put32(cd, e.crc.value_or(crc));
        put32(cd, e.csize.value_or(static_cast<uint32_t>(payload.size())));
        put32(cd, e.usize.value_or(static_cast<uint32_t>(e.data.size())));
        put16(cd, static_cast<uint16_t>(e.name.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, e.disk_start);
        put16(cd, 0);
        put32(cd, 0);
        put32(cd, offset);
        cd += e.name;
    }
    uint32_t cd_offset = static_cast<uint32_t>(zip.size());
    zip += cd;
    put32(zip, SIG_END);
    put16(zip, a.disk);
    put16(zip, a.disk);
    put16(zip, static_cast<uint16_t>(a.entries.size()));
    put16(zip, static_cast<uint16_t>(a.entries.size()));
    put32(zip, static_cast<uint32_t>(cd.size()));
    put32(zip, cd_offset);
    put16(zip, static_cast<uint16_t>(a.comment.size()));
    return zip + a.comment;
}

// Relative path -> content ("/" for a directory) of everything below root,
// symbolic links left out.
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (auto &e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            continue;
        if (e.is_directory()) {
            out[rel] = "/";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out[rel] = ss.str();
        }
    }
    return out;
}

// Runs kel_zip_create from inside dir, by default with root "." as the
// backup does.
int create_from(const std::string &dir, const std::string &archive, kel_el_estack *st, const char *root = ".")
{
    std::string cwd = fs::current_path().string();
    fs::current_path(dir);
    int rc = kel_zip_create(archive, root, st);
    fs::current_path(cwd);
    return rc;
}

void make_sample_tree(const ov_test::TempDir &dir)
{
    dir.write("src/big", std::string(1000, 'a'));
    dir.write("src/one", "x");
    dir.write("src/empty", "");
    dir.write("src/sub/deeper/data.xml", bytes(50000, 1) + std::string(20000, '<'));
    dir.write("src/sub/noise.bin", bytes(3000, 2));
    dir.write("src/sub/zeros", std::string(2 << 20, '\0'));  // beyond the in-memory size
    dir.write("src/sub/random.bin", bytes(1536 * 1024, 4)); // the same, and deflate does not gain
    fs::create_directories(dir.file("src/sub/empty_dir"));
    fs::create_symlink("../big", dir.file("src/sub/link"));
    fs::create_directory_symlink(".", dir.file("src/loop"));
}

TEST(ZipCreate, TreePassesUnzipAndPythonAndExtractsBack)
{
    ov_test::TempDir dir;
    make_sample_tree(dir);
    ov_test::Stack s;
    std::string archive = dir.file("backup.ov2");
    ASSERT_EQ(create_from(dir.file("src"), archive, s.st), 0) << s.text();

    int rc = 0;
    std::string out = shell_out("unzip -t " + shell_quote(archive) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;

    std::string listing = shell_out("python3 -c " + shell_quote(R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(z.testzip())
for i in z.infolist():
    print(i.filename, i.compress_type, i.compress_size, i.file_size, i.create_version, i.extract_version, i.flag_bits)
)") + " " + shell_quote(archive) + " 2>&1");
    std::istringstream lines(listing);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "None") << listing;
    std::map<std::string, std::vector<long>> info;
    std::vector<std::string> order;
    std::string name;
    long method, csize, usize, made, needed, flags;
    while (lines >> name >> method >> csize >> usize >> made >> needed >> flags) {
        info[name] = {method, csize, usize, made, needed, flags};
        order.push_back(name);
    }
    ASSERT_FALSE(order.empty()) << listing;
    EXPECT_EQ(order.front(), "./");
    EXPECT_EQ(info.size(), 11u) << listing; // no links
    EXPECT_EQ(info.count("./loop/"), 0u);
    EXPECT_EQ(info.count("./sub/link"), 0u);
    EXPECT_EQ(info["./big"][0], 8);
    EXPECT_LT(info["./big"][1], 1000);
    EXPECT_EQ(info["./one"], (std::vector<long>{0, 1, 1, 10, 10, 0}));
    EXPECT_EQ(info["./empty"], (std::vector<long>{0, 0, 0, 10, 10, 0}));
    EXPECT_EQ(info["./sub/empty_dir/"], (std::vector<long>{0, 0, 0, 10, 10, 0}));
    EXPECT_EQ(info["./sub/noise.bin"][0], 0);
    EXPECT_EQ(info["./sub/zeros"][0], 8);
    EXPECT_EQ(info["./sub/random.bin"], (std::vector<long>{0, 1536 * 1024, 1536 * 1024, 10, 10, 0}));

    ASSERT_EQ(kel_zip_extract(archive, dir.file("restored"), s.st), 0) << s.text();
    auto restored = tree(dir.file("restored"));
    EXPECT_EQ(restored, tree(dir.file("src")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("restored/empty")));
}

TEST(ZipCreate, ArchiveTakesTheModeItIsGiven)
{
    // Backups hold keys: their archive is the owner's alone.
    ov_test::TempDir dir;
    dir.write("src/a", "a");
    ov_test::Stack s;
    for (auto [mode, perms] : {std::pair{mode_t(0600), fs::perms::owner_read | fs::perms::owner_write},
                               std::pair{mode_t(0644), fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::others_read}}) {
        ASSERT_EQ(kel_zip_create_in(dir.file("b.zip"), dir.file("src"), ".", s.st, mode), 0) << s.text();
        EXPECT_EQ(fs::status(dir.file("b.zip")).permissions() & fs::perms::all, perms);
    }
}

TEST(ZipCreate, LargeStoredFileLeavesNoDeflatedBytesBehind)
{
    // Deflate output of random bytes is longer than they are; the stored
    // bytes replace it and the archive ends right after its end record.
    ov_test::TempDir dir;
    std::string data = bytes(1536 * 1024, 5);
    dir.write("rand", data);
    ov_test::Stack s;
    ASSERT_EQ(create_from(dir.path(), dir.file("a.zip"), s.st, "rand"), 0) << s.text();
    EXPECT_EQ(fs::file_size(dir.file("a.zip")), LOCAL_SIZE + 4 + data.size() + CENTRAL_SIZE + 4 + END_SIZE);
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
    EXPECT_EQ(dir.read("out/rand"), data);
}

TEST(ZipCreate, RootBelowAGivenDirectoryMatchesTheWorkingDirectoryForm)
{
    // Same names and bytes as from inside the directory, and the working
    // directory stays where it was.
    ov_test::TempDir dir;
    make_sample_tree(dir);
    ov_test::Stack s;
    const fs::path cwd = fs::current_path();
    ASSERT_EQ(kel_zip_create_in(dir.file("in.zip"), dir.file("src"), "sub", s.st), 0) << s.text();
    EXPECT_EQ(fs::current_path(), cwd);
    ASSERT_EQ(create_from(dir.file("src"), dir.file("cwd.zip"), s.st, "sub"), 0) << s.text();
    EXPECT_EQ(dir.read("in.zip"), dir.read("cwd.zip"));
    ASSERT_EQ(kel_zip_extract(dir.file("in.zip"), dir.file("out"), s.st), 0) << s.text();
    EXPECT_EQ(tree(dir.file("out/sub")), tree(dir.file("src/sub")));
    EXPECT_EQ(kel_zip_create_in(dir.file("x.zip"), dir.file("src"), "missing", s.st), 1);
}

TEST(ZipCreate, ArchiveInsideTheTreeIsNotPackedIntoItself)
{
    ov_test::TempDir dir;
    dir.write("src/a", std::string(200000, 'z'));
    ov_test::Stack s;
    ASSERT_EQ(create_from(dir.file("src"), dir.file("src/self.zip"), s.st), 0) << s.text();
    int rc = 0;
    std::string out = shell_out("unzip -l " + shell_quote(dir.file("src/self.zip")), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.find(".self.zip.tmp"), std::string::npos) << out;
    EXPECT_NE(out.find("2 files"), std::string::npos) << out;
}

TEST(ZipCreate, FailureKeepsTheOldArchiveAndLeavesNoTemporary)
{
    ov_test::TempDir dir;
    dir.write("src/a", "data");
    ASSERT_EQ(mkfifo(dir.file("src/pipe").c_str(), 0600), 0);
    struct {
        const char *what;
        std::string root;
        const char *message;
    } cases[] = {
        {"special file", dir.file("src"), ": can not handle stat mode: "},
        {"missing root", dir.file("nothing"), "nothing) failed: lstat() (2; "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("out/old.zip", "old archive");
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_create(dir.file("out/old.zip"), c.root, s.st), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_TRUE(s.has(": kel_zip_crt_hndl_dir_next() failed")) << s.text();
        EXPECT_EQ(dir.read("out/old.zip"), "old archive");
        EXPECT_EQ(tree(dir.file("out")).size(), 1u);
    }
}

TEST(ZipCreate, LimitsOfTheFormatAreRefusedInsteadOfWrapping)
{
    struct {
        const char *what;
        void (*fill)(const ov_test::TempDir &);
        const char *message;
    } cases[] = {
        {"file above 4 GiB",
         [](const ov_test::TempDir &dir) {
             dir.write("src/huge", "");
             ASSERT_EQ(truncate(dir.file("src/huge").c_str(), (off_t(1) << 32) + 1), 0) << "no sparse file";
         },
         "huge: exceeds the 4 GiB limit of the zip format"},
        {"65537 entries",
         [](const ov_test::TempDir &dir) {
             for (int i = 0; i < 65535; ++i) // plus "small" and the root: 65537
                 std::ofstream(dir.file("src/f" + std::to_string(i)));
         },
         ": more than 65535 entries do not fit into a zip archive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        dir.write("src/small", "x");
        c.fill(dir);
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_create(dir.file("out.zip"), dir.file("src"), s.st), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_FALSE(fs::exists(dir.file("out.zip")));
    }
}

TEST(ZipExtract, ArchivesOfTheZipToolExtract)
{
    ov_test::TempDir dir;
    make_sample_tree(dir);
    fs::remove(dir.file("src/loop"));
    struct {
        const char *what;
        std::string command;
    } cases[] = {
        {"zip -r", "zip -qr ../a.zip ."},
        {"with comment", "zip -qr ../a.zip . && echo 'a comment' | zip -qz ../a.zip"},
        {"streamed", "zip -qr - . | cat > ../a.zip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.file("a.zip"));
        fs::remove_all(dir.file("out"));
        int rc = 0;
        shell_out("cd " + shell_quote(dir.file("src")) + " && " + c.command, &rc);
        ASSERT_EQ(rc, 0);
        ov_test::Stack s;
        ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
        auto expect = tree(dir.file("src"));
        expect["sub/link"] = expect["big"]; // zip follows links
        EXPECT_EQ(tree(dir.file("out")), expect);
    }
}

TEST(ZipExtract, WritesPrivateFilesAndFoldersWhateverTheArchiveSays)
{
    // A backup packed by hand keeps 0755 folders and 0644/0755 files in its
    // entries; what lands in the data directory is the owner's alone.
    ov_test::TempDir dir;
    dir.write("src/spool/004711/20150112/konten.xml", "chart");
    dir.write("src/spool/004711/run.sh", "#!/bin/sh");
    fs::permissions(dir.file("src/spool/004711/20150112/konten.xml"), fs::perms(0644));
    fs::permissions(dir.file("src/spool/004711/run.sh"), fs::perms(0755));
    int rc = 0;
    shell_out("cd " + shell_quote(dir.file("src")) + " && zip -qr ../a.zip .", &rc);
    ASSERT_EQ(rc, 0);
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
    EXPECT_EQ(ov_test::not_private(dir.file("out")), std::vector<std::string>{});
    EXPECT_EQ(dir.read("out/spool/004711/20150112/konten.xml"), "chart");
}

TEST(ZipExtract, HandMadeArchivesWithCommentDescriptorsAndEmptyFiles)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"d/", ""},
                 {"d/empty", ""},
                 RawEntry("d/streamed", std::string(5000, 'q'), true).streamed(),
                 {"d\\windows.txt", "backslash name"}};
    a.comment = "ten bytes!";
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
    std::map<std::string, std::string> expect{{"d", "/"},
                                              {"d/empty", ""},
                                              {"d/streamed", std::string(5000, 'q')},
                                              {"d/windows.txt", "backslash name"}};
    EXPECT_EQ(tree(dir.file("out")), expect);
}

TEST(ZipExtract, CrcMismatchStopsAndKeepsEarlierEntries)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"first", "fine"}, {"second", std::string(3000, 'b'), true}, {"third", "never"}};
    a.entries[1].crc = 12345;
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 1);
    uint32_t real = kel_zip_crc32(a.entries[1].data.data(), a.entries[1].data.size());
    EXPECT_EQ(s.top(), "uncompressed data crc32 does not match given crc32(second: 12345 != " + std::to_string(real) + ")");
    EXPECT_EQ(tree(dir.file("out")), (std::map<std::string, std::string>{{"first", "fine"}}));
}

TEST(ZipExtract, MalformedArchivesFailWithTheirMessages)
{
    ov_test::TempDir dir;
    RawArchive multi;
    multi.entries = {{"a", "x"}};
    multi.disk = 1;
    RawArchive multi_entry;
    multi_entry.entries = {{"a", "x"}};
    multi_entry.entries[0].disk_start = 2;
    RawArchive unnamed;
    unnamed.entries = {{"", "x"}};
    RawArchive bad_comment;
    bad_comment.entries = {{"a", "x"}};
    bad_comment.comment = "abc";
    std::string lying_comment = build(bad_comment);
    lying_comment.pop_back();
    struct {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"10-byte file", "0123456789", ": Could not find startpos of the last record"},
        {"empty file", "", ": Could not find startpos of the last record"},
        {"22 zero bytes", std::string(22, '\0'), ": Could not find startpos of the last record"},
        {"comment length does not match", lying_comment, ": Could not find startpos of the last record"},
        {"multi-disk", build(multi), ": multi-disk files not supportet"},
        {"entry on another disk", build(multi_entry), ": multi-disk files not supportet"},
        {"empty name", build(unnamed), ": dir record('1'): fname_len must be > 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("a.zip", c.bytes);
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

TEST(ZipExtract, UnsafeNamesAreRefusedBeforeAnythingIsWritten)
{
    ov_test::TempDir dir;
    std::string abs = dir.file("abs-target");
    std::vector<std::string> names{"../evil", "..\\evil", "a/../../evil", "/abs", abs, "C:\\evil", "c:/evil",
                                   std::string("ok\0/../../evil", 14), "./..", "."};
    for (const std::string &evil : names) {
        SCOPED_TRACE(evil);
        RawArchive a;
        a.entries = {{"fine.txt", "harmless"}, {evil, "payload"}};
        dir.write("a.zip", build(a));
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("box/out"), s.st), 1);
        EXPECT_TRUE(s.has("]: dir record('2'): unsafe entry name '")) << s.text();
        EXPECT_FALSE(fs::exists(dir.file("box/out")));
        EXPECT_FALSE(fs::exists(dir.file("evil")));
        EXPECT_FALSE(fs::exists(dir.file("box/evil")));
        EXPECT_FALSE(fs::exists(abs));
    }
}

TEST(ZipExtract, NothingIsWrittenThroughASymbolicLink)
{
    ov_test::TempDir dir;
    fs::create_directories(dir.file("outside"));
    fs::create_directories(dir.file("out"));
    fs::create_directory_symlink("../outside", dir.file("out/link"));
    fs::create_symlink("../outside/file", dir.file("out/flink"));
    for (const char *name : {"link/x", "link/sub/", "flink"}) {
        SCOPED_TRACE(name);
        RawArchive a;
        a.entries = {{name, "payload"}};
        dir.write("a.zip", build(a));
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 1);
        EXPECT_TRUE(s.has("; refusing to write through a symbolic link")) << s.text();
        EXPECT_TRUE(tree(dir.file("outside")).empty());
        EXPECT_TRUE(fs::is_symlink(dir.file("out/flink")));
    }
}

TEST(ZipExtract, LyingSizesStopWithoutAllocatingOrLeavingPartialFiles)
{
    ov_test::TempDir dir;
    std::string zeros(1 << 20, '\0');
    struct {
        const char *what;
        RawEntry entry;
        const char *message;
    } cases[] = {
        {"declares 4 GiB", RawEntry("f", "tiny", true).sizes(std::nullopt, 0xffffffffu),
         ": size is different from expected (4 != 4294967295)"},
        {"stored 4 GiB", RawEntry("f", "tiny").sizes(0xfffffff0u, 0xfffffff0u),
         "f: entry data (4294967280 bytes) lie outside the archive data"},
        {"inflates beyond the declared size", RawEntry("f", zeros, true).sizes(std::nullopt, 10u),
         ": size is different from expected ("},
        {"compressed data cut short", RawEntry("f", bytes(10000, 3), true).sizes(100u, std::nullopt),
         "f: compressed data end before the deflate stream"},
        {"stored sizes differ", RawEntry("f", "abcdef").sizes(std::nullopt, 5u),
         ": size is different from expected (6 != 5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawArchive a;
        a.entries = {c.entry};
        dir.write("a.zip", build(a));
        fs::remove_all(dir.file("out"));
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_TRUE(fs::is_empty(dir.file("out")));
    }
    RawArchive method;
    method.entries = {{"f", "x"}};
    std::string bytes_ = build(method);
    bytes_[8] = 12;      // bzip2, in the local header
    bytes_[32 + 10] = 12; // and in the central one, behind the 32 bytes of the first
    dir.write("a.zip", bytes_);
    ov_test::Stack s;
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 1);
    EXPECT_TRUE(s.has(": compress_method(12) is not supported")) << s.text();
}

TEST(ZipExtract, TargetWhoseParentIsMissingFails)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"f", "x"}};
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("no/such"), s.st), 1);
    EXPECT_TRUE(s.has("such; mkdir() (2; ")) << s.text();
    EXPECT_TRUE(s.has(": kel_zip_extract_crt_dirs_for(" + dir.file("no/such") + ") failed")) << s.text();
}

} // namespace
