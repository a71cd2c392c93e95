// Recognising an evaluation-list package named on the command line: its
// second line carries USERDATA="listpack;<company>;<period>;...". Anything
// else named there is handed to the import of data-centre packages.
// Not the filing of the package (the evaluation exchange does that).
#pragma once

#include <string>

struct kelqOVListpack {
    std::string fkn;     // the company text, 1 to 6 digits
    std::string zrLabel; // "NN/20NN" or "NN-NN/20NN"
};

// Reads the first two lines of the file (of any length). 0: the second line
// names a list package with a company of 1-6 digits and a period "NN/NN" or
// "NN-NN/NN" (not followed by a digit), out filled; 1: anything else; -1:
// the file cannot be opened (errno kept).
int kelq_ov_readListpack(const std::string &path, kelqOVListpack *out);
