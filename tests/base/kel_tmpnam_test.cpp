// Temporary files and directories: created with their names, private,
// unique across threads and within one second.
#include "base/kel_tmpnam.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Points TMPDIR elsewhere for the life of the object.
class TmpdirOverride {
public:
    // The earlier TMPDIR is kept so the destructor can put it back. An empty old value is treated
    // there as no value.
    explicit TmpdirOverride(const std::string &dir)
    {
        if (const char *old = std::getenv("TMPDIR"))
            old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirOverride()
    {
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// 8 threads make 25 names each. All 200 must be distinct, empty regular files of mode 0600 below
// the overridden TMPDIR.
TEST(Tmpnam, CreatesDistinctPrivateEmptyFilesFromManyThreads)
{
    ov_test::TempDir dir;
    TmpdirOverride env(dir.path());
    constexpr int threads = 8, per_thread = 25;
    std::vector<std::vector<std::string>> names(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&names, t] {
            for (int i = 0; i < per_thread; ++i)
                names[t].push_back(kel_tmpnam().value_or(""));
        });
    for (auto &th : pool)
        th.join();

    std::set<std::string> unique;
    for (const auto &list : names)
        for (const auto &name : list) {
            SCOPED_TRACE(name);
            // rfind at position 0 is a starts-with test on the directory and its slash.
            ASSERT_EQ(name.rfind(dir.path() + "/", 0), 0u);
            struct stat sb;
            ASSERT_EQ(stat(name.c_str(), &sb), 0);
            EXPECT_TRUE(S_ISREG(sb.st_mode));
            EXPECT_EQ(sb.st_size, 0);
            EXPECT_EQ(sb.st_mode & 0777, 0600u);
            unique.insert(name);
        }
    EXPECT_EQ(unique.size(), static_cast<size_t>(threads * per_thread));
    // The directory holds exactly the 200 files, so no call left a further file behind.
    EXPECT_EQ(dir.entries().size(), unique.size());
}

TEST(Tmpnam, MissingDirectoryIsAFailureNotAnAbort)
{
    ov_test::TempDir dir;
    // TMPDIR names a directory that does not exist. The call must return no value and set errno to
    // ENOENT instead of ending the process.
    TmpdirOverride env(dir.file("gone"));
    errno = 0;
    EXPECT_FALSE(kel_tmpnam().has_value());
    EXPECT_EQ(errno, ENOENT);
}

// Two work trees of the same second (the restore's and the backup's
// prefix) are two directories; a missing parent is a failure.
TEST(Tmpnam, DirectoriesOfTheSamePrefixAreDistinctAndPrivate)
{
    ov_test::TempDir dir;
    std::set<std::string> made;
    for (int i = 0; i < 20; ++i) {
        const std::optional<std::string> d = kel_mkdtemp(dir.path(), "1466006400-");
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->rfind(dir.path() + "/1466006400-", 0), 0u) << *d;
        // The length is the directory, "/", the 11-character prefix and 6 further characters.
        EXPECT_EQ(d->size(), dir.path().size() + 1 + 11 + 6) << *d;
        struct stat sb;
        ASSERT_EQ(lstat(d->c_str(), &sb), 0);
        EXPECT_TRUE(S_ISDIR(sb.st_mode));
        // Each new directory is the owner's alone: 0700, checked with lstat so a link would not
        // pass.
        EXPECT_EQ(sb.st_mode & 0777, 0700u);
        made.insert(*d);
    }
    EXPECT_EQ(made.size(), 20u);
    errno = 0;
    // A missing parent directory gives no value and ENOENT.
    EXPECT_FALSE(kel_mkdtemp(dir.file("gone"), "x").has_value());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
