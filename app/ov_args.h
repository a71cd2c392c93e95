// The program's command line: the option parser and the usage text.
// Not the options of the application objects ("-u", "-A", "-H", "-D", "-x"
// with a separate value and the toolkit's), which are gone before this runs.
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>

// The values of the command line, with their defaults.
struct ovArgs {
    std::optional<std::string> ovHome;   // -o, else OV_HOME
    std::optional<std::string> datHome;  // -O, else OV_DAT_HOME, else "<ovHome>/data"
    int check = 0;                       // -p
    int reconcile = 0;                   // -a
    int ew = 0;                          // -m
    std::optional<std::string> evalFile; // -g
    int fkn = 0;                         // -F
    int zrVon = 0, zrBis = 0, zrJahr = 0; // -z "MM-MM/YYYY"
    int fontWidth = 0;                   // -f, taken and not used
    int debugLevel = 0;                  // -x, taken and not used
    std::optional<std::string> files;    // the arguments after the options, joined with ';'
};

// Parses argv[1..argc-1] with the options "f:o:O:x:pamg:F:z:" the POSIX way:
// options end at the first argument that is not one or after "--"; flags may
// be grouped ("-pam"); a value may follow its letter directly ("-o/dir") or
// as the next argument. Prints nothing and keeps no state of its own.
// - "-o", "-O", "-g": the last one wins; "-F", "-f", "-x": decimal value.
// - "-z": exactly 10 characters with '-' at 2 and '/' at 5, as "01-03/2015";
//   else "Zeitraum ungültig" is pushed and the earlier period stays. A last
//   month equal to the first becomes 0.
// - an unknown letter or a value missing at the end pushes "flag error";
//   parsing goes on.
// - the directories not given come from win32RegOvHome / win32RegOvDatHome;
//   "OV_HOME not set" or "OV_DAT_HOME not set" when still unknown.
// Messages carry no location. Returns the number of entries on st
// afterwards, so anything pushed before counts too.
int process_arguments(int argc, char **argv, ovArgs &args, kel_el_estack *st);

// The option summary, line by line, for standard error.
std::string ov_usage(const char *programName);
