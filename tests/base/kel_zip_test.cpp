// ZIP writer and extractor: archives we write are checked by unzip and
// Python's zipfile; archives made by zip, and hostile ones built byte by
// byte here, are extracted by us.
#include "base/kel_zip.h"
#include "base/kel_zip_format.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kel_zip_fmt;
using ov_test::build;
using ov_test::RawArchive;
using ov_test::RawEntry;
using ov_test::shell_out;
using ov_test::shell_quote;

// Gives deterministic pseudo-random bytes: a 32-bit linear congruential step per byte, keeping the
// top 8 bits. The same n and seed always give the same string, so the test data are reproducible.
// The result is the kind of data deflate cannot shrink.
std::string zipBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Relative path -> content ("/" for a directory) of everything below root,
// symbolic links left out.
std::map<std::string, std::string> tree(const std::string &root)
{
    // The map is keyed by relative path, so two trees compare equal only when the same names hold
    // the same bytes.
    std::map<std::string, std::string> out;
    // A missing root gives an empty map, so tests can compare against a target that was never
    // made.
    if (!fs::exists(root))
        return out;
    for (auto &e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // Links are skipped, and recursive_directory_iterator by default does not descend through
        // a directory link, so "loop" causes no endless walk.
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
    // This changes the working directory of the whole process, so it is put back right after the
    // call, whatever its result.
    fs::current_path(dir);
    int rc = kel_zip_create(archive, root, st);
    fs::current_path(cwd);
    return rc;
}

// Builds one tree for the create and extract tests, with an entry for each path the writer can
// take: text that compresses, a single byte, an empty file, noise, large zeros, large random
// bytes, an empty folder, a link to a file and a link to its own folder.
void make_sample_tree(const ov_test::TempDir &dir)
{
    dir.write("src/big", std::string(1000, 'a'));
    dir.write("src/one", "x");
    dir.write("src/empty", "");
    dir.write("src/sub/deeper/data.xml", zipBytes(50000, 1) + std::string(20000, '<'));
    dir.write("src/sub/noise.bin", zipBytes(3000, 2));
    dir.write("src/sub/zeros", std::string(2 << 20, '\0'));  // beyond the in-memory size
    dir.write("src/sub/random.bin", zipBytes(1536 * 1024, 4)); // the same, and deflate does not gain
    fs::create_directories(dir.file("src/sub/empty_dir"));
    fs::create_symlink("../big", dir.file("src/sub/link"));
    // The link points at its own directory; a walker that followed it would never end.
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
    // unzip -t checks every entry's CRC and exits 0 only when all of them match.
    std::string out = shell_out("unzip -t " + shell_quote(archive) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;

    // zipfile's testzip prints None when every entry reads back with a good CRC. Each further line
    // holds name, method, compressed size, size, creator version, needed version and flag bits, in
    // the order the loop below reads them.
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
    // The root itself is stored first, as "./".
    EXPECT_EQ(order.front(), "./");
    // 11 entries: "./", big, one, empty, sub/, sub/deeper/, data.xml, noise.bin, zeros, random.bin
    // and empty_dir/. Neither link is among them.
    EXPECT_EQ(info.size(), 11u) << listing; // no links
    EXPECT_EQ(info.count("./loop/"), 0u);
    EXPECT_EQ(info.count("./sub/link"), 0u);
    // Method 8 is deflate and 0 is stored. Repeated text is deflated, while one byte, noise and
    // random data are stored; the 2 MiB of zeros are deflated even though they exceed the
    // in-memory size.
    EXPECT_EQ(info["./big"][0], 8);
    EXPECT_LT(info["./big"][1], 1000);
    // Stored, one byte both ways, version 10 for maker and reader, and no flag bits, so no data
    // descriptor follows the data.
    EXPECT_EQ(info["./one"], (std::vector<long>{0, 1, 1, 10, 10, 0}));
    EXPECT_EQ(info["./empty"], (std::vector<long>{0, 0, 0, 10, 10, 0}));
    EXPECT_EQ(info["./sub/empty_dir/"], (std::vector<long>{0, 0, 0, 10, 10, 0}));
    EXPECT_EQ(info["./sub/noise.bin"][0], 0);
    EXPECT_EQ(info["./sub/zeros"][0], 8);
    EXPECT_EQ(info["./sub/random.bin"], (std::vector<long>{0, 1536 * 1024, 1536 * 1024, 10, 10, 0}));

    ASSERT_EQ(kel_zip_extract(archive, dir.file("restored"), s.st), 0) << s.text();
    auto restored = tree(dir.file("restored"));
    // Links are left out of both trees, so this compares every file and folder that was packed
    // with what came back.
    EXPECT_EQ(restored, tree(dir.file("src")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("restored/empty")));
}

TEST(ZipCreate, ArchiveTakesTheModeItIsGiven)
{
    // Backups hold keys: their archive is the owner's alone.
    ov_test::TempDir dir;
    dir.write("src/a", "a");
    ov_test::Stack s;
    // Each pass writes b.zip again with the given mode. The archive must carry exactly those bits:
    // first 0600, then 0644.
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
    std::string data = zipBytes(1536 * 1024, 5);
    dir.write("rand", data);
    ov_test::Stack s;
    ASSERT_EQ(create_from(dir.path(), dir.file("a.zip"), s.st, "rand"), 0) << s.text();
    // The archive is one local header with the 4-byte name "rand", the raw data, one central
    // record with the name again and the end record. Any leftover deflate output would make the
    // file longer.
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
    // kel_zip_create_in works below the given directory without changing the process's working
    // directory.
    EXPECT_EQ(fs::current_path(), cwd);
    ASSERT_EQ(create_from(dir.file("src"), dir.file("cwd.zip"), s.st, "sub"), 0) << s.text();
    // Both ways of naming the root give byte-identical archives.
    EXPECT_EQ(dir.read("in.zip"), dir.read("cwd.zip"));
    ASSERT_EQ(kel_zip_extract(dir.file("in.zip"), dir.file("out"), s.st), 0) << s.text();
    EXPECT_EQ(tree(dir.file("out/sub")), tree(dir.file("src/sub")));
    // A root that does not exist below the directory makes the call return 1.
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
    // A FIFO in the tree is a file kind the writer refuses to pack.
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
        // old.zip is rewritten before each case, so both cases start from the same old archive.
        dir.write("out/old.zip", "old archive");
        ov_test::Stack s;
        EXPECT_EQ(kel_zip_create(dir.file("out/old.zip"), c.root, s.st), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        // The directory walk's own failure is reported as well as its cause.
        EXPECT_TRUE(s.has(": kel_zip_crt_hndl_dir_next() failed")) << s.text();
        EXPECT_EQ(dir.read("out/old.zip"), "old archive");
        // out holds only old.zip, so no temporary archive is left beside it.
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
             // truncate makes a sparse file one byte over 4 GiB, so no disk space is used. On a
             // file system without sparse files, the assertion fails with its note.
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
        // A refused limit leaves no archive at all.
        EXPECT_FALSE(fs::exists(dir.file("out.zip")));
    }
}

TEST(ZipExtract, ArchivesOfTheZipToolExtract)
{
    ov_test::TempDir dir;
    make_sample_tree(dir);
    // zip follows links, so the link to its own folder is removed before zip runs.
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
        // Each command runs inside src, so the archive holds relative names. In the streamed case
        // zip writes to a pipe and cannot seek back to fill in sizes.
        shell_out("cd " + shell_quote(dir.file("src")) + " && " + c.command, &rc);
        ASSERT_EQ(rc, 0);
        ov_test::Stack s;
        ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
        auto expect = tree(dir.file("src"));
        // Since zip stores the file behind sub/link, the extracted tree has a plain copy of big
        // there.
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
    // The list of paths that are not the owner's alone must be empty, whatever modes zip recorded
    // for them.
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
                 RawEntry("d/plain", "a file by its Unix mode").attributes(0100644u << 16 | 0x20),
                 RawEntry("d/sub/", "").attributes(040755u << 16 | 0x10)};
    // The ten-character archive comment sits behind the end record, so the end record does not
    // fill the last 22 bytes of the file.
    a.comment = "ten bytes!";
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
    std::map<std::string, std::string> expect{{"d", "/"},
                                              {"d/empty", ""},
                                              {"d/streamed", std::string(5000, 'q')},
                                              {"d/plain", "a file by its Unix mode"},
                                              {"d/sub", "/"}};
    EXPECT_EQ(tree(dir.file("out")), expect);
}

TEST(ZipExtract, CrcMismatchStopsAndTakesBackWhatWasWritten)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"first", "fine"},
                 {"sub/deeper/early", "also fine"},
                 {"sub/second", std::string(3000, 'b'), true},
                 {"third", "never"}};
    // Only the third entry's stored CRC is wrong. The entries before it, and the folders made for
    // them, are written before the mismatch is found.
    a.entries[2].crc = 12345;
    dir.write("a.zip", build(a));
    // What was there before stays; so does the target, which existed.
    dir.write("out/mine", "schon da");
    ov_test::Stack s;
    kel_zip_extent x;
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
    EXPECT_EQ(x.faulty, kel_zip_extent::content::damaged);
    uint32_t real = kel_zip_crc32(a.entries[2].data.data(), a.entries[2].data.size());
    EXPECT_EQ(s.top(), "uncompressed data crc32 does not match given crc32(sub/second: 12345 != " +
                           std::to_string(real) + ")");
    // Everything this run had written is removed, while "mine" and the target that held it stay as
    // they were.
    EXPECT_EQ(tree(dir.file("out")), (std::map<std::string, std::string>{{"mine", "schon da"}}));
}

