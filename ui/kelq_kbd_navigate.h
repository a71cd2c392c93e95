// Keyboard navigation sequences: an ordered ring of widgets, walked forwards
// and backwards over the ones that can take the focus now. A dialog keeps up
// to five; the question box keeps one for its buttons.
// Not the Tab chain of the toolkit, which stays as it is.
#pragma once

#include <QMetaObject>

#include <string>
#include <vector>

class QWidget;

// One widget of a sequence with its order number.
struct I_kelqKbdNavigateSeqEl {
    QWidget *widget = nullptr;
    int order = 0;
    QMetaObject::Connection destroyedConn; // drops the element with its widget
};

class kelqKbdNavigateSeq {
public:
    // name may be NULL (kept as empty).
    explicit kelqKbdNavigateSeq(const char *name);
    ~kelqKbdNavigateSeq();
    kelqKbdNavigateSeq(const kelqKbdNavigateSeq &) = delete;
    kelqKbdNavigateSeq &operator=(const kelqKbdNavigateSeq &) = delete;

    const std::string &name() const { return name_; }

    // Inserts before the first element whose order is equal or greater (so a
    // newcomer goes before existing equal numbers), else at the end. The
    // element goes away by itself when its widget is destroyed.
    void add(QWidget *w, int order);
    // Removes the widget's element; false when the widget is not in it.
    bool remove(QWidget *w);
    bool contains(QWidget *w) const { return find(w) != nullptr; }
    // The widget's element (valid until the sequence changes), or NULL.
    const I_kelqKbdNavigateSeqEl *find(QWidget *w) const;

    // The next resp. previous widget after w, wrapping around, that is visible,
    // enabled and takes focus; NULL when w is not in the sequence or no other
    // widget qualifies.
    QWidget *next(QWidget *w) const;
    QWidget *prev(QWidget *w) const;
    // NULL when empty; the only widget when there is one (not tested for
    // focus); else the first focusable widget counted from the first element,
    // the last element excluded.
    QWidget *first() const;

    // The widgets in sequence order.
    std::vector<QWidget *> widgets() const;

private:
    int indexOf(QWidget *w) const;
    QWidget *walk(QWidget *w, int step) const;

    std::string name_;
    std::vector<I_kelqKbdNavigateSeqEl> els_;
};
