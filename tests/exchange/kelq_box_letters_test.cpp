// Every box the program shows is answered by its buttons' letters with Alt
// (and the error report's fields are reached by theirs): two of one box
// that share a letter leave one that only a click can reach. The boxes are
// found in the program's sources, not listed here: every question asked
// (with the buttons it is given), and every window run under the box
// guard, built in each of its states.
#include "base/kel_err.h"
#include "exchange/kelq_ov_update.h"
#include "kelq_ov_update_testutil.h"
#include "ui/kelq_accel.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_std_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The program's own sources, where boxes are raised.
std::vector<std::filesystem::path> programSources()
{
    std::vector<std::filesystem::path> out;
    for (const char *layer : {"ui", "app", "masterdata", "journal", "exchange", "import"})
        for (const auto &e : std::filesystem::recursive_directory_iterator(std::string(OV_SOURCE_DIR) + "/" + layer))
            if (e.is_regular_file() && e.path().extension() == ".cpp")
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string slurpSource(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One argument of a call as written: a string literal (adjacent ones
// joined), a null pointer, or something the scan cannot read.
struct Arg {
    enum { Text, Null, Other } kind = Other;
    std::string text;
    std::string written;
};

// The arguments of the call whose '(' is at `open`, as far as `count`.
std::vector<Arg> callArgs(const std::string &src, size_t open, size_t count)
{
    std::vector<Arg> out;
    size_t i = open + 1;
    while (out.size() < count && i < src.size()) {
        Arg a;
        bool literal = false;
        int depth = 0;
        for (; i < src.size(); ++i) {
            const char c = src[i];
            if (depth == 0 && (c == ',' || c == ')'))
                break;
            if (c == '"') {
                literal = true;
                for (++i; i < src.size() && src[i] != '"'; ++i) {
                    if (src[i] == '\\' && i + 1 < src.size())
                        a.text += src[++i] == 'n' ? '\n' : src[i];
                    else
                        a.text += src[i];
                }
                continue;
            }
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (!std::isspace(static_cast<unsigned char>(c)))
                a.written += c;
        }
        if (literal && a.written.empty())
            a.kind = Arg::Text;
        else if (a.written == "nullptr" || a.written == "NULL")
            a.kind = Arg::Null;
        out.push_back(a);
        ++i;
    }
    return out;
}

// Each widget of a box that has an Alt letter, with that letter's key:
// buttons, check boxes and the labels of fields, as far as they are not
// hidden in the state the box is in.
std::vector<std::pair<std::string, int>> lettersOf(const QWidget &box)
{
    std::vector<std::pair<std::string, int>> out;
    for (const QAbstractButton *b : box.findChildren<QAbstractButton *>())
        if (!b->isHidden())
            out.push_back({b->text().toStdString(), kelq_accelKey(kelq_mnemonicChar(b->text()))});
    for (const QLabel *l : box.findChildren<QLabel *>())
        if (!l->isHidden() && l->buddy() && kelq_mnemonicChar(l->text()))
            out.push_back({l->text().toStdString(), kelq_accelKey(kelq_mnemonicChar(l->text()))});
    return out;
}

// Every button of the box has a letter, and no two share one.
void expectLettersDiffer(const QWidget &box, const std::string &what)
{
    std::map<int, std::string> seen;
    for (const auto &[text, key] : lettersOf(box)) {
        if (key == 0) {
            ADD_FAILURE() << what << ": \"" << text << "\" has no letter";
            continue;
        }
        auto [at, fresh] = seen.emplace(key, text);
        if (!fresh)
            ADD_FAILURE() << what << ": \"" << text << "\" has the letter of \"" << at->second << "\"";
    }
    EXPECT_FALSE(seen.empty()) << what << ": nothing to answer it with";
}

// The functions that ask a question with three buttons, each with the
// place of its first button among its arguments: the box itself, and every
// function that hands its own buttons on to it (such a call is checked at
// its callers, where the buttons are written).
std::map<std::string, size_t> questionFunctions(const std::vector<std::filesystem::path> &sources)
{
    std::map<std::string, size_t> out{{"kelq_askBox", 0}};
    const std::regex def(R"(\b(kelq_\w+)\s*\(([^;{)]*)\bconst\s+char\s*\*\s*(\w+)\s*,\s*const\s+char\s*\*\s*\w+\s*,\s*const\s+char\s*\*\s*\w+[^;{)]*\)\s*\{)");
    for (const auto &path : sources) {
        const std::string src = slurpSource(path);
        for (auto it = std::sregex_iterator(src.begin(), src.end(), def); it != std::sregex_iterator(); ++it) {
            const std::string before = (*it)[2].str();
            const size_t place = size_t(std::count(before.begin(), before.end(), ','));
            const size_t body = size_t(it->position(0) + it->length(0));
            if ((*it)[1].str() != "kelq_askBox" &&
                src.find("kelq_askBox(" + (*it)[3].str() + ",", body) != std::string::npos)
                out.emplace((*it)[1].str(), place);
        }
    }
    return out;
}

// Every question the program asks, with the buttons it gives.
TEST(BoxLetters, EveryQuestionsButtonsHaveLettersOfTheirOwn)
{
    const std::vector<std::filesystem::path> sources = programSources();
    const std::map<std::string, size_t> asks = questionFunctions(sources);
    int questions = 0;
    for (const auto &[name, first] : asks) {
        const std::regex call("\\b" + name + R"(\s*\()");
        for (const auto &path : sources) {
            const std::string src = slurpSource(path);
            for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
                const size_t at = size_t(it->position(0));
                const std::string where = path.filename().string() + ":" +
                                          std::to_string(std::count(src.begin(), src.begin() + long(at), '\n') + 1);
                std::vector<Arg> args = callArgs(src, at + size_t(it->length(0)) - 1, first + 3);
                // Its declaration and definition name the parameters.
                if (args.size() == first + 3 && args[first].written.rfind("constchar", 0) == 0)
                    continue;
                ASSERT_EQ(args.size(), first + 3) << where;
                args.erase(args.begin(), args.begin() + long(first));
                // A question function handing its own buttons on: its callers are checked.
                if (std::all_of(args.begin(), args.end(), [&](const Arg &a) {
                        return a.kind == Arg::Other && src.find("const char *" + a.written + ",") != std::string::npos;
                    }))
                    continue;
                std::optional<std::string> texts[3];
                for (size_t i = 0; i < 3; ++i) {
                    if (args[i].kind == Arg::Other)
                        ADD_FAILURE() << where << ": the buttons of this question cannot be read here ("
                                      << args[i].written << ")";
                    else if (args[i].kind == Arg::Text)
                        texts[i] = args[i].text;
                }
                kelqAskDialog box(texts[0] ? texts[0]->c_str() : nullptr, texts[1] ? texts[1]->c_str() : nullptr,
                                  texts[2] ? texts[2]->c_str() : nullptr, 1, "");
                expectLettersDiffer(box, where);
                ++questions;
            }
        }
    }
    EXPECT_GT(questions, 0) << "no question found in the sources";
}

// The class of the window each kelq_execGuarded(...) of the sources runs:
// the type its argument was declared with before the call.
std::vector<std::pair<std::string, std::string>> guardedWindows()
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::regex call(R"(\bkelq_execGuarded\s*\(\s*\*?\s*(\w+)\s*\))");
    for (const auto &path : programSources()) {
        const std::string src = slurpSource(path);
        for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].str();
            if (path.filename() == "kelq_box_guard.cpp")
                continue; // the guard itself
            const std::regex decl(R"(\b([A-Za-z_]\w*)\s*[&*]?\s*\b)" + name + R"(\s*[(=,);{])");
            const std::string before = src.substr(0, size_t(it->position(0)));
            std::string type;
            for (auto d = std::sregex_iterator(before.begin(), before.end(), decl); d != std::sregex_iterator(); ++d) {
                const std::string t = (*d)[1].str();
                if (t != "return" && t != "const" && t != "auto")
                    type = t;
            }
            out.push_back({path.filename().string(), type});
        }
    }
    return out;
}

