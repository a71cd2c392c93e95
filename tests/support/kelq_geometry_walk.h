// The geometry walk: finds what a user would see cut or jumbled in a shown
// window, measured by the style's own rectangles, not by screenshots. Every
// window of the program joins it through expectFitsAtEverySize, at each font
// size the settings offer. Not the fit rule itself (ui/kelq_fit.h): this
// only looks.
#pragma once

#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_widget_util.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMargins>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelq_test {

// The font sizes the settings offer.
inline constexpr int kFitFontSizes[] = {8, 9, 10, 11, 12};

// The smallest screen the program is used on, and the frame the window
// manager puts around a window on it: 4 pixels on each side and a title bar
// of 36 pixels. So a window itself may be at most 1272x760 pixels; a larger
// one has its buttons or its edge off the screen. No desktop panel is
// allowed for: the main window's own designed 1000x750 takes the desktop's
// whole height.
inline constexpr QSize kFitScreen(1280, 800);
inline constexpr QMargins kFitWindowFrame(4, 36, 4, 4);

// Gives the program the fonts a start with that size in the settings gives
// it (application and normal font), and the previous ones back at the end of
// the scope.
class FontSize {
public:
    explicit FontSize(int points) : font_(kelqApp->font()), normal_(kelqApp->normalFont())
    {
        kelqApp->setFont(QFont(QStringLiteral("MS Sans Serif"), points));
        kelqApp->setNormalFont(QFont(QStringLiteral("MS Sans Serif"), points, QFont::Normal));
    }
    ~FontSize()
    {
        kelqApp->setFont(font_);
        kelqApp->setNormalFont(normal_);
    }
    FontSize(const FontSize &) = delete;
    FontSize &operator=(const FontSize &) = delete;

private:
    QFont font_;
    QFont normal_;
};

namespace walk_detail {

inline std::string name(const QWidget *w)
{
    std::string s = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        s += "#" + w->objectName().toStdString();
    return s;
}

// "<ancestor> > ... > <widget>", from the window down.
inline std::string path(const QWidget *w)
{
    std::string s = name(w);
    if (w->isWindow())
        return s;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        s = name(p) + " > " + s;
        if (p->isWindow())
            break;
    }
    return s;
}

inline std::string fault(const QWidget *w, const QString &text, const std::string &what)
{
    return path(w) + " \"" + text.toStdString() + "\": " + what;
}

inline std::string sizes(int need, int room)
{
    return std::to_string(need) + " > " + std::to_string(room);
}

// Room and text of a label: its contents less margin and indent.
inline void checkLabel(const QLabel *l, std::vector<std::string> &out)
{
    if (l->text().isEmpty() || l->pixmap().isNull() == false)
        return;
    if (l->wordWrap()) {
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
            out.push_back(fault(l, l->text(), "taller than its room " + sizes(need, l->height())));
        return;
    }
    const QSize need = l->sizeHint();
    if (need.width() > l->width())
        out.push_back(fault(l, l->text(), "wider than its room " + sizes(need.width(), l->width())));
    if (need.height() > l->height())
        out.push_back(fault(l, l->text(), "taller than its room " + sizes(need.height(), l->height())));
}

inline void checkButton(const QAbstractButton *b, std::vector<std::string> &out)
{
    if (b->text().isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement e = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(b))
        e = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(b))
        e = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton *>(b))
        return;
    const QRect room = b->style()->subElementRect(e, &opt, b);
    QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    if (e == QStyle::SE_PushButtonContents && !b->icon().isNull())
        text.rwidth() += b->iconSize().width() + 4;
    if (text.width() > room.width())
        out.push_back(fault(b, b->text(), "wider than its room " + sizes(text.width(), room.width())));
    if (text.height() > room.height())
        out.push_back(fault(b, b->text(), "taller than its room " + sizes(text.height(), room.height())));
}

