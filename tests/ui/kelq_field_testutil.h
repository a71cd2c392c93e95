// Helpers of the typed-field tests: a shown form, the messages the fields
// report (answered through the modal hook), typed keys with any text, and
// the clipboard.
#pragma once

#include "support/kelq_gui_harness.h"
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

// A form that is shown and active, so that focus changes happen for real.
struct ShownForm {
    ShownForm() { dlg.resize(500, 300); }
    void show()
    {
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    kelQDialog dlg;
};

// Every message box and error report, answered at once.
struct Messages {
    Messages()
        : hook([this](kelQDialog &d) -> std::optional<int> {
              if (auto *m = qobject_cast<kelqStdDialog *>(&d))
                  texts.push_back(m->text().toStdString());
              else if (auto *f = qobject_cast<FailureDialog *>(&d))
                  reports.push_back(f->text().toStdString());
              return 0;
          })
    {
    }
    std::vector<std::string> texts;   // box texts
    std::vector<std::string> reports; // error report texts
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
    const int key = c.isLetter() && c.unicode() < 0x100 ? c.toUpper().unicode() : Qt::Key_unknown;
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
