// A shown form for the widget tests of selection boxes and lists: a
// kelQDialog that records the keys reaching it, and the error reports shown
// meanwhile (answered at once).
#pragma once

#include "support/kelq_gui_harness.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_multi_line_edit.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelq_test {

class KeyDialog : public kelQDialog {
public:
    std::vector<int> keys; // key codes that reached the dialog

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        keys.push_back(e->key());
        kelQDialog::keyPressEvent(e);
    }
};

struct Form {
    Form() { dlg.resize(400, 300); }
    void show() { ASSERT_TRUE(showActive(dlg)); }
    KeyDialog dlg;
};

// Each error report as its message, a line feed and its stack lines.
struct ErrorReports {
    ErrorReports()
        : hook([this](kelQDialog &d) -> std::optional<int> {
              if (auto *f = qobject_cast<FailureDialog *>(&d))
                  shown.push_back(f->text().toStdString() + "\n" + f->stackField()->joinedText());
              return 0;
          })
    {
    }
    std::vector<std::string> shown;
    ModalHook hook;
};

} // namespace kelq_test