inline void checkGroupBox(const QGroupBox *g, std::vector<std::string> &out)
{
    if (g->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    // The style makes the title's rectangle as large as the title needs;
    // what of it lies outside the box is cut.
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    if (!g->rect().contains(label))
        out.push_back(fault(g, g->title(),
                            "title wider than its room " + sizes(label.right() + 1, g->width())));
}

inline void checkComboBox(const QComboBox *c, std::vector<std::string> &out)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    const QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const QFontMetrics fm = c->fontMetrics();
    for (int i = 0; i < c->count(); ++i) {
        const QString t = c->itemText(i);
        int w = fm.horizontalAdvance(t);
        if (!c->itemIcon(i).isNull())
            w += c->iconSize().width() + 4;
        if (w > room.width())
            out.push_back(fault(c, t, "entry wider than its room " + sizes(w, room.width())));
    }
    if (fm.height() > room.height())
        out.push_back(fault(c, c->currentText(), "taller than its room " + sizes(fm.height(), room.height())));
}

// A line edit whose text is wider than its room shows the text's start: a
// path or an address of which only the end shows says nothing. Measured by
// the edit itself: the character at the left of its text area.
inline void checkLineEdit(const QLineEdit *e, std::vector<std::string> &out)
{
    if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
        return;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->contentsRect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect room =
        e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    // cursorPositionAt only reads, though the toolkit does not say so.
    if (const_cast<QLineEdit *>(e)->cursorPositionAt(QPoint(room.left() + 3, room.center().y())) != 0)
        out.push_back(fault(e, e->text(), "shows the end of a text wider than its room"));
}

inline void checkHeader(const QTreeView *v, std::vector<std::string> &out)
{
    const QHeaderView *h = v->header();
    if (!h || h->isHidden())
        return;
    const QStyle *st = h->style();
    const int margin = st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int mark = st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
    const QFontMetrics fm = h->fontMetrics();
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i) || h->sectionSize(i) == 0)
            continue;
        const QString t = h->model()->headerData(i, Qt::Horizontal).toString();
        if (t.isEmpty())
            continue;
        int need = fm.horizontalAdvance(t) + 2 * margin;
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
            need += mark + margin;
        if (need > h->sectionSize(i))
            out.push_back(fault(h, t, "column header wider than its room " + sizes(need, h->sectionSize(i))));
        if (fm.height() > h->height())
            out.push_back(fault(h, t, "column header taller than its room " + sizes(fm.height(), h->height())));
    }
}

// A paint device that keeps nothing but the fonts of the texts painted on
// it, so that the walk can see how a list draws a row.
class TextFontRecorder : public QPaintDevice {
public:
    explicit TextFontRecorder(const QSize &size) : size_(size) {}
    ~TextFontRecorder() override = default;
    QPaintEngine *paintEngine() const override { return &engine_; }
    const std::vector<QFont> &fonts() const { return engine_.fonts; }

protected:
    // The list's screen: its dots per inch, a device pixel ratio of 1.
    int metric(PaintDeviceMetric m) const override
    {
        const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInch());
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / (10 * dpi);
        case PdmHeightMM:
            return size_.height() * 254 / (10 * dpi);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return dpi;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { fonts.push_back(item.font()); }
        Type type() const override { return QPaintEngine::User; }
        std::vector<QFont> fonts;
    };
    mutable Engine engine_;
    QSize size_;
};

// A cell whose text the list paints in a smaller font than its own (a row
// that keeps its size when the font grows).
inline void checkCellFont(const QTreeView *v, const QModelIndex &idx, const QRect &cell, const QString &t,
                          std::vector<std::string> &out)
{
    const double own = v->font().pointSizeF();
    if (own <= 0 || cell.isEmpty())
        return;
    TextFontRecorder device(cell.size() + QSize(cell.x(), cell.y()));
    {
        QPainter p(&device);
        QStyleOptionViewItem opt;
        opt.initFrom(v);
        opt.font = v->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.rect = cell;
        opt.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(16, 16);
        v->itemDelegateForIndex(idx)->paint(&p, opt, idx);
    }
    for (const QFont &f : device.fonts()) {
        if (f.pointSizeF() > 0 && f.pointSizeF() < own - 0.01) {
            out.push_back(fault(v, t, "cell text smaller than its list's font " +
                                          QString::number(f.pointSizeF()).toStdString() + " < " +
                                          QString::number(own).toStdString() + " pt"));
            return;
        }
    }
}

