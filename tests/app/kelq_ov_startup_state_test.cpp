// The start-up steps that need no window: the directory check with the
// default user, reading the user file, the keyring and its repair, and the
// temporary directory.
#include "kelq_ov_state_testutil.h"

#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_keyring.h"
#include "base/kel_crypt_stream.h"
#include "support/io_fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using ov_test::StateFixture;
using ov_test::TestPeriod;

// Exercises the start-up steps of kelqOVState against real temporary directories and checks their
// effects both on disk and on the error stack. Most tests use StateFixture, whose data and tmp
// helpers reach files of one data directory and whose stack collects pushed errors. makeState and
// openState build a state over that directory. IoFault fails a chosen call of rename while it is
// in scope, so a write can be broken part-way and the test can check what is left behind. modeOf
// keeps only the permission bits of a path and gives 0 when stat fails, so a missing file never
// matches 0600.
mode_t modeOf(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? (sb.st_mode & 0777) : 0;
}

struct Integrity : StateFixture {};

TEST_F(Integrity, FreshDataDirectoryGetsTheDefaultUser)
{
    auto s = makeState();
    // checkIntegrity returns 0 on success and 1 on failure; the stack text is only printed when
    // the assertion fails.
    ASSERT_EQ(s->checkIntegrity(), 0) << stack.text();
    EXPECT_TRUE(fs::is_directory(data.path("mail")));
    // Both new files must be readable and writable by the owner alone, since the keyring holds the
    // company keys.
    EXPECT_EQ(modeOf(data.userPath()), 0600u);
    EXPECT_EQ(modeOf(data.keyringPath()), 0600u);

    int wrong = 0;
    // The fresh user file is read with "xj" as the second argument; a non-null result shows that
    // this opens it.
    auto user = ov_xml_user_read(data.userPath(), "xj", &wrong, stack.st);
    ASSERT_NE(user, nullptr) << stack.text();
    EXPECT_EQ(user->NAME, "xj");
    ASSERT_TRUE(user->KEYRING_KEY);
    // The keyring key is 32 lowercase hex digits, the ASCII form of a 16-byte key.
    EXPECT_TRUE(std::regex_match(user->KEYRING_KEY->str(), std::regex("[0-9a-f]{32}")));
    // The keyring opens only with the key from the user file, and a fresh one lists no company.
    auto ring = ov_xml_keyring_read(data.keyringPath(), user->KEYRING_KEY->c_str(), stack.st);
    ASSERT_NE(ring, nullptr) << stack.text();
    EXPECT_TRUE(ring->FIRMA_LIST.empty());

    // The key is fresh for every data directory.
    ov_test::TempDir other;
    // spool and etc/user are the directories checkIntegrity demands; the second state is then
    // built by hand over this other home.
    for (const char *d : {"spool", "etc/user"})
        fs::create_directories(other.file(d));
    kelqOVStateArgs args;
    args.datHome = other.path();
    kelqOVState s2(args, stack.st);
    ASSERT_EQ(s2.checkIntegrity(), 0);
    auto user2 = ov_xml_user_read(other.file("etc/user/ov.xml"), "xj", &wrong, stack.st);
    EXPECT_NE(user2->KEYRING_KEY, user->KEYRING_KEY);
}

TEST_F(Integrity, ExistingUserFilesStayAsTheyAre)
{
    // The cases run one after another in the same directory, so each case writes or removes both
    // files itself. The case with neither file is the fresh directory of the first test.
    struct Case {
        const char *what;
        bool user, keyring;
    } cases[] = {{"both", true, true}, {"only the user file", true, false}, {"only the keyring", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user)
            tmp.write("etc/user/ov.xml", "u");
        else
            fs::remove(data.userPath());
        if (c.keyring)
            tmp.write("etc/user/keyring.xml", "k");
        else
            fs::remove(data.keyringPath());
        // With either file present, the default user is not made, so a missing partner file stays
        // missing.
        ASSERT_EQ(makeState()->checkIntegrity(), 0);
        EXPECT_EQ(fs::exists(data.userPath()), c.user);
        EXPECT_EQ(fs::exists(data.keyringPath()), c.keyring);
    }
}

