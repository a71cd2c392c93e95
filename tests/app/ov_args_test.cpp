// The command line: options alone and together, the period option, errors
// that keep parsing going, the remaining arguments, and the directories that
// come from the environment or the INI file when the options leave them out.
#include "app/ov_args.h"

#include "ov_env.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

using ov_test::ScopedEnv;
using ov_test::Stack;
using ov_test::XdgHome;

// Holds everything one call of process_arguments leaves behind: its return value, the filled
// ovArgs and the texts of the error stack.
struct Parsed {
    ovArgs args;
    int result = 0;
    std::vector<std::string> messages; // bottom first
};

// Builds an argv like the one main receives: the program name, then the words, then a terminating
// null. The words are taken by value, so their data() pointers stay valid through the call.
Parsed parse(std::vector<std::string> words)
{
    std::vector<char *> argv;
    // A non-const string gives a writable char* through data(), which argv needs. Being static, it
    // outlives every call.
    static std::string prog = "ovanta2";
    argv.push_back(prog.data());
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    Stack st;
    Parsed p;
    // argc leaves out the terminating null, so two words give argc 3.
    p.result = process_arguments(static_cast<int>(argv.size()) - 1, argv.data(), p.args, st.st);
    // Starts at st.st->next, skipping the head node. The walk runs top to bottom, and each text is
    // inserted at the front, so the vector ends up bottom first. An entry without text becomes "".
    for (const kel_el_estack *e = st.st->next; e; e = e->next)
        p.messages.insert(p.messages.begin(), e->text.value_or(""));
    return p;
}

std::string opt(const std::optional<std::string> &s)
{
    return s ? *s : "<none>";
}

// The values a case looks at, as one text.
std::string summary(const ovArgs &a)
{
    // Files is a single optional string; the parser has already joined the remaining arguments
    // with ";".
    return "o=" + opt(a.ovHome) + " O=" + opt(a.datHome) + " p=" + std::to_string(a.check) +
           " a=" + std::to_string(a.reconcile) + " m=" + std::to_string(a.ew) + " g=" + opt(a.evalFile) +
           " F=" + std::to_string(a.fkn) + " z=" + std::to_string(a.zrVon) + "," + std::to_string(a.zrBis) + "," +
           std::to_string(a.zrJahr) + " f=" + std::to_string(a.fontWidth) + " x=" + std::to_string(a.debugLevel) +
           " files=" + opt(a.files);
}

} // namespace