TEST(ZipExtract, UnpackedFilesAndFoldersAreTheOwnersOnly)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"d/", ""}, {"d/sub/file", "x"}, {"top", std::string(2000, 'y'), true}};
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st), 0) << s.text();
    // Folders come out as 0700, including the target itself.
    for (const char *path : {"out", "out/d", "out/d/sub"})
        EXPECT_EQ(fs::status(dir.file(path)).permissions() & fs::perms::all, fs::perms::owner_all) << path;
    // Files come out as 0600, whether they were stored or deflated.
    for (const char *path : {"out/d/sub/file", "out/top"})
        EXPECT_EQ(fs::status(dir.file(path)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << path;
}

TEST(ZipExtract, EntriesTheCallerDoesNotTakeArePassedOver)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"keep/a", "a"}, {"skip/b", "b"}, {"keep/.c", "c"}, {"keep/sub/", ""}};
    dir.write("a.zip", build(a));
    std::vector<std::string> asked;
    // take gets the entry name split into parts and whether the entry is a folder. Its result
    // decides whether the entry is written.
    auto take = [&](const std::vector<std::string> &parts, bool isDir) {
        std::string joined;
        for (const std::string &p : parts)
            joined += "/" + p;
        asked.push_back(joined + (isDir ? "/" : ""));
        // This keeps everything under "keep" whose last part does not start with a dot.
        return parts[0] == "keep" && parts.back()[0] != '.';
    };
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, take), 0) << s.text();
    // take is asked once for every entry, in archive order, including those it turns down.
    EXPECT_EQ(asked, (std::vector<std::string>{"/keep/a", "/skip/b", "/keep/.c", "/keep/sub/"}));
    // keep/.c and skip/b are not written; the folder keep comes from its entries' paths.
    EXPECT_EQ(tree(dir.file("out")),
              (std::map<std::string, std::string>{{"keep", "/"}, {"keep/a", "a"}, {"keep/sub", "/"}}));
}