// Every window run under the box guard, in each state it shows.
TEST(BoxLetters, EveryGuardedWindowsLettersDiffer)
{
    std::map<std::string, std::function<void()>> build = {
        {"kelqStdDialog",
         [] {
             for (int type : {1, 2, 3}) {
                 kelqStdDialog box(type, "Text");
                 expectLettersDiffer(box, "message box of type " + std::to_string(type));
             }
         }},
        // Its buttons are the question's; each question is checked above.
        {"kelqAskDialog", [] {}},
        {"FailureDialog",
         [] {
             kel_el_estack *st = kel_err_new();
             kel_err_push_text(st, 77, "Testfehler");
             {
                 FailureDialog box("Ooops! Interner Fehler bei:\nTest", st);
                 expectLettersDiffer(box, "error report");
             }
             kel_err_free(st);
         }},
        {"kelqOVUpdate",
         [] {
             ov_test::UpdateSite s;
             ov_test::writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
             s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart")});
             kelqOVUpdate d(true);
             s.params(d);
             expectLettersDiffer(d, "update dialog at its start");
             ov_test::UpdateSite::check(d);
             expectLettersDiffer(d, "update dialog with its summary");
             ov_test::UpdateSite::install(d);
             expectLettersDiffer(d, "update dialog with its result");
         }},
    };
    const auto windows = guardedWindows();
    EXPECT_FALSE(windows.empty());
    std::set<std::string> done;
    for (const auto &[file, type] : windows) {
        SCOPED_TRACE(file + ": " + type);
        auto it = build.find(type);
        if (it == build.end()) {
            ADD_FAILURE() << "a window run under the box guard that this test cannot build yet: \"" << type << "\"";
            continue;
        }
        if (done.insert(type).second)
            it->second();
    }
}

} // namespace