TEST_F(Integrity, MissingOrWrongDirectoriesFailBeforeAnythingIsCreated)
{
    // remove names the entry that is deleted, asFile puts an empty regular file in its place, and
    // msg is the text expected after its full path.
    struct Case {
        const char *what;
        const char *remove;
        bool asFile;
        std::string msg;
    } cases[] = {
        {"no spool", "spool", false, " existiert nicht"},
        {"etc is a file", "etc", true, " ist nicht Verzeichnis"},
        {"no etc/user", "etc/user", false, " existiert nicht"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        for (const char *d : {"spool", "etc/user"})
            fs::create_directories(dir.file(d));
        // Removing "etc" also takes etc/user with it.
        fs::remove_all(dir.file(c.remove));
        if (c.asFile)
            dir.write(c.remove, "");
        kelqOVStateArgs args;
        args.datHome = dir.path();
        kelqOVState s(args, stack.st);
        EXPECT_EQ(s.checkIntegrity(), 1);
        EXPECT_EQ(stack.top_message(), dir.file(c.remove) + c.msg);
        // The top entry carries the name of the failing function next to the message.
        EXPECT_NE(stack.top().find("kelqOV:checkIntegrity()["), std::string::npos);
        // The mail directory and the default user are made only after all checks pass, so a
        // failing check leaves neither behind.
        EXPECT_FALSE(fs::exists(dir.file("mail")));
        EXPECT_FALSE(fs::exists(dir.file("etc/user/ov.xml")));
        // Each case starts with an empty stack, so top_message shows that case's error.
        kel_err_clear(stack.st);
    }
    kelqOVStateArgs args;
    // A data home that does not exist is reported by its own path.
    args.datHome = tmp.file("nowhere");
    kelqOVState s(args, stack.st);
    EXPECT_EQ(s.checkIntegrity(), 1);
    EXPECT_EQ(stack.top_message(), tmp.file("nowhere") + " existiert nicht");
}

TEST_F(Integrity, FailedDefaultUserLeavesNeitherFile)
{
    // The first and then the second rename are failed in turn; in both runs neither user file and
    // no temporary may remain.
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        fs::remove(data.userPath());
        fs::remove(data.keyringPath());
        {
            ov_test::IoFault fault("rename", nth);
            // The fault ends with this scope, so the retry below runs without it.
            EXPECT_EQ(makeState()->checkIntegrity(), 1);
        }
        EXPECT_EQ(stack.top_message(), "createDefaultUser() fails");
        EXPECT_FALSE(fs::exists(data.userPath()));
        EXPECT_FALSE(fs::exists(data.keyringPath()));
        EXPECT_TRUE(fs::is_empty(data.path("etc/user"))); // no temporary left either
        kel_err_clear(stack.st);
        // The next start tries again and succeeds.
        ASSERT_EQ(makeState()->checkIntegrity(), 0) << stack.text();
        EXPECT_TRUE(fs::exists(data.userPath()));
    }
}

TEST_F(Integrity, MailThatCannotBeMadeFails)
{
    // A user already exists, so the only thing left to make is the mail directory.
    data.user();
    // A dangling link in its place: nothing is there, and nothing can be made.
    fs::create_symlink(tmp.file("nowhere/mail"), tmp.file("mail"));
    auto s = makeState();
    EXPECT_EQ(s->checkIntegrity(), 1);
    // The link's name exists although its target does not, so mkdir fails with EEXIST (17); the
    // message gives the path, the call, and the errno with its text.
    EXPECT_EQ(stack.top_message(), data.path("mail") + "; mkdir() (17; File exists)");
}

