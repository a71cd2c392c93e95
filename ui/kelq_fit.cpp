// The fit rule: designed pixels scaled by font metrics, widgets grown to
// their text. Keeps no state but a mark on placed widgets, so that a form's
// last pass can grow them again once their final texts are set.
#include "ui/kelq_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Set by kelq_place; kelq_fitDialog grows again only the widgets carrying it.
constexpr const char *kPlaced = "kelqFitPlaced";
// Holds, as a QObject pointer, the widget an overlay lies over; read back by kelq_fitOverlayOf.
constexpr const char *kOverlay = "kelqFitOverlay";

// Room a push button leaves between its frame and its text, each side.
constexpr int kButtonPadding = 4;

int scaled(double factor, int designed)
{
    // Rounds half away from zero: 70 designed pixels at factor 1.25 are 87.5 and become 88.
    return static_cast<int>(std::lround(designed * factor));
}

QSize pushButtonNeed(const QPushButton *b)
{
    const QFontMetrics fm = b->fontMetrics();
    // Measured with the mnemonic shown, so the '&' of "&Schließen" takes no width; without text
    // the button still needs one line's height.
    const QSize text = b->text().isEmpty() ? QSize(0, fm.height()) : fm.size(Qt::TextShowMnemonic, b->text());
    int w = text.width();
    int h = text.height();
    if (!b->icon().isNull()) {
        const QSize icon = b->iconSize();
        // An icon adds its width, plus a 4-pixel gap when there is text beside it.
        w += icon.width() + (b->text().isEmpty() ? 0 : 4);
        h = std::max(h, icon.height());
    }
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    // A text 60 by 16 with a frame of 2 needs 60 + 2*(2+4) = 72 by 16 + 2*(2+1) = 22.
    return {w + 2 * (frame + kButtonPadding), h + 2 * (frame + 1)};
}

// Raises w's minimum size to need; a fixed dimension stays fixed (at its
// grown value) and a maximum below the new minimum is raised to it.
void raiseMinimum(QWidget *w, QSize need)
{
    const QSize min = w->minimumSize().expandedTo(need);
    QSize max = w->maximumSize().expandedTo(min);
    // A width fixed at 70 grown to a need of 90 becomes fixed at 90; an unbounded maximum stays
    // unbounded.
    if (w->minimumWidth() == w->maximumWidth())
        max.setWidth(min.width());
    if (w->minimumHeight() == w->maximumHeight())
        max.setHeight(min.height());
    w->setMinimumSize(min);
    w->setMaximumSize(max);
}

bool explicitlyHidden(const QWidget *w)
{
    // Only a widget hidden by an explicit call counts; one not shown yet, as in a dialog under
    // construction, still counts as present.
    return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

} // namespace

double kelq_fitScaleX(const QFont &f)
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double w = QFontMetrics(f).horizontalAdvance(alphabet);
    // Never below 1, so a font narrower than the design never shrinks a form; an alphabet 1.3
    // times the design width gives 1.3.
    return std::max(1.0, w / kelqFitDesignAlphabetWidth);
}

double kelq_fitScaleY(const QFont &f)
{
    // The same rule on the line height.
    return std::max(1.0, static_cast<double>(QFontMetrics(f).height()) / kelqFitDesignLineHeight);
}

int kelq_fitX(const QWidget *w, int designed)
{
    return scaled(kelq_fitScaleX(w->font()), designed);
}

int kelq_fitY(const QWidget *w, int designed)
{
    return scaled(kelq_fitScaleY(w->font()), designed);
}

QRect kelq_fitRect(const QWidget *w, const QRect &designed)
{
    // Edges are scaled, not sizes, so that widgets designed edge to edge
    // stay edge to edge and never overlap by a rounded pixel.
    const double sx = kelq_fitScaleX(w->font());
    const double sy = kelq_fitScaleY(w->font());
    const int left = scaled(sx, designed.x()), top = scaled(sy, designed.y());
    return {left, top, scaled(sx, designed.x() + designed.width()) - left,
            scaled(sy, designed.y() + designed.height()) - top};
}