// The width a view's delegate asks for the cell, in the view's own font.
inline int cellNeed(const QAbstractItemView *v, const QModelIndex &idx)
{
    QStyleOptionViewItem opt;
    opt.initFrom(v);
    opt.font = v->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(16, 16);
    return v->itemDelegateForIndex(idx)->sizeHint(opt, idx).width();
}

// The texts of the rows a list shows: each visible cell of the first rows
// against its column, and drawn in no smaller a font than the list's own.
inline void checkCells(const QTreeView *v, std::vector<std::string> &out)
{
    const QAbstractItemModel *m = v->model();
    if (!m)
        return;
    // The rows below the view's root (a file list shows one folder).
    const QModelIndex root = v->rootIndex();
    const int rows = std::min(m->rowCount(root), 50);
    for (int r = 0; r < rows; ++r) {
        if (v->isRowHidden(r, root))
            continue;
        for (int c = 0; c < m->columnCount(root); ++c) {
            if (v->isColumnHidden(c) || v->columnWidth(c) == 0)
                continue;
            const QModelIndex idx = m->index(r, c, root);
            const QString t = idx.data().toString();
            if (t.isEmpty())
                continue;
            const int need = cellNeed(v, idx);
            const QRect cell = v->visualRect(idx);
            const int room = cell.width();
            if (need > room)
                out.push_back(fault(v, t, "cell wider than its column " + sizes(need, room)));
            checkCellFont(v, idx, cell, t, out);
        }
    }
}

// The rows a list view shows (the file dialog's side bar): each visible
// row's text against the room the view gives it.
inline void checkListCells(const QListView *v, std::vector<std::string> &out)
{
    const QAbstractItemModel *m = v->model();
    if (!m)
        return;
    const int rows = std::min(m->rowCount(v->rootIndex()), 50);
    for (int r = 0; r < rows; ++r) {
        if (v->isRowHidden(r))
            continue;
        const QModelIndex idx = m->index(r, v->modelColumn(), v->rootIndex());
        const QString t = idx.data().toString();
        if (t.isEmpty())
            continue;
        const int need = cellNeed(v, idx);
        const QRect cell = v->visualRect(idx);
        const int room = std::min(cell.right(), v->viewport()->width() - 1) - cell.left() + 1;
        if (need > room)
            out.push_back(fault(v, t, "row wider than its room " + sizes(need, room)));
    }
}

// A read-only text view of a message or list that needs a scroll bar
// although its text has at most about 20 lines, or a word of it does not
// fit a view that wraps.
inline void checkTextView(const QAbstractScrollArea *a, std::vector<std::string> &out)
{
    bool readOnly = false;
    QString text;
    if (auto *t = qobject_cast<const QTextEdit *>(a)) {
        readOnly = t->isReadOnly();
        text = t->toPlainText();
    } else if (auto *p = qobject_cast<const QPlainTextEdit *>(a)) {
        readOnly = p->isReadOnly();
        text = p->toPlainText();
    }
    if (!readOnly || text.isEmpty())
        return;
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // A view that wraps its lines needs a horizontal scroll bar only for a
    // word that does not fit; one that keeps its lines (an error stack)
    // scrolls long lines on purpose.
    bool wraps = false;
    if (auto *t = qobject_cast<const QTextEdit *>(a))
        wraps = t->lineWrapMode() != QTextEdit::NoWrap;
    else if (auto *p = qobject_cast<const QPlainTextEdit *>(a))
        wraps = p->lineWrapMode() != QPlainTextEdit::NoWrap;
    const QScrollBar *hs = a->horizontalScrollBar();
    if (wraps && hs && hs->maximum() > 0)
        out.push_back(fault(a, firstLine, "text wider than its view"));
    const QScrollBar *vs = a->verticalScrollBar();
    const int lines = vs ? (vs->maximum() + vs->pageStep()) : 0;
    const int lineHeight = a->fontMetrics().lineSpacing();
    if (vs && vs->maximum() > 0) {
        // QPlainTextEdit counts its scroll bar in lines, QTextEdit in pixels.
        const bool inLines = qobject_cast<const QPlainTextEdit *>(a) != nullptr;
        const int textLines = inLines ? lines : lines / std::max(1, lineHeight);
        if (textLines <= 20)
            out.push_back(fault(a, firstLine, "text of " + std::to_string(textLines) + " lines needs a scroll bar"));
    }
}

