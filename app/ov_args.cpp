// The command-line parser of the program: a small POSIX getopt of its own
// (no permutation, no global state) and the usage text.
#include "app/ov_args.h"

#include "app/win32_registry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Fills ovArgs from argv in one pass. The first loop walks the option words, looks each letter up
// in kOptions and hands it with its value, if any, to apply, which sets the field. The second loop
// joins the words left over into files. Directories still unknown then come from the INI helpers,
// datHome falling back to ovHome, and both are made absolute. Each error is pushed on st and
// parsing goes on.
constexpr const char *kOptions = "f:o:O:x:pamg:F:z:";

int numberAt(const char *text, size_t pos, size_t len)
{
    // The copy bounds atoi to len characters; text that is not a number gives 0, so "ab-cd/efgh"
    // passes as period 0-0/0.
    return std::atoi(std::string(text + pos, len).c_str());
}

// "MM-MM/YYYY"; false leaves the values alone.
bool parsePeriod(const char *v, ovArgs &a)
{
    if (std::strlen(v) != 10 || v[2] != '-' || v[5] != '/')
        return false;
    a.zrVon = numberAt(v, 0, 2);
    a.zrBis = numberAt(v, 3, 2);
    a.zrJahr = numberAt(v, 6, 4);
    // "03-03/2015" gives zrVon 3, zrBis 0, zrJahr 2015; "01-00/2015" keeps zrBis 0 as well.
    if (a.zrBis == a.zrVon)
        a.zrBis = 0;
    return true;
}

void apply(char opt, const char *v, ovArgs &a, kel_el_estack *st)
{
    switch (opt) {
    case 'o': a.ovHome = v; break;
    case 'O': a.datHome = v; break;
    case 'g': a.evalFile = v; break;
    case 'F': a.fkn = std::atoi(v); break;
    case 'f': a.fontWidth = std::atoi(v); break;
    case 'x': a.debugLevel = std::atoi(v); break;
    case 'z':
        if (!parsePeriod(v, a))
            kel_err_push(st, -1, "Zeitraum ungültig");
        break;
    case 'p': a.check = 1; break;
    case 'a': a.reconcile = 1; break;
    case 'm': a.ew = 1; break;
    }
}

} // namespace

int process_arguments(int argc, char **argv, ovArgs &args, kel_el_estack *st)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        // A lone "-" or a word without a dash ends the options and becomes the first of files.
        if (arg[0] != '-' || arg[1] == '\0')
            break;
        for (size_t j = 1; arg[j]; ++j) {
            const char opt = arg[j];
            // ':' is ruled out because strchr would find the spec's own colons and take it for an
            // option.
            const char *spec = opt == ':' ? nullptr : std::strchr(kOptions, opt);
            if (!spec) {
                kel_err_push(st, -1, "flag error");
                continue;
            }
            if (spec[1] != ':') {
                apply(opt, nullptr, args, st);
                continue;
            }
            // Everything after the letter is the value, so "-po/x" sets check and ovHome "/x"; the
            // break below ends the group after any value.
            if (arg[j + 1]) {
                apply(opt, arg + j + 1, args, st);
            } else if (i + 1 < argc) {
                apply(opt, argv[++i], args, st);
            } else {
                kel_err_push(st, -1, "flag error");
            }
            break;
        }
    }
    // i now points past "--" or at the first word that is not an option.
    for (; i < argc; ++i) {
        if (args.files)
            *args.files += ';';
        else
            args.files.emplace();
        *args.files += argv[i];
    }

    if (!args.ovHome) {
        args.ovHome = win32RegOvHome(st);
        if (!args.ovHome)
            kel_err_push(st, -1, "OV_HOME not set");
    }
    if (!args.datHome) {
        args.datHome = win32RegOvDatHome(st);
        // The fallback needs ovHome; an INI read failure pushed by win32RegOvDatHome stays on st
        // even when this fills datHome.
        if (!args.datHome && args.ovHome)
            args.datHome = *args.ovHome + "/data";
        if (!args.datHome)
            kel_err_push(st, -1, "OV_DAT_HOME not set");
    }
    // Both directories reach other programs (the browser's page and its
    // back link, the viewer, the updater) and outlive a change of the
    // working directory: they are absolute from here on.
    for (std::optional<std::string> *home : {&args.ovHome, &args.datHome}) {
        std::error_code ec;
        // When absolute() fails, the relative value stays as given.
        if (*home && !(*home)->empty() && (*home)->front() != '/') {
            const std::filesystem::path whole = std::filesystem::absolute(**home, ec);
            if (!ec)
                **home = whole.string();
        }
    }
    return st->n;
}

std::string ov_usage(const char *programName)
{
    std::string u = "Usage: ";
    u += programName ? programName : "";
    u += " [options]\n"
         "Options:\n\t-o program-directory ($OV_HOME)\n"
         "\t-O data-directory ($OV_DAT_HOME)\n"
         "\t-p prüfung\n"
         "\t-a abstimmen\n"
         "\t-f width (force font-width)\n"
         "\t-m EW-Modus\n"
         "\t-g fname (EW-Modus Auswertungsdatei in fname speichern)\n"
         "\t-F fkn (EW-Modus)\n"
         "\t-z Buchungszeitraum (EW-Modus) zrvon-zrbis/jahr (z.B. 01-00/2015)\n"
         "\t-x debug_level\n";
    return u;
}