QSize kelq_fitNeed(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        // A wrapping label asks for no width, only the height its text needs at its present width.
        if (l->wordWrap())
            return {0, l->heightForWidth(l->width())};
        return l->sizeHint();
    }
    if (auto *b = qobject_cast<const QPushButton *>(w))
        return pushButtonNeed(b);
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return w->sizeHint();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title().isEmpty() ? QSize() : g->minimumSizeHint();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->sizeHint();
    // A line edit asks only for its height; its width stays the design's.
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return {0, e->minimumSizeHint().height()};
    // Any other widget gets an invalid size, which kelq_fitGrow takes as nothing to do; so does a
    // group box without title.
    return {};
}

void kelq_fitGrow(QWidget *w)
{
    const QSize need = kelq_fitNeed(w);
    if (!need.isValid())
        return;
    // Grows only; the minimum is raised too, so a layout cannot squeeze the widget back below its
    // text.
    const QSize grown = w->size().expandedTo(need);
    raiseMinimum(w, need);
    if (grown != w->size())
        w->resize(grown);
}

void kelq_place(QWidget *w, int x, int y, int width, int height)
{
    // The scaled geometry comes first so growth starts from it; the mark lets kelq_fitDialog grow
    // the widget again once its final text is set.
    w->setGeometry(kelq_fitRect(w, QRect(x, y, width, height)));
    w->setProperty(kPlaced, true);
    kelq_fitGrow(w);
}

void kelq_size(QWidget *w, int width, int height)
{
    const QSize s(kelq_fitX(w, width), kelq_fitY(w, height));
    // Line edits and combo boxes keep the designed size as a fixed one, raised only if their text
    // needs more; other widgets take it as a minimum.
    const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w);
    if (input)
        w->setFixedSize(s);
    else
        w->setMinimumSize(s);
    w->resize(s);
    kelq_fitGrow(w);
}

void kelq_minSize(QWidget *w, int width, int height)
{
    // Only the minimum; the widget is neither resized nor grown.
    w->setMinimumSize(kelq_fitX(w, width), kelq_fitY(w, height));
}

