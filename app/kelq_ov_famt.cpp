// The tax-office chooser and details.
#include "app/kelq_ov_famt.h"

#include "app/kelq_ov_form_rows.h"
#include "base/kel_string.h"
#include "datafiles/ov_famt.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_push_button.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString famtText(const kel_xml2_str &s)
{
    // An unset value gives an empty QString.
    return s ? QString::fromStdString(*s) : QString();
}

// Case is folded by our own German mapping, never the locale's.
bool contains(const QString &haystack, const std::string &upperNeedle)
{
    // The needle must already be uppercased by kel_str_toupper_de. Both sides are folded the same
    // way, so "straße" typed by the user matches a name stored in capitals.
    return kel_str_toupper_de(haystack.toStdString()).find(upperNeedle) != std::string::npos;
}

void placeBeside(QWidget *dialog, QWidget *form)
{
    // Without a form, the dialog stays where it was placed.
    if (form)
        dialog->move(form->pos() + QPoint(30, 30));
}

} // namespace

kelqOVFamt::kelqOVFamt(QWidget *form, const ov_xml_famt *famt) : kelQDialog(form, "kelqOVFamt", true), famt_(famt)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Finanzämter");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);

    list_ = new kelQListView(this, "famt");
    list_->addColumn("Name", 260);
    list_->addColumn("BUFA-Nr", 70);
    // Column 1 holds the office number, so it is aligned right.
    list_->setColumnAlignment(1, Qt::AlignRight);
    list_->setItemMargin(4);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The columns and the frame with the scroll bar, as designed, or more
    // where the columns need it.
    list_->setFixedWidth(std::max(kelq_fitX(this, 350), list_->columnWidth(0) + list_->columnWidth(1)
                                                            + 2 * list_->frameWidth()
                                                            + style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    // Room for 15 rows. Example: a font height of 14 gives 15*(14+6)+4 = 304 pixels.
    list_->setMinimumHeight(15 * (list_->fontMetrics().height() + 6) + 4);
    box->addWidget(list_);
    // Both a double click and Enter go through onSelected, so they obey the same enabled check as
    // the button.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &kelqOVFamt::onSelected);
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVFamt::onSelected);

    search_ = new kelQLineEdit(this, "suchen", KELQ_FT_TEXT);
    kelq_size(search_, 295, 20);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel(" Suchen:", this, 50, 20), search_}));
    connect(search_, &QLineEdit::textChanged, this, &kelqOVFamt::onSuchen);

    take_ = kelq_ovButton("Übernehmen", this, "uebernehmen");
    auto *close = kelq_ovButton("Schließen", this, "schliessen");
    kelq_ovAddFoot(this, box, {take_, close});
    // Clicking the button goes through onSelected, so it also accepts only a visible current row.
    connect(take_, &QPushButton::clicked, this, &kelqOVFamt::onSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    placeBeside(this, form);
    init();
    // Set only after every widget is built and the list is filled.
    ok_ = true;
}

void kelqOVFamt::init()
{
    // A null famt_ leaves the list empty, and Übernehmen stays disabled.
    if (famt_) {
        for (const auto &f : famt_->F_LIST)
            new kelQListViewItem(list_, f->ADR ? famtText(f->ADR->NAME) : QString(), famtText(f->NR));
    }
    // Sorting happens before the first row is made current, so the first name in sorted order is
    // preselected.
    list_->sort();
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    updateTakeButton();
    adjustSize();
    // The size is fixed after adjustSize(), so the dialog cannot be resized.
    setFixedSize(size());
    search_->setFocus();
}

void kelqOVFamt::onSuchen(const QString &typed)
{
    // The typed text is folded once per change and then compared against both columns of every
    // row.
    const std::string needle = kel_str_toupper_de(typed.toStdString());
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        const bool shown = needle.empty() || contains(row->text(0), needle) || contains(row->text(1), needle);
        row->setHidden(!shown);
        // The first row that matches becomes current. If no row matches, the current row stays and
        // is now hidden, so updateTakeButton disables Übernehmen.
        if (shown && !first)
            first = row;
    }
    // An empty search shows every row and selects the first one again.
    if (first) {
        list_->setCurrentItem(first);
        first->setSelected(true);
        list_->scrollToItem(first);
    }
    updateTakeButton();
}

void kelqOVFamt::onSelected()
{
    // The caller takes the current row: a hidden one was not chosen.
    if (take_->isEnabled())
        accept();
}

void kelqOVFamt::updateTakeButton()
{
    QTreeWidgetItem *cur = list_->currentItem();
    // Enabled only when there is a current row and that row is visible.
    take_->setEnabled(cur && !cur->isHidden());
}

// ---------------------------------------------------------------------------

kelqOVFamtInfo::kelqOVFamtInfo(QWidget *form, const ov_xml_finanzamt &office)
    : kelQDialog(form, "kelqOVFamtInfo", true)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Finanzamt Info");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);

    // Static so that the references below stay valid; an office without an address or bank shows
    // empty fields.
    static const kel_xml2_cel_adr noAdr;
    static const kel_xml2_cel_bank noBank;
    const kel_xml2_cel_adr &adr = office.ADR ? *office.ADR : noAdr;
    const kel_xml2_cel_bank &bank = office.BANK ? *office.BANK : noBank;
    // Each field is read-only, so the dialog only shows the office's details and changes nothing.
    auto field = [this](const char *name, const kel_xml2_str &value, int width) -> QWidget * {
        auto *f = new kelQLineEdit(this, name, KELQ_FT_TEXT);
        kelq_size(f, width, 20);
        f->setText(famtText(value));
        f->setReadOnly(true);
        return f;
    };
    auto row = [&](const char *label, std::initializer_list<QWidget *> fields) {
        QHBoxLayout *r = kelq_ovRow({kelq_ovFixedLabel(label, this, 100, 20)});
        // Each field is inserted before the row's last item, so the fields stay in the given order
        // and the last item of the row remains last.
        for (QWidget *f : fields)
            r->insertWidget(r->count() - 1, f);
        box->addLayout(r);
    };
    row("Nr:", {field("NR", office.NR, 60)});
    row("Name:", {field("NAME", adr.NAME, 300)});
    row("Straße:", {field("STR", adr.STR, 300)});
    row("PLZ/Ort:", {field("PLZ", adr.PLZ, 60), field("ORT", adr.ORT, 235)});
    row("Telefon/Fax:", {field("TEL", adr.TEL, 148), field("FAX", adr.FAX, 147)});
    row("E-Mail:", {field("EMAIL", adr.EMAIL, 300)});
    row("Konto/BLZ:", {field("KONTO", bank.KONTO, 148), field("BLZ", bank.BLZ, 147)});
    row("IBAN/BIC:", {field("IBAN", bank.IBAN, 180), field("BIC", bank.BIC, 115)});
    row("Bank:", {field("BANK", bank.BANK, 300)});

    auto *close = kelq_ovButton("Schließen", this, "schliessen");
    kelq_ovAddFoot(this, box, {close});
    // Closing accepts the dialog, because it has no choice to return.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    placeBeside(this, form);
    close->setFocus();
    ok_ = true;
}
