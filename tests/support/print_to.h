// Answers the program's print dialog in a test: the printer is set to write
// a PDF file, and the dialog is confirmed or cancelled. Counts the asks and
// keeps the dialog's parent.
#pragma once

#include "app/kelq_ov_firma.h"

#include <QPrinter>

#include <string>

namespace ov_test {

class PrintTo {
public:
    explicit PrintTo(std::string pdf, bool confirm = true)
        : old_(kelq_ovSetPrintHook([this, pdf = std::move(pdf), confirm](QPrinter &p, QWidget *parent) {
              ++asked;
              this->parent = parent;
              p.setOutputFormat(QPrinter::PdfFormat);
              p.setOutputFileName(QString::fromStdString(pdf));
              return confirm;
          }))
    {
    }
    ~PrintTo() { kelq_ovSetPrintHook(std::move(old_)); }
    PrintTo(const PrintTo &) = delete;
    PrintTo &operator=(const PrintTo &) = delete;
    int asked = 0;
    QWidget *parent = nullptr;

private:
    kelqOVPrintHook old_;
};

} // namespace ov_test