void kelq_fitGrowDown(QWidget *w, int height)
{
    const int grow = height - w->height();
    if (grow <= 0)
        return;
    const int oldBottom = w->geometry().bottom();
    // Every direct sibling starting below the old bottom moves by grow, whatever its x: a widget
    // at y 10, height 80 (bottom 89) grown to 120 moves one at y 130 to 170.
    if (QWidget *p = w->parentWidget()) {
        for (QWidget *s : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (s != w && !s->isWindow() && s->y() > oldBottom)
                s->move(s->x(), s->y() + grow);
    }
    // The minimum is raised before resizing so that a fixed height does not clamp the new one.
    raiseMinimum(w, QSize(0, height));
    w->resize(w->width(), height);
}

void kelq_fitGrowRight(QWidget *w, int width)
{
    const int grow = width - w->width();
    if (grow <= 0)
        return;
    const int oldRight = w->geometry().right();
    // As kelq_fitGrowDown, across: siblings to the right of the old right edge move by grow.
    if (QWidget *p = w->parentWidget()) {
        for (QWidget *s : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (s != w && !s->isWindow() && s->x() > oldRight)
                s->move(s->x() + grow, s->y());
    }
    raiseMinimum(w, QSize(width, 0));
    w->resize(width, w->height());
}

QSize kelq_fitTextViewNeed(const QWidget *view, int maxWidth, int maxLines)
{
    auto *edit = qobject_cast<const QTextEdit *>(view);
    if (!edit)
        return view->size();
    const int chrome = 2 * edit->frameWidth();
    // Measured on a clone so the shown document's layout and width stay untouched.
    std::unique_ptr<QTextDocument> doc(edit->document()->clone());
    doc->setDefaultFont(edit->font());
    // A text width of -1 lays out without wrapping, so idealWidth is the widest line.
    doc->setTextWidth(-1);
    // One pixel more than the widest line, so that nothing wraps that fits.
    const int natural = static_cast<int>(std::ceil(doc->idealWidth() + 2 * doc->documentMargin())) + 1;
    // The width never drops below the edit's own and exceeds maxWidth only when the edit already
    // is wider.
    const int width = std::clamp(natural + chrome, edit->width(), std::max(edit->width(), maxWidth));
    doc->setTextWidth(width - chrome);
    // With maxLines 5, line spacing 16, frame 1 and margin 4 the height stops at 80 + 2 + 8 = 90.
    const int maxHeight = maxLines * edit->fontMetrics().lineSpacing() + chrome
                          + static_cast<int>(2 * doc->documentMargin());
    // The text's height wrapped at the chosen width, bounded the same way as the width.
    const int textHeight = static_cast<int>(std::ceil(doc->size().height())) + chrome;
    return {width, std::clamp(textHeight, edit->height(), std::max(edit->height(), maxHeight))};
}

void kelq_fitPlaceTitle(QWidget *label, const QWidget *owner, int dx, int dy, int extra)
{
    constexpr int designedHeight = 15;
    QSize need = kelq_fitNeed(label);
    // A widget kelq_fitNeed knows nothing of falls back on its size hint.
    if (!need.isValid())
        need = label->sizeHint();
    const int h = std::max(kelq_fitY(label, designedHeight), need.height());
    const int w = need.width() + kelq_fitX(label, extra);
    // dy is scaled by the label's real height over 15: dy 15 with a label 20 high puts it 20 above
    // the owner, its bottom just over the owner's top.
    const int up = static_cast<int>(std::lround(static_cast<double>(dy) * h / designedHeight));
    label->setGeometry(owner->x() + kelq_fitX(label, dx), owner->y() - up, w, h);
}

void kelq_fitSetOverlay(QWidget *top, QWidget *under)
{
    top->setProperty(kOverlay, QVariant::fromValue(static_cast<QObject *>(under)));
}

const QWidget *kelq_fitOverlayOf(const QWidget *w)
{
    // NULL when no overlay was set or the stored object is not a widget.
    return qobject_cast<const QWidget *>(w->property(kOverlay).value<QObject *>());
}

void kelq_fitDialog(QWidget *form, int width, int height)
{
    int right = 0;
    int bottom = 0;
    // All descendants, so marked widgets inside frames and groups grow too, before the extent is
    // measured.
    for (QWidget *c : form->findChildren<QWidget *>()) {
        if (c->isWindow())
            continue;
        if (c->property(kPlaced).toBool())
            kelq_fitGrow(c);
    }
    // Only direct children count; right()+1 is the first pixel past one, so a child at x 420,
    // width 70 gives 490, and with the 10-pixel margin 500.
    for (QWidget *c : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || explicitlyHidden(c))
            continue;
        right = std::max(right, c->geometry().right() + 1);
        bottom = std::max(bottom, c->geometry().bottom() + 1);
    }
    const QSize s(std::max(kelq_fitX(form, width), right + kelq_fitX(form, 10)),
                  std::max(kelq_fitY(form, height), bottom + kelq_fitY(form, 10)));
    // Fixed: at least the scaled design size, and never cutting a child.
    form->setFixedSize(s);
}

int kelq_fitLineEditWidth(const QLineEdit *e, const QString &text)
{
    // The edit keeps two pixels between its text area and the text on each
    // side (a margin of the toolkit's own), and scrolls once the text and
    // the cursor's pixel behind it are wider than what is left.
    constexpr int innerMargin = 2;
    // One pixel more for the cursor behind the last character.
    const int textW = static_cast<int>(std::ceil(QFontMetricsF(e->font()).horizontalAdvance(text))) + 1;
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    const int inner = textW + 2 * innerMargin + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QSize need =
        e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, e->fontMetrics().height()), e);
    // The style adds its frame around the contents; the larger of both is returned in case the
    // style reports less.
    return std::max(inner, need.width());
}

QString kelq_fitWidestFigures(const QWidget *w, const char *mask)
{
    const QFontMetricsF fm(w->font());
    QChar widest = QLatin1Char('0');
    // Only a strictly wider digit replaces the choice, so among equal widths the lowest wins.
    for (char d = '1'; d <= '9'; ++d)
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    QString out = QString::fromLatin1(mask);
    // Only '0' in the mask is replaced: "00.00" becomes "88.88" when 8 is the widest digit.
    out.replace(QLatin1Char('0'), widest);
    return out;
}
