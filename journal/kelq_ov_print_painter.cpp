// Drawing the printout's steps. A text in a box goes through the layout the
// painter's drawText makes for it (one line, left-aligned, the box's
// alignment applied to the line, clipped to the box only where it does not
// fit); made once for a text that comes again, it leaves the same steps in
// the printer's output. Texts the painter would first rewrite (line breaks,
// tabs) and texts that need the clip are left to drawText itself.
#include "journal/kelq_ov_print_painter.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>

#include <unordered_map>

QFont ov_journalPrintFont(ovJournalPrintOp::Font f)
{
    QFont font(QStringLiteral("helvetica"));
    font.setPointSize(f == ovJournalPrintOp::Row ? 6 : 7);
    font.setWeight(f == ovJournalPrintOp::HeaderBold ? QFont::Bold : QFont::Normal);
    return font;
}

namespace {

// How many texts of a font are kept laid out before the older half is let
// go: a page holds some 800 texts, most of them its own (amounts, Belege,
// booking texts); what comes again (dates, accounts, keys, the headers)
// comes again within a few pages. Measuring the column widths walks all
// rows first, so a text of its own is laid out once for the widths and
// once more on its page.
constexpr size_t keepTexts = 4096;

// A text laid out as the painter lays out a text in a box: its one line and
// the size drawText measures it by.
struct Laid {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
    Laid(const QString &t, const QFont &font, const QPaintDevice *device) : layout(t, font, device) {}
};

// Whether drawText would draw t otherwise than as one plain line: it turns
// line breaks and tabs into other characters first and takes U+009C as the
// separator of length variants.
bool plainLine(const QString &t)
{
    for (QChar c : t)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// Two generations of entries: a look-up that finds an entry of the older
// one takes it into the newer; when the newer is full, the older is let go.
template <class V>
class Kept {
public:
    V *find(const QString &key)
    {
        if (auto at = young_.find(key); at != young_.end())
            return &at->second;
        auto at = old_.find(key);
        if (at == old_.end())
            return nullptr;
        V value = std::move(at->second);
        old_.erase(at);
        return &put(key, std::move(value));
    }
    V &put(const QString &key, V value)
    {
        if (young_.size() >= keepTexts / 2) {
            old_ = std::move(young_);
            young_.clear();
        }
        return young_.emplace(key, std::move(value)).first->second;
    }

private:
    std::unordered_map<QString, V> young_, old_;
};

} // namespace

struct kelqOVPrintPainter::Impl {
    QPainter &p;
    const QFont fonts[3] = {ov_journalPrintFont(ovJournalPrintOp::Header),
                            ov_journalPrintFont(ovJournalPrintOp::HeaderBold),
                            ov_journalPrintFont(ovJournalPrintOp::Row)};
    Kept<std::unique_ptr<Laid>> laid[3];

    explicit Impl(QPainter &painter) : p(painter) {}

    // Whether t is laid out from the left: so set on the painter, or left
    // to the text, which holds no letter of a script written from the right.
    bool leftToRight(const QString &t) const
    {
        return p.layoutDirection() == Qt::LeftToRight ||
               (p.layoutDirection() == Qt::LayoutDirectionAuto && !t.isRightToLeft());
    }

    // The layout of t at the painter's current font (that of kind), or null
    // where drawText would not draw it as one plain line.
    const Laid *laidOut(int kind, const QString &t)
    {
        if (std::unique_ptr<Laid> *hit = laid[kind].find(t))
            return hit->get();
        if (!plainLine(t))
            return nullptr;
        auto l = std::make_unique<Laid>(t, p.font(), p.device());
        QTextOption option(Qt::AlignLeft);
        option.setTextDirection(p.layoutDirection());
        l->layout.setTextOption(option);
        l->layout.setCacheEnabled(true);
        l->layout.beginLayout();
        QTextLine line = l->layout.createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        l->layout.endLayout();
        l->width = line.naturalTextWidth();
        l->height = line.ascent() + line.descent();
        return laid[kind].put(t, std::move(l)).get();
    }

    void boxText(const ovJournalPrintOp &op)
    {
        if (op.text.isEmpty())
            return;
        const QRectF &r = op.rect;
        const int h = op.align & Qt::AlignHorizontal_Mask;
        const bool known = (op.align & Qt::AlignVertical_Mask) == Qt::AlignTop &&
                           (h == Qt::AlignLeft || h == Qt::AlignRight || h == Qt::AlignHCenter) && leftToRight(op.text);
        const Laid *t = known ? laidOut(op.font, op.text) : nullptr;
        if (t) {
            const qreal xoff = h == Qt::AlignRight ? r.width() - t->width
                               : h == Qt::AlignHCenter ? (r.width() - t->width) / 2
                                                        : 0;
            if (!r.contains(QRectF(r.x() + xoff, r.y(), t->width, t->height)))
                t = nullptr;
        }
        if (!t) {
            p.drawText(r, op.align, op.text);
            return;
        }
        const QTextLine line = t->layout.lineAt(0);
        const qreal advance = line.horizontalAdvance();
        const qreal x = h == Qt::AlignRight ? r.width() - advance : h == Qt::AlignHCenter ? (r.width() - advance) / 2 : 0;
        line.draw(&p, QPointF(r.x() + x, r.y()));
    }
};

kelqOVPrintPainter::kelqOVPrintPainter(QPainter &painter) : d_(std::make_unique<Impl>(painter)) {}

kelqOVPrintPainter::~kelqOVPrintPainter() = default;

double kelqOVPrintPainter::textWidth(const QString &t)
{
    QPainter &p = d_->p;
    p.setFont(d_->fonts[ovJournalPrintOp::Row]);
    if (d_->leftToRight(t))
        if (const Laid *l = d_->laidOut(ovJournalPrintOp::Row, t))
            return l->width;
    return p.boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
}

void kelqOVPrintPainter::drawPage(const std::vector<ovJournalPrintOp> &ops)
{
    QPainter &p = d_->p;
    for (const ovJournalPrintOp &op : ops) {
        switch (op.kind) {
        case ovJournalPrintOp::Text:
            p.setFont(d_->fonts[op.font]);
            p.setPen(op.colour);
            d_->boxText(op);
            break;
        case ovJournalPrintOp::BaselineText:
            p.setFont(d_->fonts[op.font]);
            p.setPen(op.colour);
            p.drawText(op.rect.topLeft(), op.text);
            break;
        case ovJournalPrintOp::Fill:
            p.fillRect(op.rect, op.colour);
            break;
        case ovJournalPrintOp::Frame:
            p.setPen(op.colour);
            p.setBrush(Qt::NoBrush);
            p.drawRect(op.rect);
            break;
        case ovJournalPrintOp::Line:
            p.setPen(op.colour);
            p.drawLine(op.line);
            break;
        }
    }
}