TEST_F(StateFixture, GenCryptKeyGivesSixteenFreshBytes)
{
    auto s = makeState();
    // A key-generating AES stream is handed to genCryptKey as its source.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, stack.st));
    unsigned char a[16], b[16];
    s->setClock([] { return std::time_t(1000); }); // a fixed clock does not fix the key
    ASSERT_EQ(s->genCryptKey(cs.get(), a), 0);
    ASSERT_EQ(s->genCryptKey(cs.get(), b), 0);
    // The keys are compared in their ASCII form; equal keys under a fixed clock would mean the
    // time alone seeds them.
    EXPECT_NE(kel_crypt_stream_key2ascii(a), kel_crypt_stream_key2ascii(b));
    // A clock returning -1 stands for a failing time(): genCryptKey returns 1 and names time() in
    // the error.
    s->setClock([] { return std::time_t(-1); });
    EXPECT_EQ(s->genCryptKey(cs.get(), a), 1);
    EXPECT_NE(stack.top_message().find("time() ("), std::string::npos);
}

TEST_F(StateFixture, ReadUserTellsWrongPasswordFromFailure)
{
    data.user("geheim");
    auto s = makeState();
    // An unrelated error is pushed first, so the test can check that neither a wrong password nor
    // a success adds to or clears the stack.
    kel_err_push(stack.st, -1, "unrelated");
    // 2 means wrong password, which is told apart by wrongPassword() and pushes no error.
    EXPECT_EQ(s->readUser("xj"), 2);
    EXPECT_TRUE(s->wrongPassword());
    EXPECT_EQ(stack.text(), "unrelated\n");
    EXPECT_EQ(s->readUser("geheim"), 0);
    ASSERT_NE(s->user(), nullptr);
    EXPECT_EQ(stack.text(), "unrelated\n");
    tmp.write("etc/user/ov.xml", "garbage");
    // An unreadable user file gives 1, pushes errors, and drops the user loaded before.
    EXPECT_EQ(s->readUser("geheim"), 1);
    EXPECT_GT(stack.size(), 1);
    EXPECT_EQ(s->user(), nullptr);
}

struct Repair : StateFixture {
    // These are the raw encrypted bytes, so any rewrite of the file shows up even if its content
    // is equal.
    std::string keyringBytes() { return tmp.read("etc/user/keyring.xml"); }
};

TEST_F(Repair, NoDuplicatesLeavesTheKeyringFileAlone)
{
    data.company(123);
    data.company(4711);
    data.user();
    const std::string before = keyringBytes();
    auto s = openState();
    EXPECT_EQ(s->repairKeyring(), 0);
    EXPECT_EQ(keyringBytes(), before);
    // With two distinct numbers nothing is retired, so no side file is made.
    EXPECT_FALSE(fs::exists(kelq_ov_keyringRetiredPath(tmp.path())));
}

TEST_F(Repair, SameTextTwiceBecomesOne)
{
    // Both entries carry the same number text; keyringEntry gives back the key it stored.
    const std::string k1 = data.keyringEntry("000123");
    const std::string k2 = data.keyringEntry("000123");
    data.user();
    auto s = openState();
    ASSERT_EQ(s->repairKeyring(), 0) << stack.text();
    ASSERT_EQ(s->keyring()->FIRMA_LIST.size(), 1u);
    // The first entry stays; the second goes to the retired file, which is encrypted with the same
    // keyring key.
    EXPECT_EQ(s->keyring()->FIRMA_LIST[0]->DATA_KEY, k1);
    auto onDisk = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), stack.st);
    ASSERT_EQ(onDisk->FIRMA_LIST.size(), 1u);
    auto side = ov_xml_keyring_read(kelq_ov_keyringRetiredPath(tmp.path()), data.keyringKey().c_str(), stack.st);
    ASSERT_NE(side, nullptr) << stack.text();
    ASSERT_EQ(side->FIRMA_LIST.size(), 1u);
    EXPECT_EQ(side->FIRMA_LIST[0]->DATA_KEY, k2);
}

