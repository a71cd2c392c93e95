// Test helper for the printouts (access-key sheet, lists, journal): answers
// the print dialog behind the print hook with a PDF file as the printer,
// confirmed or cancelled, for the scope.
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

    // Times the dialog was asked for, and the parent it was given last.
    int asked = 0;
    QWidget *parent = nullptr;

private:
    kelqOVPrintHook old_;
};

} // namespace ov_test
