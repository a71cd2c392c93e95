// A shown form for the widget tests of selection boxes and lists: a
// kelQDialog that records the keys reaching it, and the error reports shown
// meanwhile (answered at once).
#pragma once

#include "support/kelq_gui_harness.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_multi_line_edit.h"

#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QRect>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

// Pixel probes. The style shades selections and smooths text edges, so a
// chromatic colour is recognised by its hue (within 15 degrees, strongly
// saturated); grey, black and white by their value (within 24 levels).
inline bool looksLike(const QColor &px, const QColor &c)
{
    if (c.hsvSaturation() < 40)
        return px.hsvSaturation() < 40 && std::abs(px.value() - c.value()) <= 24;
    if (px.hsvSaturation() < 100 || px.value() < 80)
        return false;
    const int d = std::abs(px.hsvHue() - c.hsvHue());
    return std::min(d, 360 - d) <= 15;
}

// Pixels of the rectangle (clipped to the image) that satisfy the test.
inline int countPixels(const QImage &img, const QRect &r, const std::function<bool(const QColor &)> &test)
{
    int n = 0;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += test(QColor(img.pixel(x, y)));
    return n;
}

inline int countLike(const QImage &img, const QRect &r, const QColor &c)
{
    return countPixels(img, r, [&c](const QColor &px) { return looksLike(px, c); });
}

} // namespace kelq_test