// Archives that would fill the disk: more declared than an archive of their
// size can hold, several entries over one stretch of data, more than the
// disk has free (a large archive that is mostly a hole).
TEST(ZipExtract, ArchivesThatWouldFillTheDiskAreRefusedBeforeAnythingIsWritten)
{
    ov_test::TempDir dir;
    // The zeros entry declares 64 MiB, while its deflate stream is far smaller.
    const uint64_t big = 64u << 20;
    const ov_test::DeflatedZeros zeros = ov_test::deflated_zeros(big);
    RawArchive bomb;
    bomb.entries = {{"ok", "harmless"}, RawEntry::deflatedAs("zeros", zeros, static_cast<uint32_t>(big))};
    RawArchive shared;
    const ov_test::DeflatedZeros small = ov_test::deflated_zeros(100000);
    shared.entries = {RawEntry::deflatedAs("n0", small, 100000)};
    // n0 holds 100000 zeros. n1 to n19 point at n0's data, so the same bytes would be unpacked 20
    // times.
    for (int i = 1; i < 20; ++i)
        shared.entries.push_back(RawEntry::sharing("n" + std::to_string(i), 0));
    RawArchive inside; // the second entry's header lies in the first one's data
    inside.entries = {{"outer", std::string(200, 'o')}, {"inner", "x"}};
    std::string insideBytes = build(inside);
    // A local header is 30 bytes plus its name. "outer" has 5 bytes of name and 200 of data, so
    // inner's header starts at 235, and with its name and one data byte it covers 36 bytes.
    const std::string innerHeader = insideBytes.substr(30 + 5 + 200, 30 + 5 + 1);
    // Those 36 bytes are copied 50 bytes into outer's data, at offset 85.
    insideBytes.replace(30 + 5 + 50, innerHeader.size(), innerHeader);
    // The central directory's offset of "inner": behind its 46 + 5 bytes of
    // the first record, 42 bytes into its own.
    const size_t cd = insideBytes.size() - 22 - 2 * 46 - 10;
    // Only the low byte of the 4-byte offset is changed. The true offset 235 and the new one 85
    // both fit in one byte, so the upper three bytes stay 0.
    insideBytes[cd + 46 + 5 + 42] = static_cast<char>(30 + 5 + 50);

    struct statvfs vs;
    ASSERT_EQ(statvfs(dir.path().c_str(), &vs), 0);
    const uint64_t freeBytes = uint64_t(vs.f_bavail) * vs.f_frsize;
    RawArchive huge;
    const uint32_t each = 0xfffff000u;
    // Each entry declares just under 4 GiB. freeBytes / each + 2 entries together declare more
    // than the file system has free.
    const uint64_t count = freeBytes / each + 2;
    for (uint64_t i = 0; i < count; ++i)
        huge.entries.push_back(RawEntry::deflatedAs("h" + std::to_string(i), small, each));
    // The size given to write_with_gap, count * each / KEL_ZIP_MAX_RATIO plus 1 MiB, keeps the
    // declared bytes per archive byte within KEL_ZIP_MAX_RATIO. That leaves free space as the
    // reason for the refusal.
    ASSERT_TRUE(ov_test::write_with_gap(dir.file("huge.zip"), huge, count * each / KEL_ZIP_MAX_RATIO + (1u << 20)));

    dir.write("bomb.zip", build(bomb));
    dir.write("shared.zip", build(shared));
    dir.write("inside.zip", insideBytes);
    struct {
        const char *file;
        const char *message;
        kel_zip_extent::refusal refused;
        kel_zip_extent::content faulty;
    } const cases[] = {
        {"bomb.zip", " bytes unpacked from ", kel_zip_extent::refusal::ratio, kel_zip_extent::content::none},
        {"shared.zip", ": n1: entry data overlap those of n0", kel_zip_extent::refusal::none,
         kel_zip_extent::content::damaged},
        {"inside.zip", ": inner: entry data overlap those of outer", kel_zip_extent::refusal::none,
         kel_zip_extent::content::damaged},
        {"huge.zip", " bytes free", kel_zip_extent::refusal::space, kel_zip_extent::content::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ov_test::Stack s;
        kel_zip_extent x;
        EXPECT_EQ(kel_zip_extract(dir.file(c.file), dir.file("out"), s.st, {}, &x), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_EQ(x.refused, c.refused);
        EXPECT_EQ(x.faulty, c.faulty);
        // No case creates the target, so every refusal comes before the first write.
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
    ov_test::Stack s;
    kel_zip_extent x;
    // The bomb is run again to read the extent it reports.
    kel_zip_extract(dir.file("bomb.zip"), dir.file("out"), s.st, {}, &x);
    EXPECT_EQ(x.packed, fs::file_size(dir.file("bomb.zip")));
    // The 8 extra bytes are "harmless", counted beside the 64 MiB of zeros.
    EXPECT_EQ(x.unpacked, big + 8);
    kel_zip_extract(dir.file("huge.zip"), dir.file("out"), s.st, {}, &x);
    EXPECT_EQ(x.unpacked, count * each);
    EXPECT_LT(x.available, x.unpacked);
    EXPECT_GT(x.available, 0u);
    // The refusal counts only what the caller takes.
    ASSERT_EQ(kel_zip_extract(dir.file("bomb.zip"), dir.file("out"), s.st,
                              [](const std::vector<std::string> &parts, bool) { return parts[0] == "ok"; }),
              0)
        << s.text();
    EXPECT_EQ(tree(dir.file("out")), (std::map<std::string, std::string>{{"ok", "harmless"}}));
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
    // Dropping the last comment byte makes the end record claim 3 comment bytes where only 2
    // follow.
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
        kel_zip_extent x;
        // Every malformed archive counts as damaged and leaves no target.
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_EQ(x.faulty, kel_zip_extent::content::damaged);
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

TEST(ZipExtract, UnsafeNamesAreRefusedBeforeAnythingIsWritten)
{
    ov_test::TempDir dir;
    std::string abs = dir.file("abs-target");
    // A NUL would cut the name for any reader in C; a backslash is no
    // separator of ours and would make a flat name a deeper path.
    std::vector<std::string> names{"../evil", "..\\evil", "a/../../evil", "/abs", abs, "C:\\evil", "c:/evil",
                                   std::string("ok\0/../../evil", 14), "./..", ".",
                                   std::string("buchungen.xml\0.pdf", 18), std::string("evil\0", 5),
                                   "spool\\123456\\20150112\\bs.xml", "d\\windows.txt", "trailing\\"};
    for (const std::string &evil : names) {
        SCOPED_TRACE(evil);
        RawArchive a;
        a.entries = {{"fine.txt", "harmless"}, {evil, "payload"}};
        dir.write("a.zip", build(a));
        ov_test::Stack s;
        kel_zip_extent x;
        // The target lies inside box, which does not exist yet. Neither the target nor anything
        // outside it may appear.
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("box/out"), s.st, {}, &x), 1);
        EXPECT_TRUE(s.has("]: dir record('2'): unsafe entry name '")) << s.text();
        // A refused name is the entry's fault, not damage to the archive's structure.
        EXPECT_EQ(x.faulty, kel_zip_extent::content::entry);
        EXPECT_FALSE(fs::exists(dir.file("box/out")));
        EXPECT_FALSE(fs::exists(dir.file("evil")));
        EXPECT_FALSE(fs::exists(dir.file("box/evil")));
        EXPECT_FALSE(fs::exists(abs));
    }
}

// A link entry would land as a file holding its target's path (or, for a
// reader that makes links, lead outside): any entry that is not a file or
// a directory refuses the archive whole, also one the caller passes over.
TEST(ZipExtract, LinkAndSpecialEntriesRefuseTheWholeArchive)
{
    ov_test::TempDir dir;
    dir.write("out/mine", "schon da");
    // This snapshot lets each case prove that the existing target is left exactly as it was.
    const auto before = ov_test::tree_snapshot(dir.file("out"));
    struct {
        const char *what;
        RawEntry entry;
    } const cases[] = {
        {"link to a file outside", RawEntry::link("spool/004711/20150100/buchungen.xml", "/etc/passwd")},
        {"link to a directory", RawEntry::link("spool/004711/20150100/", "/")},
        {"relative link", RawEntry::link("keyring.xml", "../../etc/user/keyring.xml")},
        {"link passed over", RawEntry::link("unwanted", "/etc")},
        {"device", RawEntry("dev", "").attributes(020644u << 16)},
        {"pipe", RawEntry("fifo", "").attributes(010644u << 16)},
        {"socket", RawEntry("sock", "").attributes(0140755u << 16)},
        {"Windows reparse point", RawEntry("win", "C:\\Windows").attributes(0x400 | 0x20)},
    };
    auto take = [](const std::vector<std::string> &parts, bool) { return parts[0] != "unwanted"; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawArchive a;
        a.entries = {{"first", "fine"}, c.entry, {"last", "fine too"}};
        dir.write("a.zip", build(a));
        // Both an existing target and a new one are tried. The existing one must stay unchanged,
        // and the new one must never be made.
        for (const std::string target : {"out", "new"}) {
            ov_test::Stack s;
            kel_zip_extent x;
            EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file(target), s.st, take, &x), 1);
            // The special entry is the second of three, hence dir record('2'), and "first" must
            // not be written before it is found.
            EXPECT_TRUE(s.has("]: dir record('2'): '" + c.entry.name + "' is a link or special file")) << s.text();
            EXPECT_EQ(x.faulty, kel_zip_extent::content::entry);
        }
        EXPECT_EQ(ov_test::tree_snapshot(dir.file("out")), before);
        EXPECT_FALSE(fs::exists(dir.file("new")));
    }

    // The zip tool stores links as links when asked (-y).
    dir.write("src/target.xml", "real");
    fs::create_symlink("target.xml", dir.file("src/buchungen.xml"));
    int rc = 0;
    // -y makes zip store the link itself instead of the file it points to.
    shell_out("cd " + shell_quote(dir.file("src")) + " && zip -qry ../tool.zip .", &rc);
    ASSERT_EQ(rc, 0);
    ov_test::Stack s;
    EXPECT_EQ(kel_zip_extract(dir.file("tool.zip"), dir.file("new"), s.st), 1);
    EXPECT_TRUE(s.has("buchungen.xml' is a link or special file")) << s.text();
    EXPECT_FALSE(fs::exists(dir.file("new")));
}

