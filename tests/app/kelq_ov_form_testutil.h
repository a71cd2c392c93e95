// Test helper for the main window's small forms: answers their message boxes
// and questions without a loop and records what they showed, naming the field
// a field error was reported on (the one painted red while its box shows).
#pragma once

#include "support/kelq_gui_harness.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace ov_test {

class FormBoxes {
public:
    // form: whose fields are looked at; answer: the button every question
    // gets (KELQ_ASK_B1..B3).
    explicit FormBoxes(QWidget *form, int answer = KELQ_ASK_B1)
        : form_(form), hook_([this, answer](kelQDialog &d) -> std::optional<int> {
              if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
                  texts.push_back(redField() + b->text().toStdString());
                  return 0;
              }
              if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
                  texts.push_back("? " + a->text().toStdString());
                  return answer;
              }
              return std::nullopt;
          })
    {
    }

    // "<field object name>: <text>" for field errors, "<text>" for other
    // boxes, "? <text>" for questions, in the order shown.
    std::vector<std::string> texts;

private:
    std::string redField() const
    {
        if (!form_)
            return {};
        for (QWidget *w : form_->findChildren<QWidget *>())
            if (w->palette().color(QPalette::Active, QPalette::Base) == QColor(255, 0, 0))
                return w->objectName().toStdString() + ": ";
        return {};
    }

    QPointer<QWidget> form_;
    kelq_test::ModalHook hook_;
};

} // namespace ov_test
