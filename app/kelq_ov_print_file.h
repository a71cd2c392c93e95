// A printout into a file (the print dialog's PDF output) written as every
// file is: the toolkit's printer writes a temporary beside the chosen file,
// which takes the file's name only once the printout is whole, mode 0600
// (a sheet may hold a key in clear). A kill or a failure while printing
// leaves the chosen name as it was and at most the one hidden temporary.
#pragma once

#include "base/kel_atomic_file.h"
#include "ui/kelq_failure.h"

#include <optional>

class QPrinter;
class QString;

// What a printout into the file name says when it could not be written.
kelqFailedWords kelq_ovPrintFailedWords(const QString &name);

class kelqOVPrintFile {
public:
    // After the print dialog: when printer prints into a file, makes the
    // temporary and points printer at it; nothing for a real printer.
    explicit kelqOVPrintFile(QPrinter &printer);
    // False when the temporary could not be made: that is told, and
    // nothing is to be printed.
    bool ready() const { return ready_; }
    // After QPainter::end(): the printout takes the chosen name (a real
    // printer: nothing to do), once it is whole (the toolkit's writer does
    // not say when a full disk cut it short). 0, or 1 after telling it in
    // one sentence; the file is then as it was. Not called, the temporary
    // goes with the object.
    int commit();

private:
    std::optional<kel_atomic_file> file_;
    kelqFailedWords words_;
    bool ready_ = true;
};