TEST(ZipExtract, NothingIsWrittenThroughASymbolicLink)
{
    ov_test::TempDir dir;
    fs::create_directories(dir.file("outside"));
    fs::create_directories(dir.file("out"));
    fs::create_directory_symlink("../outside", dir.file("out/link"));
    fs::create_symlink("../outside/file", dir.file("out/flink"));
    // The three names cover a file through a folder link, a folder through that link, and a file
    // whose name is already a file link.
    for (const char *name : {"link/x", "link/sub/", "flink"}) {
        SCOPED_TRACE(name);
        RawArchive a;
        a.entries = {{name, "payload"}};
        dir.write("a.zip", build(a));
        ov_test::Stack s;
        kel_zip_extent x;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
        EXPECT_TRUE(s.has("; refusing to write through a symbolic link")) << s.text();
        // The link was there before: the target's fault, not the archive's.
        EXPECT_EQ(x.faulty, kel_zip_extent::content::none);
        EXPECT_TRUE(tree(dir.file("outside")).empty());
        // The file link itself is neither replaced nor followed.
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
        // Unless a case says otherwise, a lying size counts as damage to the archive.
        kel_zip_extent::content faulty = kel_zip_extent::content::damaged;
    } cases[] = {
        {"declares 4 GiB", RawEntry("f", "tiny", true).sizes(std::nullopt, 0xffffffffu),
         " bytes unpacked from ", kel_zip_extent::content::none},
        {"declares a little more", RawEntry("f", "tiny", true).sizes(std::nullopt, 100u),
         ": size is different from expected (4 != 100)"},
        {"stored 4 GiB", RawEntry("f", "tiny").sizes(0xfffffff0u, 0xfffffff0u),
         "f: entry data (4294967280 bytes) lie outside the archive data"},
        {"inflates beyond the declared size", RawEntry("f", zeros, true).sizes(std::nullopt, 10u),
         ": size is different from expected ("},
        {"compressed data cut short", RawEntry("f", zipBytes(10000, 3), true).sizes(100u, std::nullopt),
         "f: compressed data end before the deflate stream"},
        {"stored sizes differ", RawEntry("f", "abcdef").sizes(std::nullopt, 5u),
         ": size is different from expected (6 != 5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawArchive a;
        a.entries = {{"first", "fine"}, c.entry};
        dir.write("a.zip", build(a));
        // Each case starts without a target.
        fs::remove_all(dir.file("out"));
        ov_test::Stack s;
        kel_zip_extent x;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_EQ(x.faulty, c.faulty);
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
    // The method field is set to 12 in both headers of a one-entry archive. An unsupported method
    // is the entry's fault, not damage.
    RawArchive method;
    method.entries = {{"f", "x"}};
    std::string bytes_ = build(method);
    bytes_[8] = 12;      // bzip2, in the local header
    bytes_[32 + 10] = 12; // and in the central one, behind the 32 bytes of the first
    dir.write("a.zip", bytes_);
    ov_test::Stack s;
    kel_zip_extent x;
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
    EXPECT_TRUE(s.has(": compress_method(12) is not supported")) << s.text();
    EXPECT_EQ(x.faulty, kel_zip_extent::content::entry);
}

// A file and a folder of one name in one archive: whichever comes second
// finds the first in its way. The archive's fault, told as such.
TEST(ZipExtract, AFileAndAFolderOfOneNameRefuseTheArchive)
{
    ov_test::TempDir dir;
    // A file then a folder, a folder then a file, and a file where a later entry needs a folder.
    const std::vector<std::vector<RawEntry>> cases = {
        {{"tmp/a.pdf", "file"}, {"tmp/a.pdf/", ""}},
        {{"tmp/a.pdf/", ""}, {"tmp/a.pdf", "file"}},
        {{"tmp", "file"}, {"tmp/a.pdf", "file"}},
    };
    for (const auto &entries : cases) {
        SCOPED_TRACE(entries[0].name + " then " + entries[1].name);
        RawArchive a;
        a.entries = entries;
        dir.write("a.zip", build(a));
        ov_test::Stack s;
        kel_zip_extent x;
        EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x), 1);
        EXPECT_EQ(x.faulty, kel_zip_extent::content::entry) << s.text();
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

// Two entries that name one file: the second would silently replace the
// first (a period's bookings, a list), so the archive is refused whole,
// whatever the spelling of the names, also when the caller would pass the
// entries over. Folders named twice are harmless and stay allowed.
TEST(ZipExtract, OneFileNamedTwiceRefusesTheArchive)
{
    ov_test::TempDir dir;
    dir.write("out/mine", "schon da");
    const auto before = ov_test::tree_snapshot(dir.file("out"));
    // Each pair differs only by "./", a doubled slash or a "." part, all of which resolve to the
    // same path.
    const std::pair<const char *, const char *> twice[] = {
        {"tmp/DUPGUV0326.pdf", "tmp/DUPGUV0326.pdf"},
        {"./spool/123456/20150112/buchungen.xml", "./spool/123456/20150112/buchungen.xml"},
        {"./spool/123456/20150112/buchungen.xml", "spool/123456/20150112/buchungen.xml"},
        {"tmp/a.pdf", "tmp//a.pdf"},
        {"tmp/a.pdf", "./tmp/./a.pdf"},
        {"skip/b", "./skip/b"},
    };
    // Entries under "skip" are passed over, and the last pair must still be refused.
    auto take = [](const std::vector<std::string> &parts, bool) { return parts[0] != "skip"; };
    for (const auto &[first, second] : twice) {
        SCOPED_TRACE(std::string(first) + " and " + second);
        RawArchive a;
        // The first copy is the second entry and the second copy the fourth, matching the record
        // numbers in the message.
        a.entries = {{"fine", "fine"}, {first, "first copy"}, {"between", "x"}, {second, "second copy"}};
        dir.write("a.zip", build(a));
        for (const std::string target : {"out", "new"}) {
            ov_test::Stack s;
            kel_zip_extent x;
            EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file(target), s.st, take, &x), 1);
            EXPECT_TRUE(s.has("]: dir record('4'): '" + std::string(second) + "' names the same file as dir record('2')"))
                << s.text();
            EXPECT_EQ(x.faulty, kel_zip_extent::content::entry);
        }
        EXPECT_EQ(ov_test::tree_snapshot(dir.file("out")), before);
        EXPECT_FALSE(fs::exists(dir.file("new")));
    }

    // One folder twice, and names that differ only in case on a file
    // system that tells them apart, are no such pair.
    RawArchive a;
    // tmp/A.pdf and tmp/a.pdf are two files here, as the file system tells case apart.
    a.entries = {{"tmp/", ""}, {"./tmp/", ""}, {"tmp/A.pdf", "A"}, {"tmp/a.pdf", "a"}};
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    ASSERT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("new"), s.st), 0) << s.text();
    EXPECT_EQ(tree(dir.file("new")),
              (std::map<std::string, std::string>{{"tmp", "/"}, {"tmp/A.pdf", "A"}, {"tmp/a.pdf", "a"}}));
}

