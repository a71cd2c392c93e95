// Navigation sequences: ordered insertion, walking, and self-removal of
// elements whose widgets are destroyed.
#include "ui/kelq_kbd_navigate.h"

#include <QWidget>

namespace {

// The test walk applies to each candidate: a hidden or disabled widget, or one that takes no
// focus, is passed over.
bool focusable(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

kelqKbdNavigateSeq::kelqKbdNavigateSeq(const char *name) : name_(name ? name : "") {}

kelqKbdNavigateSeq::~kelqKbdNavigateSeq()
{
    // A widget that outlives the sequence would otherwise call remove on a sequence that no longer
    // exists when it is destroyed.
    for (auto &el : els_)
        QObject::disconnect(el.destroyedConn);
}

void kelqKbdNavigateSeq::add(QWidget *w, int order)
{
    auto pos = els_.begin();
    while (pos != els_.end() && pos->order < order)
        ++pos;
    I_kelqKbdNavigateSeqEl el;
    el.widget = w;
    el.order = order;
    // The lambda only compares w by address in indexOf and never dereferences it, so it can run
    // while the widget is being destroyed.
    el.destroyedConn = QObject::connect(w, &QObject::destroyed, [this, w] { remove(w); });
    els_.insert(pos, std::move(el));
}

bool kelqKbdNavigateSeq::remove(QWidget *w)
{
    int i = indexOf(w);
    if (i < 0)
        return false;
    // The connection handle is erased with the element, so it is cut first.
    QObject::disconnect(els_[i].destroyedConn);
    els_.erase(els_.begin() + i);
    return true;
}

const I_kelqKbdNavigateSeqEl *kelqKbdNavigateSeq::find(QWidget *w) const
{
    int i = indexOf(w);
    return i < 0 ? nullptr : &els_[i];
}

int kelqKbdNavigateSeq::indexOf(QWidget *w) const
{
    for (size_t i = 0; i < els_.size(); ++i)
        if (els_[i].widget == w)
            return static_cast<int>(i);
    return -1;
}

QWidget *kelqKbdNavigateSeq::walk(QWidget *w, int step) const
{
    int start = indexOf(w);
    if (start < 0)
        return nullptr;
    const int n = static_cast<int>(els_.size());
    for (int k = 1; k < n; ++k) {
        // Adding n * k keeps the index non-negative for a step of -1: with start 0 and n 4, k 1
        // gives (0 - 1 + 4) % 4 = 3. Since k stops at n - 1, w itself is never returned.
        QWidget *cand = els_[(start + step * k + n * k) % n].widget;
        if (focusable(cand))
            return cand;
    }
    return nullptr;
}

QWidget *kelqKbdNavigateSeq::next(QWidget *w) const
{
    return walk(w, 1);
}

QWidget *kelqKbdNavigateSeq::prev(QWidget *w) const
{
    return walk(w, -1);
}

QWidget *kelqKbdNavigateSeq::first() const
{
    if (els_.empty())
        return nullptr;
    if (els_.size() == 1)
        return els_.front().widget;
    // Walking forwards from the last element wraps to index 0 first, and the last element, being
    // the walk's start, is never tried.
    return next(els_.back().widget);
}

std::vector<QWidget *> kelqKbdNavigateSeq::widgets() const
{
    std::vector<QWidget *> out;
    for (const auto &el : els_)
        out.push_back(el.widget);
    return out;
}