// Each row is compared through summary() with the stack texts. The return value must equal the
// number of texts. For example, -z reads digits up to the first non-digit, so "ab-1x/20y5" gives
// 0,1,20. "-pk" sets p and fails on k, and a trailing "-g" with no value fails as well.
TEST(ProcessArguments, TakesOptionsAloneAndTogether)
{
    XdgHome xdg;
    struct Case {
        std::vector<std::string> words;
        std::string expected;
        std::vector<std::string> messages;
    } cases[] = {
        {{"-o", "/p", "-O", "/d"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=<none>", {}},
        {{"-o/p", "-O/d", "-p"}, "o=/p O=/d p=1 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=<none>", {}},
        {{"-o", "/p", "-O", "/d", "-pam", "-g", "out.ov2", "-F", "4711", "-z", "01-00/2015", "-f7", "-x", "3"},
         "o=/p O=/d p=1 a=1 m=1 g=out.ov2 F=4711 z=1,0,2015 f=7 x=3 files=<none>", {}},
        {{"-mF4711", "-z01-03/2016", "-o", "/p", "-O", "/d"},
         "o=/p O=/d p=0 a=0 m=1 g=<none> F=4711 z=1,3,2016 f=0 x=0 files=<none>", {}},
        // A last month equal to the first is a one-month period.
        {{"-o", "/p", "-O", "/d", "-z", "05-05/2015"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=5,0,2015 f=0 x=0 files=<none>", {}},
        // Non-digits read 0.
        {{"-o", "/p", "-O", "/d", "-z", "ab-1x/20y5"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,1,20 f=0 x=0 files=<none>", {}},
        // The last -o, -O and -g win.
        {{"-o", "/p1", "-O", "/d1", "-g", "a", "-o", "/p2", "-O/d2", "-gb"},
         "o=/p2 O=/d2 p=0 a=0 m=0 g=b F=0 z=0,0,0 f=0 x=0 files=<none>", {}},
        // Options end at the first other argument or after "--".
        {{"-o", "/p", "-O", "/d", "a.ov2", "b.ov2"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=a.ov2;b.ov2", {}},
        {{"-o", "/p", "-O", "/d", "a.ov2", "-p"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=a.ov2;-p", {}},
        {{"-o", "/p", "-O", "/d", "--", "-p", "x"},
         "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=-p;x", {}},
        {{"-o", "/p", "-O", "/d", "-"}, "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=-", {}},
        // A bad period keeps the one before and parsing goes on.
        {{"-o", "/p", "-O", "/d", "-z", "02-03/2014", "-z", "1-00/2015", "-z", "01/00-2015", "-p"},
         "o=/p O=/d p=1 a=0 m=0 g=<none> F=0 z=2,3,2014 f=0 x=0 files=<none>",
         {"Zeitraum ungültig", "Zeitraum ungültig"}},
        // Unknown letters and a missing value: "flag error", and on.
        {{"-o", "/p", "-q", "-O", "/d", "-pk", "-g"},
         "o=/p O=/d p=1 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=<none>", {"flag error", "flag error", "flag error"}},
        {{"-o", "/p", "-O", "/d", "-:"}, "o=/p O=/d p=0 a=0 m=0 g=<none> F=0 z=0,0,0 f=0 x=0 files=<none>",
         {"flag error"}},
    };
    // The words are joined with spaces only for the failure trace.
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &w : c.words)
            trace += w + " ";
        SCOPED_TRACE(trace);
        Parsed p = parse(c.words);
        EXPECT_EQ(summary(p.args), c.expected);
        EXPECT_EQ(p.messages, c.messages);
        // process_arguments returns the number of entries on the stack, one per error, and 0 when
        // nothing went wrong.
        EXPECT_EQ(p.result, static_cast<int>(c.messages.size()));
    }
}

// The rows cover the precedence rules. Options win over the environment, and the environment wins
// over the INI file. An empty environment value is ignored. A missing data directory becomes the
// program directory plus "/data". A missing or incomplete INI pushes the listed texts.
TEST(ProcessArguments, DirectoriesComeFromEnvironmentThenIniFile)
{
    struct Case {
        const char *name;
        const char *ini; // NULL: no INI file
        const char *envHome;
        const char *envDat;
        std::vector<std::string> words;
        std::string home, dat;
        std::vector<std::string> messages; // without locations
    } cases[] = {
        {"INI has both", "[General]\nOV_HOME=/ini/p\nOV_DAT_HOME=/ini/d\n", nullptr, nullptr, {}, "/ini/p", "/ini/d",
         {}},
        {"INI without OV_DAT_HOME", "[General]\nOV_HOME=/ini/p\n", nullptr, nullptr, {}, "/ini/p", "/ini/p/data", {}},
        {"environment over INI", "[General]\nOV_HOME=/ini/p\nOV_DAT_HOME=/ini/d\n", "/env/p", "/env/d", {}, "/env/p",
         "/env/d", {}},
        {"empty environment value does not count", "[General]\nOV_HOME=/ini/p\n", "", nullptr, {}, "/ini/p",
         "/ini/p/data", {}},
        {"options over everything", "[General]\nOV_HOME=/ini/p\nOV_DAT_HOME=/ini/d\n", "/env/p", "/env/d",
         {"-o", "/o/p", "-O", "/o/d"}, "/o/p", "/o/d", {}},
        {"INI without OV_HOME", "[General]\nOV_DAT_HOME=/ini/d\n", nullptr, nullptr, {}, "<none>", "/ini/d",
         {"OV_HOME; QSettings::value() (2; No such file or directory); 2", "OV_HOME not set"}},
        {"no INI, no options", nullptr, nullptr, nullptr, {}, "<none>", "<none>",
         {"'<ini>'; open() (2; No such file or directory)", "OV_HOME not set",
          "'<ini>'; open() (2; No such file or directory)", "OV_DAT_HOME not set"}},
        // Without the INI file both directories must be named.
        {"no INI, only -o", nullptr, nullptr, nullptr, {"-o", "/o/p"}, "/o/p", "/o/p/data",
         {"'<ini>'; open() (2; No such file or directory)"}},
        {"no INI, both options", nullptr, nullptr, nullptr, {"-o", "/o/p", "-O", "/o/d"}, "/o/p", "/o/d", {}},
        {"no INI, environment", nullptr, "/env/p", "/env/d", {}, "/env/p", "/env/d", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that a row without an INI finds no file left by an earlier row.
        XdgHome xdg;
        if (c.ini)
            xdg.ini(c.ini);
        // A null value and "" are separate rows: "" is set but empty, and it does not count.
        ScopedEnv home("OV_HOME", c.envHome);
        ScopedEnv dat("OV_DAT_HOME", c.envDat);
        Parsed p = parse(c.words);
        EXPECT_EQ(opt(p.args.ovHome), c.home);
        EXPECT_EQ(opt(p.args.datHome), c.dat);
        std::vector<std::string> got;
        for (const std::string &m : p.messages) {
            // Texts starting with "win32RegVar()" are passed through ov_test::unlocated, and every
            // occurrence of the temporary INI path becomes "<ini>". This way the expected texts do
            // not depend on where the test runs.
            std::string text = m.rfind("win32RegVar()", 0) == 0 ? ov_test::unlocated(m) : m;
            for (size_t pos; (pos = text.find(xdg.iniPath())) != std::string::npos;)
                text.replace(pos, xdg.iniPath().size(), "<ini>");
            got.push_back(text);
        }
        EXPECT_EQ(got, c.messages);
        // Each failed lookup adds one entry, so the four texts of "no INI, no options" give a
        // result of 4.
        EXPECT_EQ(p.result, static_cast<int>(c.messages.size()));
    }
}

// Directories given relative (as "-O data" typed in a shell) are taken
// against the working directory at the start: every page and file the
// program hands to another program names them whole.
TEST(ProcessArguments, RelativeDirectoriesBecomeAbsolute)
{
    XdgHome xdg;
    // Taken once, before any parsing, so every row is compared against the same starting
    // directory.
    const std::string cwd = std::filesystem::current_path().string();
    // "./prog" becomes cwd + "/./prog": the path is prefixed but not normalised. A relative
    // OV_DAT_HOME such as "daten" is made absolute in the same way.
    struct Case {
        std::vector<std::string> words;
        const char *envDat;
        std::string home, dat;
    } const cases[] = {
        {{"-o", "prog", "-O", "data"}, nullptr, cwd + "/prog", cwd + "/data"},
        {{"-o", "./prog", "-O", "../data"}, nullptr, cwd + "/./prog", cwd + "/../data"},
        {{"-o", "prog"}, nullptr, cwd + "/prog", cwd + "/prog/data"},
        {{"-o", "/p"}, "daten", "/p", cwd + "/daten"},
        {{"-o", "/p", "-O", "/d"}, nullptr, "/p", "/d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dat);
        ScopedEnv dat("OV_DAT_HOME", c.envDat);
        Parsed p = parse(c.words);
        EXPECT_EQ(opt(p.args.ovHome), c.home);
        EXPECT_EQ(opt(p.args.datHome), c.dat);
    }
}

// Values of 2048 characters come back whole: the INI home, the derived data directory, the -g
// value and both file names joined with ";".
TEST(ProcessArguments, LongPathsAndValuesPassWhole)
{
    XdgHome xdg;
    const std::string longHome = "/" + std::string(2048, 'p');
    const std::string longFile = std::string(2048, 'f') + ".ov2";
    xdg.ini("[General]\nOV_HOME=" + longHome + "\n");
    Parsed p = parse({"-g", std::string(2048, 'g'), longFile, longFile});
    EXPECT_EQ(opt(p.args.ovHome), longHome);
    EXPECT_EQ(opt(p.args.datHome), longHome + "/data");
    EXPECT_EQ(opt(p.args.evalFile), std::string(2048, 'g'));
    EXPECT_EQ(opt(p.args.files), longFile + ";" + longFile);
    EXPECT_EQ(p.result, 0);
}

// The return value counts every entry on the stack, including ones pushed before the call. With
// valid -o and -O the only entry is "earlier", so the result is 1.
TEST(ProcessArguments, CountsEntriesPushedBefore)
{
    XdgHome xdg;
    Stack st;
    kel_err_push(st.st, -1, "earlier");
    std::string prog = "ovanta2", o = "-o", p = "/p", O = "-O", d = "/d";
    char *argv[] = {prog.data(), o.data(), p.data(), O.data(), d.data(), nullptr};
    ovArgs args;
    // argc 5 leaves out the terminating null in argv.
    EXPECT_EQ(process_arguments(5, argv, args, st.st), 1);
}

// The usage text must match exactly, with the given program name in the first line and one
// tab-indented line per option.
TEST(Usage, ListsEveryOptionLineByLine)
{
    EXPECT_EQ(ov_usage("ovanta2"),
              "Usage: ovanta2 [options]\n"
              "Options:\n"
              "\t-o program-directory ($OV_HOME)\n"
              "\t-O data-directory ($OV_DAT_HOME)\n"
              "\t-p prüfung\n"
              "\t-a abstimmen\n"
              "\t-f width (force font-width)\n"
              "\t-m EW-Modus\n"
              "\t-g fname (EW-Modus Auswertungsdatei in fname speichern)\n"
              "\t-F fkn (EW-Modus)\n"
              "\t-z Buchungszeitraum (EW-Modus) zrvon-zrbis/jahr (z.B. 01-00/2015)\n"
              "\t-x debug_level\n");
}