TEST_F(Repair, TheKeyThatOpensTheCompanyStaysTheOtherIsRetired)
{
    // "123" comes first, but the company's files are written with the key of
    // "000123": a lookup by number would have taken the wrong key.
    const std::string wrong = data.keyringEntry("123");
    data.company(123);
    const std::string right = data.keyOf(123);
    TestPeriod p;
    data.period(123, p);
    data.user();
    auto s = openState();
    ASSERT_EQ(s->repairKeyring(), 0) << stack.text();
    ASSERT_EQ(s->keyring()->FIRMA_LIST.size(), 1u);
    // The entry kept is the one whose key matches the company's files, not the first one in the
    // list.
    EXPECT_EQ(s->keyring()->FIRMA_LIST[0]->DATA_KEY, right);
    auto side = ov_xml_keyring_read(kelq_ov_keyringRetiredPath(tmp.path()), data.keyringKey().c_str(), stack.st);
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->FIRMA_LIST.size(), 1u);
    // The retired entry keeps its number text exactly as it was written, "123".
    EXPECT_EQ(side->FIRMA_LIST[0]->FKN, "123");
    EXPECT_EQ(side->FIRMA_LIST[0]->DATA_KEY, wrong);
    // And the company opens.
    ASSERT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0) << stack.text();
    EXPECT_NE(s->firma(), nullptr);
}

TEST_F(Repair, FailedRewriteKeepsTheFileAndSays)
{
    data.keyringEntry("000123");
    data.keyringEntry("000123");
    data.user();
    const std::string before = keyringBytes();
    auto s = openState();
    {
        ov_test::IoFault fault("rename", 2); // the side file passes, the keyring fails
        EXPECT_EQ(s->repairKeyring(), 1);
    }
    // The failure is reported by naming the keyring write, and the keyring file keeps its old
    // bytes.
    EXPECT_EQ(stack.top_message(), "ov_xml_keyring_write() fails");
    EXPECT_EQ(keyringBytes(), before);
    // The side file it made goes again, as the keyring still holds the key.
    EXPECT_FALSE(fs::exists(kelq_ov_keyringRetiredPath(tmp.path())));
    EXPECT_EQ(s->keyring()->FIRMA_LIST.size(), 1u); // repaired in memory
}

TEST_F(Repair, FailedRewriteGivesAnExistingSideFileItsBytesBack)
{
    data.keyringEntry("000123");
    data.keyringEntry("000123");
    data.user();
    // A retired file is written beforehand, so the test can check that a failed repair restores it
    // instead of deleting it.
    auto old = ov_xml_keyring_new();
    auto e = ov_xml_key_firma_new();
    e->FKN = "000777";
    e->DATA_KEY = "00112233445566778899aabbccddeeff";
    old->FIRMA_LIST.push_back(std::move(e));
    ASSERT_EQ(ov_xml_keyring_write(old.get(), kelq_ov_keyringRetiredPath(tmp.path()), data.keyringKey().c_str(),
                                   stack.st),
              0);
    const std::string side = tmp.read("etc/user/keyring_retired.xml");
    auto s = openState();
    {
        ov_test::IoFault fault("rename", 2);
        EXPECT_EQ(s->repairKeyring(), 1);
    }
    EXPECT_EQ(stack.top_message(), "ov_xml_keyring_write() fails");
    // The side file must match its earlier bytes exactly.
    EXPECT_EQ(tmp.read("etc/user/keyring_retired.xml"), side);
}

