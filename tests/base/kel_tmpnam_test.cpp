// Temporary files: created with their names, private, unique across threads.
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
            ASSERT_EQ(name.rfind(dir.path() + "/", 0), 0u);
            struct stat sb;
            ASSERT_EQ(stat(name.c_str(), &sb), 0);
            EXPECT_TRUE(S_ISREG(sb.st_mode));
            EXPECT_EQ(sb.st_size, 0);
            EXPECT_EQ(sb.st_mode & 0777, 0600u);
            unique.insert(name);
        }
    EXPECT_EQ(unique.size(), static_cast<size_t>(threads * per_thread));
    EXPECT_EQ(dir.entries().size(), unique.size());
}

TEST(Tmpnam, MissingDirectoryIsAFailureNotAnAbort)
{
    ov_test::TempDir dir;
    TmpdirOverride env(dir.file("gone"));
    errno = 0;
    EXPECT_FALSE(kel_tmpnam().has_value());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
