// libFuzzer target: arbitrary bytes as a run record found in a data
// directory at start. "@A@", "@L@" and "@O@" in the input stand for the
// identities of a tree of the run's inside the directory, of a directory
// reached through a link and of a directory outside it, so that records
// which name real directories are tried too. However the record reads,
// settling it removes nothing outside the data directory and nothing
// through a link, and leaves no record behind.
#include "base/kel_run_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The fixture's directory, removed when the process ends normally.
struct scratch {
    std::string dir;
    scratch()
    {
        const char *t = std::getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/ov-run-record-fuzz-" + std::to_string(::getpid());
    }
    ~scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const std::string &base()
{
    static const scratch s;
    return s.dir;
}

std::string inode(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0 ? std::to_string(static_cast<unsigned long long>(sb.st_ino)) : "0";
}

void put(const std::string &path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path) << "x";
}

// The data directory with a tree aside, a link to the outside and the
// outside itself; made again where an input took the inside's tree.
void fixture()
{
    const std::string b = base();
    put(b + "/data/spool/.new-000001/20150100/info.xml");
    put(b + "/data/etc/user/keyring.xml");
    put(b + "/outside/keep/info.xml");
    std::error_code ec;
    if (!fs::is_symlink(b + "/data/spool/000003", ec))
        fs::create_directory_symlink(b + "/outside", b + "/data/spool/000003", ec);
}

std::string replaced(std::string text, const std::string &mark, const std::string &by)
{
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size())
        text.replace(at, mark.size(), by);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fixture();
    const std::string b = base();
    std::string text(reinterpret_cast<const char *>(data), size);
    text = replaced(text, "@A@", inode(b + "/data/spool/.new-000001"));
    text = replaced(text, "@L@", inode(b + "/outside/keep"));
    text = replaced(text, "@O@", inode(b + "/outside"));
    const std::string record = b + "/data/.ov-restore-record";
    std::ofstream(record, std::ios::binary) << text;

    kel_el_estack *st = kel_err_new();
    kel_run_record_recover(b + "/data", ".ov-restore-record", st);
    kel_err_free(st);
    std::error_code ec;
    if (!fs::exists(b + "/outside/keep/info.xml", ec) || !fs::is_symlink(b + "/data/spool/000003", ec) ||
        fs::exists(record, ec))
        std::abort();
    return 0;
}