// Widgets whose children are their own business (the toolkit places and
// clips them): checked as a whole, not walked into.
inline bool opaque(const QWidget *w)
{
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w)
           || qobject_cast<const QMenuBar *>(w) || qobject_cast<const QToolBar *>(w)
           || qobject_cast<const QStatusBar *>(w) || qobject_cast<const QTabBar *>(w);
}

inline QString textOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return {};
}

inline std::string wxh(const QSize &s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// A window larger, with its frame, than the smallest screen. Where a test
// gave windows a room of their own (kelq_setAvailableScreenForTests), the
// window is to fit that room with the frame the window manager really drew
// (none without one), as a window that sizes itself to the room does.
inline void checkScreen(const QWidget &w, std::vector<std::string> &out)
{
    const QRect inner = w.geometry();
    const QRect outer = w.frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    QSize room = kFitScreen;
    const QScreen *screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const QRect given = kelq_availableScreen(&w);
    if (!screen || given == screen->availableGeometry()) {
        frame = QMargins(std::max(frame.left(), kFitWindowFrame.left()), std::max(frame.top(), kFitWindowFrame.top()),
                         std::max(frame.right(), kFitWindowFrame.right()),
                         std::max(frame.bottom(), kFitWindowFrame.bottom()));
    } else {
        room = given.size();
    }
    const QSize need = w.size().grownBy(frame);
    if (need.width() > room.width() || need.height() > room.height())
        out.push_back(path(&w) + " \"" + w.windowTitle().toStdString() + "\": window of " + wxh(w.size()) +
                      ", with its frame " + wxh(need) + ", larger than the screen's " + wxh(room));
}

inline bool overlaysOn(const QWidget *a, const QWidget *b)
{
    return kelq_fitOverlayOf(a) == b || kelq_fitOverlayOf(b) == a;
}

inline void walk(const QWidget *parent, std::vector<std::string> &out)
{
    std::vector<const QWidget *> shown;
    for (const QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !c->isVisible())
            continue;
        shown.push_back(c);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget *c = shown[i];
        if (!parent->rect().contains(c->geometry()))
            out.push_back(fault(c, textOf(c), "lies outside " + name(parent)));
        for (size_t k = i + 1; k < shown.size(); ++k) {
            const QWidget *o = shown[k];
            if (c->geometry().intersects(o->geometry()) && !overlaysOn(c, o))
                out.push_back(fault(c, textOf(c), "overlaps " + name(o) + " \"" + textOf(o).toStdString() + "\""));
        }
        if (auto *l = qobject_cast<const QLabel *>(c))
            checkLabel(l, out);
        else if (auto *b = qobject_cast<const QAbstractButton *>(c))
            checkButton(b, out);
        else if (auto *cb = qobject_cast<const QComboBox *>(c))
            checkComboBox(cb, out);
        else if (auto *g = qobject_cast<const QGroupBox *>(c))
            checkGroupBox(g, out);
        else if (auto *le = qobject_cast<const QLineEdit *>(c))
            checkLineEdit(le, out);
        if (auto *tv = qobject_cast<const QTreeView *>(c)) {
            checkHeader(tv, out);
            checkCells(tv, out);
        }
        if (auto *lv = qobject_cast<const QListView *>(c))
            checkListCells(lv, out);
        if (auto *a = qobject_cast<const QAbstractScrollArea *>(c))
            checkTextView(a, out);
        if (!opaque(c))
            walk(c, out);
        // A block of rows that scrolls: its rows are the form's own.
        if (auto *sa = qobject_cast<const QScrollArea *>(c); sa && sa->widget())
            walk(sa->widget(), out);
    }
}

} // namespace walk_detail

