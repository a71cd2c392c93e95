// Helpers of the typed-field tests: the messages the fields report
// (answered through the modal hook), beeps, typed keys with any text, and
// the clipboard. Shown forms come from kelq_form_testutil.h.
#pragma once

#include "kelq_form_testutil.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelq_test {

// Every message box and error report, answered at once.
struct Messages {
    Messages()
        : hook([this](kelQDialog &d) -> std::optional<int> {
              if (auto *m = qobject_cast<kelqStdDialog *>(&d))
                  texts.push_back(m->text().toStdString());
              else if (auto *f = qobject_cast<FailureDialog *>(&d))
                  reports.push_back(f->text().toStdString() + "\n" + f->stackField()->joinedText());
              return 0;
          })
    {
    }
    std::vector<std::string> texts;   // box texts
    std::vector<std::string> reports; // error reports: text, '\n', stack lines
    ModalHook hook;
};

// Beeps sounded while the object lives.
struct Beeps {
    int start = kelq_beepCount();
    int count() const { return kelq_beepCount() - start; }
};

// A key press and release carrying this text (any character), sent to w.
inline void typeChar(QWidget *w, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    const int key = c.isLetter() && c.unicode() < 0x100 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
    QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(key), text, mods);
}

// Each character of text typed as its own key.
inline void typeText(QWidget *w, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        typeChar(w, text.mid(i, 1));
}

inline void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace kelq_test