TEST_F(StateFixture, CleanTmpEmptiesTheDirectoryWithoutFollowingLinks)
{
    tmp.write("tmp/alt.txt", "x");
    tmp.write("tmp/sub/tief.txt", "y");
    tmp.write("outside/keep.txt", "keep");
    // A link inside tmp points to a directory outside it, which cleanTmp must not empty.
    fs::create_directory_symlink(tmp.file("outside"), tmp.file("tmp/link"));
    auto s = makeState();
    kel_err_push(stack.st, -1, "unrelated");
    // Success leaves the unrelated error as the only entry.
    ASSERT_EQ(s->cleanTmp(), 0) << stack.text();
    EXPECT_TRUE(fs::is_directory(tmp.file("tmp")));
    EXPECT_TRUE(fs::is_empty(tmp.file("tmp")));
    EXPECT_EQ(tmp.read("outside/keep.txt"), "keep");
    EXPECT_EQ(stack.text(), "unrelated\n");

    // "tmp" itself a link: the link goes, its target stays.
    fs::remove(tmp.file("tmp"));
    // When tmp itself is a link, cleanTmp removes the link and makes a real directory in its
    // place.
    fs::create_directory_symlink(tmp.file("outside"), tmp.file("tmp"));
    ASSERT_EQ(s->cleanTmp(), 0);
    EXPECT_FALSE(fs::is_symlink(tmp.file("tmp")));
    EXPECT_TRUE(fs::is_directory(tmp.file("tmp")));
    EXPECT_EQ(tmp.read("outside/keep.txt"), "keep");
}

// Without the data directory's lock (nobody can write it) another start may
// be using what "tmp" holds: it stays. Where "tmp" is missing and cannot be
// made, the cause is left in plain words, not as an internal error.
TEST_F(StateFixture, CleanTmpWithoutTheLockRemovesNothing)
{
    tmp.write("tmp/in-use.txt", "x");
    auto s = makeState();
    // This makes the state act as if it did not hold the data directory's lock.
    s->setWithoutDataLock(true);
    ASSERT_EQ(s->cleanTmp(), 0) << stack.text();
    EXPECT_EQ(tmp.read("tmp/in-use.txt"), "x");
    // tmp exists, so there is no plain-language problem to report.
    EXPECT_EQ(s->plainProblem(), "");
    s->setWithoutDataLock(false);
    ASSERT_EQ(s->cleanTmp(), 0) << stack.text();
    EXPECT_TRUE(fs::is_empty(tmp.file("tmp")));
}

TEST(DataDirectoryProblems, ACauseTheUserCanActOnIsSaidPlainly)
{
    // The path is never touched; these functions only build text from the path and the errno.
    const std::string d = "/daten/ov";
    for (int err : {EACCES, EPERM}) {
        // For EACCES and EPERM the message names the data directory and the folder that cannot be
        // entered, and it never claims the folder is missing.
        const std::optional<std::string> t = kelq_ov_cannotEnter(d, d + "/spool", err);
        ASSERT_TRUE(t) << err;
        EXPECT_NE(t->find("Datenverzeichnis /daten/ov"), std::string::npos) << *t;
        EXPECT_NE(t->find("keine Berechtigung für den Ordner /daten/ov/spool"), std::string::npos) << *t;
        EXPECT_EQ(t->find("existiert nicht"), std::string::npos) << *t;
    }
    const struct {
        int err;
        const char *cause;
    } writes[] = {
        {EROFS, "schreibgeschützten Datenträger"},
        {EACCES, "keine Schreibberechtigung"},
        {EPERM, "keine Schreibberechtigung"},
    };
    for (const auto &c : writes) {
        const std::optional<std::string> t = kelq_ov_cannotMake(d, "tmp", "Arbeitsdateien", c.err);
        ASSERT_TRUE(t) << c.err;
        // rfind with position 0 checks that the message starts with this text.
        EXPECT_EQ(t->rfind("Ovanta kann im Datenverzeichnis /daten/ov nicht schreiben (", 0), 0u) << *t;
        EXPECT_NE(t->find(c.cause), std::string::npos) << *t;
        EXPECT_NE(t->find("der Ordner tmp für Arbeitsdateien fehlt"), std::string::npos) << *t;
    }
    // Anything else is no such cause: the message of the step stays.
    for (int err : {ENOENT, EIO, EEXIST, ENOTDIR, ENOSPC}) {
        // Any errno that is not a permission or read-only cause gives no message, so the caller
        // keeps the step's own error.
        EXPECT_FALSE(kelq_ov_cannotEnter(d, d, err)) << err;
        EXPECT_FALSE(kelq_ov_cannotMake(d, "tmp", "Arbeitsdateien", err)) << err;
    }
}

} // namespace