// A file system may take two names for one file (one that folds case);
// the later entry must not replace the earlier one there either. A bind
// mount makes "TMP" the same folder as "tmp" in a mount namespace of a
// child's own; without the right to make one the case is skipped.
TEST(ZipExtract, NamesTheFileSystemTakesForOneFileRefuseTheArchive)
{
    ov_test::TempDir dir;
    fs::create_directories(dir.file("out/tmp"));
    fs::create_directories(dir.file("out/TMP"));
    RawArchive a;
    a.entries = {{"tmp/", ""}, {"tmp/a.pdf", "first copy"}, {"TMP/a.pdf", "second copy"}};
    dir.write("a.zip", build(a));
    // Only the child changes its mount namespace, so the test process keeps its own view of the
    // file system.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child makes every mount private, so the bind stays out of the parent's view, then
        // binds out/tmp onto out/TMP. Any failed step exits 77.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.file("out/tmp").c_str(), dir.file("out/TMP").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        ov_test::Stack s;
        kel_zip_extent x;
        const int rc = kel_zip_extract(dir.file("a.zip"), dir.file("out"), s.st, {}, &x);
        const bool told = s.has("out/TMP/a.pdf; names the same file as an entry before it");
        // Each way the extraction could go wrong gets its own exit code, and 0 means all checks
        // held.
        _exit(rc != 1 ? 1 : !told ? 2 : x.faulty != kel_zip_extent::content::entry ? 3
                                      : fs::exists(dir.file("out/tmp/a.pdf")) ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: extracted, 2: not told, 3: not the archive's fault, 4: first copy left";
    // Outside the child's namespace TMP is a separate folder, so an empty out/tmp shows the first
    // copy was taken back.
    EXPECT_TRUE(tree(dir.file("out/tmp")).empty());
}

TEST(ZipExtract, TargetWhoseParentIsMissingFails)
{
    ov_test::TempDir dir;
    RawArchive a;
    a.entries = {{"f", "x"}};
    dir.write("a.zip", build(a));
    ov_test::Stack s;
    kel_zip_extent x;
    // "no" does not exist, so "such" cannot be made below it, and mkdir reports errno 2.
    EXPECT_EQ(kel_zip_extract(dir.file("a.zip"), dir.file("no/such"), s.st, {}, &x), 1);
    // A missing parent is the target's fault, so the archive is not marked faulty.
    EXPECT_EQ(x.faulty, kel_zip_extent::content::none);
    EXPECT_TRUE(s.has("such; mkdir() (2; ")) << s.text();
    EXPECT_TRUE(s.has(": kel_zip_extract_crt_dirs_for(" + dir.file("no/such") + ") failed")) << s.text();
}

} // namespace