// Every fault of a shown window, one line each, "<path> \"<text>\": <fault>":
// a visible label, button, check box, radio button, group title, column
// header, list cell, list row or combo box entry wider or taller than its
// room; a line edit showing the end of a text wider than its room; a
// read-only text of at most 20 lines that needs a scroll bar; two visible
// sibling widgets that overlap (unless marked with kelq_fitSetOverlay); a
// widget outside its parent; a window that with its frame does not fit the
// 1280x800 screen (kFitScreen).
inline std::vector<std::string> geometryFaults(const QWidget &window)
{
    std::vector<std::string> out;
    if (window.isWindow())
        walk_detail::checkScreen(window, out);
    walk_detail::walk(&window, out);
    return out;
}

// A line edit that does not show its text whole as it stands now, laid out
// for where its cursor is: the first character's left edge or the last
// one's right edge outside the edit's text area (a digit scrolled out of
// sight). Measured by the edit itself: where it puts a cursor at either
// end of the text after it painted the text. The fault, or none.
inline std::optional<std::string> textCutInEdit(QLineEdit &e)
{
    if (e.text().isEmpty())
        return std::nullopt;
    // The edit lays its text out (and scrolls it) when it paints.
    (void)e.grab();
    QStyleOptionFrame opt;
    opt.initFrom(&e);
    opt.rect = e.contentsRect();
    opt.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect room = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e).marginsRemoved(e.textMargins());
    // Moving the cursor lays nothing out until the next paint: the cursor
    // rectangles tell where the painted text stands. The cursor goes back.
    const int at = e.cursorPosition();
    e.setCursorPosition(0);
    const int first = e.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    e.setCursorPosition(static_cast<int>(e.text().size()));
    const int last = e.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    e.setCursorPosition(at);
    if (first >= room.left() && last <= room.right())
        return std::nullopt;
    return walk_detail::fault(&e, e.text(),
                              "text from x " + std::to_string(first) + " to " + std::to_string(last) +
                                  " not inside its room from " + std::to_string(room.left()) + " to " +
                                  std::to_string(room.right()));
}

// Types keys into the line edit e, one key at a time as the user does
// (e has the focus), and gives a fault for each key after which e does not
// show its text whole, and for a key after which the focus left e.
inline std::vector<std::string> typeShowingWhole(QLineEdit &e, const QString &keys)
{
    std::vector<std::string> out;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QTest::keyClick(&e, keys[i].toLatin1());
        if (QApplication::focusWidget() != &e) {
            out.push_back(walk_detail::fault(&e, e.text(), "lost the focus at key " + std::to_string(i + 1)));
            break;
        }
        if (const std::optional<std::string> f = textCutInEdit(e))
            out.push_back("after key " + std::to_string(i + 1) + ": " + *f);
    }
    return out;
}

// Lets a shown window settle: layouts, posted resizes, zero timers.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Builds a window with make at each font size the settings offer, shows it,
// and fails the test with every geometry fault, naming the window and the
// size. Each window is deleted after its check.
inline void expectFitsAtEverySize(const std::string &window, const std::function<QWidget *()> &make)
{
    for (int points : kFitFontSizes) {
        FontSize size(points);
        QWidget *w = make();
        if (!w) {
            ADD_FAILURE() << window << " at " << points << " pt: not built";
            continue;
        }
        w->show();
        settle();
        for (const std::string &f : geometryFaults(*w))
            ADD_FAILURE() << window << " at " << points << " pt: " << f;
        // For a person to look at: KELQ_FIT_SHOTS=<dir> keeps a picture of
        // each window as "<dir>/<window>-<size>.png". Nothing checks them.
        if (const char *shots = std::getenv("KELQ_FIT_SHOTS")) {
            QString file = QString::fromStdString(window);
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
            w->grab().save(QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(shots), file).arg(points));
        }
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace kelq_test
