// The journal window's construction: pixmaps, menus, the rows of the window
// with the list and the entry line, the lower panel, the key legend, the
// window's keys and the wiring of every widget to its slot.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_config.h"
#include "journal/ov_journal_fit.h"
#include "journal/ov_journal_main_lookups.h"
#include "journal/ov_journal_totals.h"
#include "masterdata/kelq_ov_konten.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_widget_util.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Masks and field types of the line edits (0-17); their maximum lengths
// are the line's rule (ov_journalFieldMaxLen).
struct FieldSpec {
    // The object name of the line edit, as the list of fields sets it.
    const char *name;
    // The field type passed to kelQOVLineEdit.
    int type;
    // The characters whose width sizes the field; amount fields are sized by their widest figures
    // instead.
    const char *mask;
};
// One entry per line field in entry-line order, indexed by its OVJ_ number. OVJ_TEXT is left out:
// it is the text combo box's editor.
constexpr FieldSpec fieldSpecs[OVJ_FIELDS - 1] = {
    {"fieldTag", 0, "00"},           {"fieldMonat", 0, "00"},      {"fieldJahr", 0, "0000"},
    {"fieldSkonto", 0, "0000000000000"}, {"fieldSkontoU", 0, "0"},   {"fieldKontoVZ", 4, "0"},
    {"fieldKonto", 4, "0000"},       {"fieldKontoNZ", 4, "00"},    {"fieldKontoU", 0, "0"},
    {"fieldKontoKST", 0, "000"},     {"fieldSoll", 0, "0000000000000"}, {"fieldHaben", 0, "0000000000000"},
    {"fieldGKontoVZ", 0, "0"},       {"fieldGKonto", 0, "0000"},   {"fieldGKontoNZ", 0, "00"},
    {"fieldStKz", 0, "0"},           {"fieldKST", 0, "000"},       {"fieldBeleg", 4, "0000000"},
};

// The background of the total cells and of the legend's key captions.
const QColor panelGrey(220, 220, 220);

QPixmap solidBar(const QColor &c)
{
    // The lower panel's samples show a 38 by 13 piece of it.
    QPixmap p(300, 18);
    p.fill(c);
    return p;
}

QPixmap triangle(int w, int h, const QColor &c, Qt::ArrowType dir)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    QPolygonF t;
    // The base runs along the side opposite the arrow's direction and the point sits at the middle
    // of the side it names. Any direction other than up, down or left draws a right arrow.
    switch (dir) {
    case Qt::UpArrow:
        t << QPointF(0, h) << QPointF(w, h) << QPointF(w / 2.0, 0);
        break;
    case Qt::DownArrow:
        t << QPointF(0, 0) << QPointF(w, 0) << QPointF(w / 2.0, h);
        break;
    case Qt::LeftArrow:
        t << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h / 2.0);
        break;
    default:
        t << QPointF(0, 0) << QPointF(0, h) << QPointF(w, h / 2.0);
        break;
    }
    g.drawPolygon(t);
    return p;
}

QPixmap magnifier()
{
    QPixmap p(18, 18);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(110, 110, 110), 2));
    g.setBrush(Qt::NoBrush);
    // A ring whose corner lies at 2,2 and which is 9 wide; the handle runs from its lower right to
    // the pixmap's corner.
    g.drawEllipse(QRectF(2, 2, 9, 9));
    g.setPen(QPen(QColor(110, 110, 110), 3, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(10.5, 10.5), QPointF(16, 16));
    return p;
}

QLabel *plainLabel(const QString &text, QWidget *parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so no label interprets markup in what it is given.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    return l;
}

// The larger of a designed size and what the widget's text needs.
QSize fitted(const QWidget *w, int width, int height)
{
    // kelq_fitNeed gives an invalid size when it has no need to report, and the designed size
    // stands. Design 70 by 25 with a need of 84 by 22 gives 84 by 25.
    const QSize need = kelq_fitNeed(w);
    if (!need.isValid())
        return {width, height};
    return {std::max(width, need.width()), std::max(height, need.height())};
}

void greyBox(QLabel *l)
{
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, panelGrey);
    l->setPalette(p);
}

} // namespace

kelQOVLineEdit *kelqOVBuchungen::lineField(int index) const
{
    // The text is the combo box's editor, kept apart from lineFields_. Every other index must be
    // below OVJ_FIELDS - 1.
    if (index == OVJ_TEXT)
        return textEdit_;
    return lineFields_[static_cast<size_t>(index)];
}

ov_xml_buchung *kelqOVBuchungen::rowRecord(QTreeWidgetItem *row)
{
    // Null for an item that is not a list row, or a row without a booking.
    auto *r = kelq_listRow(row);
    return r ? static_cast<ov_xml_buchung *>(r->userdata()) : nullptr;
}

bool kelqOVBuchungen::module(int id) const
{
    // False without a main window or without its config; otherwise the module switch for this
    // company.
    return mainWindow_ && mainWindow_->config() && ov_config_modul_enabled(mainWindow_->config(), id, fkn_);
}

kelqOVBuchungen::kelqOVBuchungen(kelqOV *mainWindow, int fkn, int monthFrom, int monthTo, int year, int mode)
    : kelQDialog(mainWindow, nullptr, false, Qt::Window), mainWindow_(mainWindow),
      kontenObj_(mainWindow ? mainWindow->konten() : nullptr),
      lookups_(std::make_unique<ovJournalMainLookups>(mainWindow)), fkn_(fkn), monthFrom_(monthFrom),
      monthTo_(monthTo), year_(year), checkMode_(mode ? 1 : 0), einstellungen_(ov_xml_einstellungen_new())
{
    // checkMode_ is 1 for any nonzero mode, and only then does the caption carry the check mark.
    const char *mark = checkMode_ == 1 ? "** Prüfung **" : "";
    // A monthTo of 0 shows a single month.
    if (monthTo_ != 0)
        setCaptionFmt("k.e.l. Ovanta - Buchungen %06d / %02d-%02d/%04d %s", fkn_, monthFrom_, monthTo_, year_, mark);
    else
        setCaptionFmt("k.e.l. Ovanta - Buchungen %06d / %02d/%04d %s", fkn_, monthFrom_, year_, mark);
    // The designed width is fixed first. The build steps lay out against it, and buildLowerPanel
    // may widen it.
    setFixedSize(990, 400);

    buildPixmaps();
    buildMenus();
    buildRows();
    buildFind();
    buildContextMenu();

    connect(mainWindow_, &kelqOV::kontenChanged, this, &kelqOVBuchungen::onKontenChanged);

    // The height is fixed at 610 once the rows are built, keeping whatever width they left.
    setFixedSize(width(), 610);
    if (mainWindow_)
        move(mainWindow_->centerPos(width(), 610));
    // init runs on the event loop's next pass, so none of its work runs inside the constructor.
    QTimer::singleShot(0, this, &kelqOVBuchungen::init);
    // Set only after every build step has run.
    ok_ = true;
}

kelqOVBuchungen::~kelqOVBuchungen()
{
    // Nothing the widgets report while they go (focus, current row) may
    // reach this window, nor the main window, which may be going itself.
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
    // A large period's rows and bookings are some hundred thousand blocks,
    // freed on the heap's own thread: the window is gone without waiting
    // for them. Nothing here uses them any more; rows point into the
    // document at most, which goes after them.
    list_->clearLater(std::shared_ptr<ov_xml_buchungen>(std::move(buchungen_)));
}

void kelqOVBuchungen::buildPixmaps()
{
    // The skip and duplicate bars give the colours the lower panel's samples show. Sorting uses
    // grey 11 by 10 triangles and the find bar black 7 by 9 ones.
    pixSkip_ = solidBar(QColor(0x11, 0xA0, 0x11));
    pixDup_ = solidBar(QColor(0xED, 0x2C, 0xE2));
    pixSortUp_ = triangle(11, 10, QColor(128, 128, 128), Qt::UpArrow);
    pixSortDown_ = triangle(11, 10, QColor(128, 128, 128), Qt::DownArrow);
    pixPrev_ = triangle(7, 9, Qt::black, Qt::LeftArrow);
    pixNext_ = triangle(7, 9, Qt::black, Qt::RightArrow);
    pixFind_ = magnifier();
}

void kelqOVBuchungen::buildMenus()
{
    menuDatei_ = new QMenu(this);
    connect(menuDatei_->addAction(QStringLiteral("Drucken")), &QAction::triggered, this, &kelqOVBuchungen::drucken);
    menuDatei_->addSeparator();
    // Beenden finishes the window through complete.
    connect(menuDatei_->addAction(QStringLiteral("Beenden")), &QAction::triggered, this, &kelqOVBuchungen::complete);

    // Each menu entry and the list column it sorts by. Columns 4 and 13 have no entry. Column 14,
    // the key column, starts marked with the down arrow.
    static constexpr struct {
        const char *text;
        int column;
    } sorts[13] = {{"Datum", 0},      {"Skonto", 1},  {"Skonto Steuer-KZ", 2}, {"Konto", 3},
                   {"Statistik 1", 5}, {"Soll", 6},   {"Haben", 7},            {"Gegenkonto", 8},
                   {"Steuerkennzeichen", 9}, {"Statistik 2", 10}, {"Beleg", 11}, {"Text", 12},
                   {"Sort aus", 14}};
    menuSort_ = new QMenu(this);
    for (size_t i = 0; i < std::size(sorts); ++i) {
        QAction *a = menuSort_->addAction(QString::fromUtf8(sorts[i].text));
        a->setData(sorts[i].column);
        a->setIcon(QIcon(sorts[i].column == 14 ? pixSortDown_ : QPixmap()));
        // The action is captured so that the slot reads its column from the action's data.
        connect(a, &QAction::triggered, this, [this, a] { onMenuSort(a->data().toInt()); });
        // sortActions_ holds the entries in menu order, one per element of sorts.
        sortActions_[i] = a;
    }

    menuBearbeiten_ = new QMenu(this);
    sortMenuAction_ = menuBearbeiten_->addMenu(menuSort_);
    sortMenuAction_->setText(QStringLiteral("Sortieren nach ..."));
    connect(menuBearbeiten_->addAction(QStringLiteral("Suchen")), &QAction::triggered, this,
            &kelqOVBuchungen::onFindOpen);

    menuExtras_ = new QMenu(this);
    textvorschlaegeAction_ = menuExtras_->addAction(QStringLiteral("Textvorschläge"));
    textvorschlaegeAction_->setCheckable(true);
    // Text suggestions start switched on.
    textvorschlaegeAction_->setChecked(true);
    connect(textvorschlaegeAction_, &QAction::triggered, this, &kelqOVBuchungen::onTextvorschlaege);

    menuFrame_ = new kelQFrame(this);
    menuFrame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    menuBar_ = new QMenuBar(menuFrame_);
    menuBar_->addMenu(menuDatei_)->setText(QStringLiteral("&Datei"));
    menuBar_->addMenu(menuBearbeiten_)->setText(QStringLiteral("&Bearbeiten"));
    menuBar_->addMenu(menuExtras_)->setText(QStringLiteral("&Extras"));
    auto *l = new QHBoxLayout(menuFrame_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(menuBar_);
    // Row 0 holds the bar whole: a bar without room hides its menus.
    menuFrame_->setFixedHeight(std::max(21, menuBar_->sizeHint().height() + 2 * menuFrame_->frameWidth()));
}

void kelqOVBuchungen::buildRows()
{
    // The window is laid out for 8 points; rows grow where a larger font
    // needs room, the list gives way.
    int editH = 21, boxH = 25;

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(0);
    top->addWidget(menuFrame_);

    // Row 1: chooser, find button and the information line.
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(5);
    auto *kontoCaption = plainLabel(QStringLiteral(" Konto:"), this);
    journalFind_ = new kelQOVLineEdit(this, "journalFind", KELQ_FT_TEXT);
    journalFind_->setReturnSignal(true);
    journalBox_ = new kelQComboBox(false, this, "journalBox");
    journalBox_->setReturnSignal(true);
    // The find field's need sets the edit height that the find bar reuses.
    editH = fitted(journalFind_, 80, editH).height();
    // boxH is the tallest of the designed height, the caption's need and the combo box's hint.
    boxH = std::max({boxH, fitted(kontoCaption, 70, 25).height(), journalBox_->sizeHint().height()});
    const int captionW = std::max(fitted(kontoCaption, 70, 25).width(), 70);
    kontoCaption->setFixedSize(captionW, boxH);
    row1->addWidget(kontoCaption);
    journalFind_->setFixedSize(80, editH);
    row1->addWidget(journalFind_);
    journalBox_->setFixedSize(250, boxH);
    row1->addWidget(journalBox_);
    row1->addStretch(1);
    findButton_ = new kelQPushButton(this, "findButton");
    findButton_->setFlat(true);
    findButton_->setIcon(QIcon(pixFind_));
    findButton_->setFixedSize(25, 25);
    row1->addWidget(findButton_);
    // The caption is sized for "Suchen: " and then shows "Info: ". The longer text fits when it is
    // set, without a new layout.
    infoCaption_ = plainLabel(QStringLiteral("Info: "), this, Qt::AlignRight | Qt::AlignVCenter);
    infoCaption_->setObjectName(QStringLiteral("infoCaption"));
    infoCaption_->setText(QStringLiteral("Suchen: "));
    const int infoCaptionW = fitted(infoCaption_, 50, boxH).width();
    infoCaption_->setText(QStringLiteral("Info: "));
    infoCaption_->setFixedSize(infoCaptionW, boxH);
    row1->addWidget(infoCaption_);
    infoLabel_ = new QLabel(this);
    infoLabel_->setObjectName(QStringLiteral("infoLabel"));
    infoLabel_->setFrameStyle(QFrame::Box | QFrame::Plain);
    infoLabel_->setTextFormat(Qt::RichText);
    infoLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 465 wide where the row leaves that much.
    const int rowLeft = 986 - captionW - 80 - 250 - 25 - infoCaptionW - 5 * 5;
    infoLabel_->setFixedSize(std::min(465, rowLeft), boxH);
    row1->addWidget(infoLabel_);
    // The find bar inside the information line.
    const int barH = std::min(editH, boxH - 2);
    // x runs left to right across the bar: previous 30, next 30, the edit 200, the done button as
    // fitted, and the hit count after that.
    int x = 1;
    findPrev_ = new kelQPushButton(infoLabel_, "findPrev");
    findPrev_->setIcon(QIcon(pixPrev_));
    findPrev_->setGeometry(x, 1, 30, barH);
    x += 30;
    findNext_ = new kelQPushButton(infoLabel_, "findNext");
    findNext_->setIcon(QIcon(pixNext_));
    findNext_->setGeometry(x, 1, 30, barH);
    x += 30;
    findEdit_ = new kelQOVLineEdit(infoLabel_, "findEdit", KELQ_FT_TEXT);
    findEdit_->setReturnSignal(true);
    findEdit_->setGeometry(x, 1, 200, barH);
    x += 200;
    findDone_ = new kelQPushButton("Fertig", infoLabel_, "findDone");
    const int doneW = fitted(findDone_, 50, barH).width();
    findDone_->setGeometry(x, 1, doneW, barH);
    x += doneW;
    findHits_ = new QLabel(infoLabel_);
    findHits_->setObjectName(QStringLiteral("findHits"));
    // At most 80 wide and clamped to 0 when the label leaves no room, so the count never runs past
    // the label.
    findHits_->setGeometry(x + 2, 1, std::max(0, std::min(80, infoLabel_->width() - x - 4)), barH);
    // The bar stays hidden until the find is opened; until then the label shows its information.
    for (QWidget *w : std::initializer_list<QWidget *>{findPrev_, findNext_, findEdit_, findDone_, findHits_})
        w->hide();
    // A press on a button of the bar must not take the focus: findEdit's
    // focus-out closes the bar, and the click would be lost.
    for (QWidget *w : std::initializer_list<QWidget *>{findPrev_, findNext_, findDone_})
        w->setFocusPolicy(Qt::NoFocus);
    // Escape in the edit closes the bar through keyEscPressed.
    findEdit_->setEscSignal(true);
    top->addLayout(row1);

    // Row 2: the list.
    list_ = new kelQOVListView(this, "list");
    // Dates by date, amounts by value; accounts, keys and texts as text.
    list_->setColumnSort(OVJ_COL_DATUM, kelqColumnSort::Date);
    for (int c : {OVJ_COL_SKONTO, OVJ_COL_SOLL, OVJ_COL_HABEN})
        list_->setColumnSort(c, kelqColumnSort::Figure);
    // Stretch 1: the list takes whatever height the other rows leave.
    top->addWidget(list_, 1);

    // Row 3: headings of the entry line.
    auto *row3 = new QHBoxLayout;
    row3->setSpacing(0);
    // Eleven headings over groups of fields; layoutEntryText sets their widths.
    static constexpr const char *heads[11] = {"Datum", "Skonto", "U",   "Konto", "Soll", "Haben",
                                              "GKonto", "U",     "KST", "Beleg", "Text"};
    int headH = 15;
    for (size_t i = 0; i < headLabels_.size(); ++i) {
        headLabels_[i] = plainLabel(QString::fromLatin1(heads[i]), this, Qt::AlignCenter);
        // All headings take the tallest need, at least 15.
        headH = std::max(headH, fitted(headLabels_[i], 0, 15).height());
        row3->addWidget(headLabels_[i]);
    }
    for (QLabel *l : headLabels_)
        l->setFixedHeight(headH);
    row3->addStretch(1);
    top->addLayout(row3);

    // Row 4: the entry line; row 5: its markers.
    auto *row4 = new QHBoxLayout;
    row4->setSpacing(0);
    auto *row5 = new QHBoxLayout;
    row5->setSpacing(0);
    // Module 2 shows the account sub-numbers and module 4 the cost centre.
    const bool mod2 = module(2);
    const bool mod4 = module(4);
    // Every field takes the height the find field needs, at least 20.
    const int fieldH = fitted(journalFind_, 0, 20).height();
    for (int i = 0; i < OVJ_FIELDS - 1; ++i) {
        const FieldSpec &s = fieldSpecs[i];
        auto *f = new kelQOVLineEdit(this, s.name, s.type);
        f->setMaxLen(ov_journalFieldMaxLen(i), true);
        f->setReturnSignal(true);
        f->setAutoNext(true);
        if (ov_journalIsAmountField(i)) {
            // Every digit of the largest amount in sight while it is typed
            // and shown; the digits of an amount typed on never run into
            // the next field.
            f->setFixedSize(kelq_fitLineEditWidth(f, kelq_fitWidestFigures(f, s.mask)), fieldH);
            f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            f->setStayWhenFull(true);
        } else {
            // Other fields are as wide as their mask in the field's font, plus 10.
            f->setFixedSize(f->fontMetrics().horizontalAdvance(QString::fromLatin1(s.mask)) + 10, fieldH);
        }
        lineFields_[static_cast<size_t>(i)] = f;
        // entryFields_ also holds the text editor at OVJ_TEXT and a null in its last slot, at
        // OVJ_FIELDS.
        entryFields_[static_cast<size_t>(i)] = f;
        row4->addWidget(f);
    }
    textBox_ = new kelQOVComboBox(true, this, "textBox", true, false, 1000);
    textEdit_ = textBox_->editor();
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    textEdit_->setMaxLen(ov_journalFieldMaxLen(OVJ_TEXT), false);
    // A text typed on beyond it stays whole in the field for the line's
    // check to refuse; the user shortens it as they choose.
    textEdit_->setStayWhenFull(true);
    textEdit_->setFrame(false);
    textEdit_->setStdTextOnSpace(true);
    textEdit_->addPopupEntry("Zu Standardtexten hinzufügen", this, SLOT(onInsertStandardText()), QKeySequence(),
                             false);
    textBox_->setInsertPolicy(QComboBox::NoInsert);
    textBox_->setCompleter(nullptr);
    textBox_->setEnabledLook(true);
    textBox_->setAutoNext(true);
    textBox_->setReturnSignal(true);
    textBox_->setFixedSize(200, fieldH);
    entryFields_[OVJ_TEXT] = textEdit_;
    entryFields_[OVJ_FIELDS] = nullptr;
    row4->addWidget(textBox_);
    row4->addStretch(1);

    // A width of 0 and hidden, so the sums of widths below skip the field. h is the height it
    // still holds in the row.
    auto hideField = [this](int i, int h) {
        lineFields_[static_cast<size_t>(i)]->setFixedSize(0, h);
        lineFields_[static_cast<size_t>(i)]->hide();
    };
    if (!mod2) {
        hideField(OVJ_KONTO_NZ, 0);
        hideField(OVJ_GKONTO_NZ, 0);
    }
    // KONTO_U and KONTO_KST are always hidden. The sub-number fields are hidden only without
    // module 2, and the cost centre field and heading 8 ("KST") only without module 4.
    hideField(OVJ_KONTO_U, 0);
    hideField(OVJ_KONTO_KST, 20);
    if (!mod4) {
        hideField(OVJ_KST, 0);
        headLabels_[8]->hide();
    }

    for (int i = 0; i < OVJ_FIELDS; ++i) {
        auto *m = new QLabel(this);
        m->setObjectName(QStringLiteral("mark%1").arg(i));
        QWidget *f = i == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : entryFields_[static_cast<size_t>(i)];
        // isHidden is true only for the fields hidden above, since the window itself is not shown
        // yet. Their markers are hidden with them, and each other marker is as wide as its field
        // and 8 high.
        if (f->isHidden()) {
            m->setFixedSize(0, i == OVJ_KONTO_KST ? 20 : 0);
            m->hide();
        } else {
            m->setFixedSize(f->width(), 8);
        }
        markLabels_[static_cast<size_t>(i)] = m;
        row5->addWidget(m);
    }
    // Only the first field's marker explains itself.
    markLabels_[OVJ_TAG]->setToolTip(QStringLiteral("Überspringen"));
    row5->addStretch(1);
    top->addLayout(row4);
    top->addLayout(row5);

    // The lower panel places its cells by the fields' widths, so it must follow their sizing.
    buildLowerPanel();
    buildShortcuts();
    buildLegend();

    // The list's columns stand over their fields.
    auto w = [this](int i) {
        QWidget *f = entryFields_[static_cast<size_t>(i)];
        return f->isHidden() ? 0 : f->width();
    };
    static constexpr const char *titles[OVJ_COLUMNS] = {"Datum", "Skonto", "U",    "Konto", "U",    "KST",   "Soll",
                                                        "Haben", "GKonto", "U",    "KST",   "Beleg", "Text",  "Saldo",
                                                        ""};
    for (int c = 0; c < OVJ_COLUMNS; ++c) {
        // Initial widths until the loop below: 0 for columns 4, 5 and 14, balanceWidth for the
        // balance, and 10 for the rest.
        const int initial = c == 4 || c == 5 || c == 14 ? 0 : c == 13 ? balanceWidth : 10;
        list_->addColumn(QString::fromLatin1(titles[c]), initial);
    }
    for (int c : {1, 6, 7, 13})
        list_->setColumnAlignment(c, Qt::AlignRight);
    QHeaderView *h = list_->header();
    h->setMinimumSectionSize(0);
    h->setSectionsMovable(false);
    h->setSectionResizeMode(QHeaderView::Fixed);
    // Both account columns span the three account fields, so the counter-account column also takes
    // Konto's widths.
    const int acctWidth = w(OVJ_KONTO_VZ) + w(OVJ_KONTO) + w(OVJ_KONTO_NZ);
    // The date column is 3 less than its three fields together.
    const int widths[OVJ_COLUMNS] = {w(OVJ_TAG) + w(OVJ_MONAT) + w(OVJ_JAHR) - 3,
                                     w(OVJ_SKONTO),
                                     w(OVJ_SKONTO_U),
                                     acctWidth,
                                     0,
                                     0,
                                     w(OVJ_SOLL),
                                     w(OVJ_HABEN),
                                     acctWidth,
                                     w(OVJ_STKZ),
                                     mod4 ? w(OVJ_KST) : 0,
                                     w(OVJ_BELEG),
                                     10,
                                     0,
                                     0};
    // The text column is skipped: setAutoResizeColumn manages its width.
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        if (c != 12)
            list_->setColumnWidth(c, widths[c]);
    // Skonto, the accounts and the amounts stand over their fields and
    // widen to their widest text and title (an account and its title
    // outgrow their fields from 9 points on, an amount 13 digits); the text
    // column gives way, down to a few characters, then the Beleg, so that
    // the balance stays on the screen (fitWidthToColumns).
    for (int c : {OVJ_COL_SKONTO, OVJ_COL_KONTO, OVJ_COL_SOLL, OVJ_COL_HABEN, OVJ_COL_GKONTO})
        list_->setFitColumn(c, widths[c]);
    // The Beleg as wide as the widest one listed (a field of room for 20
    // wide characters would take the text's room for nothing).
    list_->setFitColumn(OVJ_COL_BELEG, 0);
    list_->setAutoResizeColumn(OVJ_COL_TEXT, textColumnLeastWidth());
    // Check mode counts the parts of an account column: type digit and
    // number, and the sub-number where module 2 shows it.
    list_->setAccountParts(mod2 ? 3 : 2);
    list_->setItemMargin(3);
    // At least 400 pixels, less only where a large font makes the other
    // rows taller than the window leaves them.
    int others = 4 + menuFrame_->minimumHeight() + std::max({boxH, editH, 25}) + headH + fieldH + 8;
    for (const char *name : {"lowerPanel", "legend"})
        if (QWidget *wdg = findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            others += wdg->minimumHeight();
    list_->setMinimumHeight(std::min(400, 610 - others));
    list_->setGrid(true, 0);
    list_->setRowLines(true);
    list_->setBalanceColumn(OVJ_COL_SALDO);
    list_->setSplitColumn1(OVJ_COL_KONTO);
    list_->setSplitColumn2(OVJ_COL_GKONTO);
    // These are static members of kelQOVListView: every list shares the offsets that the most
    // recently built window set.
    kelQOVListView::splitOffset1 = w(OVJ_KONTO_VZ);
    // With module 2 the second offset falls after the type digit and the number, otherwise after
    // the type digit alone.
    kelQOVListView::splitOffset2 = mod2 ? w(OVJ_KONTO_VZ) + w(OVJ_KONTO) : w(OVJ_KONTO_VZ);
    list_->bookingRows = true;
    list_->setCheckMode(checkMode_ == 1);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->installEventFilter(this);

    // Wired only now, once every field and the text box exist for the connections.
    wireEntryLine();

    connect(journalFind_, &QLineEdit::textChanged, this, &kelqOVBuchungen::onFindJournal);
    connect(journalFind_, &QLineEdit::returnPressed, this, &kelqOVBuchungen::onFindJournalEnter);
    connect(journalBox_, qOverload<int>(&QComboBox::activated), this, &kelqOVBuchungen::setJournal);
    journalBox_->view()->installEventFilter(this);
    connect(findButton_, &QPushButton::clicked, this, &kelqOVBuchungen::onFindOpen);
    connect(findPrev_, &QPushButton::clicked, this, &kelqOVBuchungen::onFindPrev);
    connect(findNext_, &QPushButton::clicked, this, &kelqOVBuchungen::onFindNext);
    connect(findEdit_, &kelQLineEdit::focusOut, this, &kelqOVBuchungen::onFindClose);
    connect(findEdit_, &kelQOVLineEdit::keyEscPressed, this, &kelqOVBuchungen::onFindClose);
    connect(findEdit_, &QLineEdit::textChanged, this, &kelqOVBuchungen::onFindTextChanged);
    connect(findEdit_, &QLineEdit::returnPressed, this, &kelqOVBuchungen::onFindNext);
    connect(findDone_, &QPushButton::clicked, this, &kelqOVBuchungen::onFindClose);
    // Clicks, activation, and current and selection changes all reach onCurrentChanged, so one
    // user action may call it several times.
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *r) { onCurrentChanged(r); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *r) { onCurrentChanged(r); });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *r) { onCurrentChanged(r); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *r) { onCurrentChanged(r); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrentChanged(list_->currentItem()); });
    connect(list_, &QTreeWidget::itemPressed, this, &kelqOVBuchungen::onPressed);
    connect(list_, &QWidget::customContextMenuRequested, this, &kelqOVBuchungen::onContextMenu);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &kelqOVBuchungen::onHeaderReleased);
    connect(gegenButton_, &QPushButton::clicked, this, &kelqOVBuchungen::onGegenPressed);
}

void kelqOVBuchungen::fitBalanceColumn(int64_t least, int64_t most)
{
    const QFontMetrics fm = list_->fontMetrics();
    int want = balanceWidth;
    // The widest of the designed width and the texts of the lowest and highest balance, plus the
    // cell margin. The width is set only when it differs.
    for (const int64_t balance : {least, most})
        want = std::max(want, fm.horizontalAdvance(ov_journalBalanceText(balance)) + list_->cellMargin());
    if (list_->columnWidth(OVJ_COL_SALDO) != want)
        list_->setColumnWidth(OVJ_COL_SALDO, want);
}

int kelqOVBuchungen::textColumnLeastWidth() const
{
    // A few characters of the text and the mark that it goes on.
    const QFontMetrics fm = list_->fontMetrics();
    // The average character width times textColumnLeast, plus the ellipsis and the cell margin.
    return fm.averageCharWidth() * textColumnLeast + fm.horizontalAdvance(QStringLiteral("…")) + list_->cellMargin();
}

void kelqOVBuchungen::layoutEntryText()
{
    int others = 0;
    // The widths of the visible fields before the text field.
    for (int i = 0; i < OVJ_TEXT; ++i)
        if (!entryFields_[static_cast<size_t>(i)]->isHidden())
            others += entryFields_[static_cast<size_t>(i)]->width();
    // The text field takes the rest of the window, at least 60. A window of 990 with fields of 700
    // gives 286.
    const int textW = std::max(60, width() - 4 - others);
    textBox_->setFixedSize(textW, textBox_->height());
    markLabels_[OVJ_TEXT]->setFixedSize(textW, 8);
    auto w = [this](int i) {
        QWidget *f = i == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : entryFields_[static_cast<size_t>(i)];
        return f->isHidden() ? 0 : f->width();
    };
    // Each heading spans its fields, and hidden fields count 0, so the KST heading gets width 0
    // without module 4.
    const int headWidths[11] = {w(OVJ_TAG) + w(OVJ_MONAT) + w(OVJ_JAHR),
                                w(OVJ_SKONTO),
                                w(OVJ_SKONTO_U),
                                w(OVJ_KONTO_VZ) + w(OVJ_KONTO) + w(OVJ_KONTO_NZ),
                                w(OVJ_SOLL),
                                w(OVJ_HABEN),
                                w(OVJ_GKONTO_VZ) + w(OVJ_GKONTO) + w(OVJ_GKONTO_NZ),
                                w(OVJ_STKZ),
                                w(OVJ_KST),
                                w(OVJ_BELEG),
                                textW};
    for (size_t i = 0; i < headLabels_.size(); ++i)
        headLabels_[i]->setFixedWidth(headWidths[i]);

}

void kelqOVBuchungen::fitWidthToColumns()
{
    // Activating the layout first makes the widths read below current.
    if (QLayout *l = layout())
        l->activate();
    const QHeaderView *h = list_->header();
    const QFontMetrics fm = list_->fontMetrics();
    const int margin = list_->cellMargin();
    ovJournalFitIn in;
    in.need.assign(static_cast<size_t>(h->count()), 0);
    // The text column and hidden columns keep a need of 0.
    for (int c = 0; c < h->count(); ++c) {
        if (c == OVJ_COL_TEXT || h->isSectionHidden(c))
            continue;
        // A fitted column as wide as its widest text, whatever bound an
        // earlier fit gave it.
        const int text = list_->fitTextWidth(c);
        // The Beleg's need comes from its title and widest text, not from its current section, so
        // it can shrink below an earlier width. The other columns never need less than their
        // current section.
        in.need[static_cast<size_t>(c)] =
            c == OVJ_COL_BELEG ? std::max(list_->titleWidth(c), text > 0 ? text + margin : 0)
                               : std::max(h->sectionSize(c), text > 0 ? text + margin : 0);
    }
    in.text = OVJ_COL_TEXT;
    in.textLeast = textColumnLeastWidth();
    in.textWant = fm.averageCharWidth() * textColumnWant + margin;
    in.textFloor = fm.horizontalAdvance(QStringLiteral("…")) + margin;
    in.giveWay = OVJ_COL_BELEG;
    in.giveWayLeast = list_->titleWidth(OVJ_COL_BELEG);
    // The frame and a vertical scroll bar, and what lies beside the list.
    const int listFrame = 2 * list_->frameWidth() + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    // Everything in the window beside the list's columns: the width outside the list plus its
    // frame and scroll bar.
    in.chrome = width() - list_->width() + listFrame;
    // The entry line: its fields and the least of the text field.
    int fields = 0;
    for (int i = 0; i < OVJ_TEXT; ++i)
        if (!entryFields_[static_cast<size_t>(i)]->isHidden())
            fields += entryFields_[static_cast<size_t>(i)]->width();
    in.window = width();
    // The entry line's fields plus the text field's least of 60 and the margins of 4, as in
    // layoutEntryText.
    in.least = fields + 60 + 4;
    const QRect room = kelq_availableScreen(this);
    // Never wider than the screen, frame included, where the design fits it.
    const int frame = std::max(0, frameGeometry().width() - width());
    // The screen width less the window frame, but never below the current width.
    in.room = std::max(width(), room.width() - frame);
    const ovJournalFitOut out = ov_journalFitColumns(in);
    const int beleg = out.widths[static_cast<size_t>(OVJ_COL_BELEG)];
    // The Beleg gets a cap only when the fit gave it less than it needs; otherwise the cap is 0.
    list_->setFitColumnMost(OVJ_COL_BELEG, beleg < in.need[static_cast<size_t>(OVJ_COL_BELEG)] ? beleg : 0);
    // The text column's least is the smaller of its usual least and what the fit gave it.
    list_->setAutoResizeColumn(OVJ_COL_TEXT, std::min(in.textLeast, out.widths[static_cast<size_t>(OVJ_COL_TEXT)]));
    // The window only grows here; a smaller result leaves it as it is.
    if (out.window <= width())
        return;
    // The count box widens by the same amount as the window, and the totals are placed again into
    // the new room.
    const int grow = out.window - width();
    setFixedSize(out.window, height());
    layoutEntryText();
    // The count box takes the new room; the totals beside it may use it.
    QRect box = panel_.countBox->geometry();
    box.setWidth(box.width() + grow);
    panel_.countBox->setGeometry(box);
    placeTotals();
    if (mainWindow_) {
        QPoint at = mainWindow_->centerPos(out.window, height());
        // Centred on the main window, then clamped so that the frame stays between the screen's
        // edges. A window wider than the screen sits at the screen's left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - out.window - frame)));
        move(at);
    }
}

void kelqOVBuchungen::changeEvent(QEvent *e)
{
    kelQDialog::changeEvent(e);
    // After the list has measured its rows in the new font.
    if (e->type() == QEvent::FontChange && list_ && panel_.countBox)
        QTimer::singleShot(0, this, [this] { fitWidthToColumns(); });
}

void kelqOVBuchungen::buildLowerPanel()
{
    const QFontMetrics fm = fontMetrics();
    auto w = [this](int i) {
        QWidget *f = i == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : entryFields_[static_cast<size_t>(i)];
        return f->isHidden() ? 0 : f->width();
    };
    // S is the width of the fields up to and including the StKz field.
    int S = 0;
    for (int i = 0; i <= OVJ_STKZ; ++i)
        S += w(i);
    // x0 is where the Soll field begins in the entry line: the widths of all fields before it.
    int x0 = 0;
    for (int i = 0; i <= OVJ_KONTO_KST; ++i)
        x0 += w(i);
    const int wS = w(OVJ_SOLL);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("lowerPanel"));
    auto *left = new QGroupBox(panel);
    left->setObjectName(QStringLiteral("totalsBox"));

    // Four rows of cells at y 1, 20, 38 and 56, taller where the font needs.
    auto *probe = new QLabel(QStringLiteral("0123456789.00"), left);
    greyBox(probe);
    const int cellH = std::max(18, probe->sizeHint().height());
    delete probe;
    // Each row starts one pixel below the cell above it.
    const int rows[4] = {1, 1 + cellH + 1, 1 + 2 * cellH + 2, 1 + 3 * cellH + 3};
    // Three cells, each as wide as Soll, from x0, plus 9.
    const int cellsEnd = x0 + 3 * wS + 9;
    // The totals box spans at least the fields up to StKz plus 30, and at least the cells plus 6.
    const int leftW = std::max(S + 30, cellsEnd + 6);

    auto *dupSample = new QLabel(left);
    dupSample->setFrameStyle(QFrame::Box | QFrame::Plain);
    dupSample->setPixmap(pixDup_.copy(0, 0, 38, 13));
    dupSample->setGeometry(6, 6, 40, 15);
    auto *dupText = plainLabel(QStringLiteral("Duplizieren"), left);
    const QSize dupSize = fitted(dupText, 0, 15);
    // The text is centred on the middle of the 15-high sample.
    dupText->setGeometry(50, 6 + 7 - dupSize.height() / 2, dupSize.width(), dupSize.height());
    // The skip sample sits below the duplicate text, at least 19 below the duplicate sample.
    const int skipY = std::max(6 + 19, dupText->geometry().bottom() + 3);
    auto *skipSample = new QLabel(left);
    skipSample->setFrameStyle(QFrame::Box | QFrame::Plain);
    skipSample->setPixmap(pixSkip_.copy(0, 0, 38, 13));
    skipSample->setGeometry(6, skipY, 40, 15);
    auto *skipText = plainLabel(QStringLiteral("Springen"), left);
    const QSize skipSize = fitted(skipText, 0, 15);
    skipText->setGeometry(50, skipY + 7 - skipSize.height() / 2, skipSize.width(), skipSize.height());
    gegenButton_ = new kelQPushButton("Gegenbuchung", left, "gegenButton");
    const QSize gegenSize = fitted(gegenButton_, 120, 25);
    const int gegenY = std::max(skipText->geometry().bottom(), skipSample->geometry().bottom()) + 3;
    gegenButton_->setGeometry(6, gegenY, gegenSize.width(), gegenSize.height());
    // The counter-booking button is laid out but starts hidden.
    gegenButton_->hide();
    // The box is the tallest of 76, the four rows of cells, and the button's bottom.
    const int boxH = std::max({76, rows[3] + cellH + 3, gegenY + gegenSize.height() + 3});
    panel->setFixedHeight(boxH + 4);
    left->setGeometry(0, 0, leftW, boxH);

    // Ten cells: three in rows 0 and 3, two in rows 1 and 2. n numbers them through for
    // totalLabels_ and for the names total0 to total9.
    for (int r = 0, n = 0; r < 4; ++r) {
        const int cells = r == 0 || r == 3 ? 3 : 2;
        // A cell reaches down to one pixel above the next row; the last row's cells are cellH
        // high.
        const int h = r < 3 ? rows[r + 1] - rows[r] - 1 : cellH;
        for (int c = 0; c < cells; ++c, ++n) {
            auto *l = new QLabel(left);
            l->setObjectName(QStringLiteral("total%1").arg(n));
            l->setTextFormat(Qt::PlainText);
            greyBox(l);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only y and height are set here; placeTotals gives each cell its x and width.
            l->setGeometry(0, rows[r], 0, h);
            totalLabels_[static_cast<size_t>(n)] = l;
        }
    }
    auto caption = [&](const char *text, int y) {
        auto *l = plainLabel(QString::fromLatin1(text), left, Qt::AlignLeft | Qt::AlignVCenter);
        const QSize size = fitted(l, 0, cellH);
        l->setGeometry(0, y, size.width(), size.height());
        return l;
    };
    // AB and EB share a row; placeTotals places them apart.
    panel_.ab = caption("AB", rows[1]);
    panel_.eb = caption("EB", rows[1]);
    panel_.gesamt = caption("Gesamt", rows[3]);
    // The figures stand under Soll and Haben; they grow to the left (the
    // Saldo column to the right) as far as the legend and the box leave room.
    panel_.sollRight = x0 + wS;
    panel_.habenRight = x0 + 2 * wS;
    panel_.width = wS;
    panel_.saldoWidth = wS + 9;
    panel_.legend = {dupSample, dupText, skipSample, skipText, gegenButton_};
    panel_.box = left;
    panel_.boxWidth = leftW;

    const int rightX = leftW + 2;
    auto *rightBox = new QGroupBox(panel);
    rightBox->setObjectName(QStringLiteral("countBox"));
    auto *countCaption = plainLabel(QStringLiteral("Anzahl Buchungen:"), rightBox, Qt::AlignRight | Qt::AlignVCenter);
    auto *uncheckedCaption = plainLabel(QStringLiteral("Noch nicht geprüft:"), rightBox,
                                        Qt::AlignRight | Qt::AlignVCenter);
    const int captionW = std::max(fitted(countCaption, 0, 0).width(), fitted(uncheckedCaption, 0, 0).width());
    // At least 18 high, or the caption's need.
    const int lineH = std::max({18, fitted(countCaption, 0, 0).height()});
    countCaption->setGeometry(8, 10, captionW, lineH);
    uncheckedCaption->setGeometry(8, 10 + lineH + 4, captionW, lineH);
    const int countX = 8 + captionW + 5;
    // The window widens where the totals under wide amount fields and the
    // counts beside them need more than its designed width.
    const int countNeed = fm.horizontalAdvance(QStringLiteral("0000000000"));
    // The window widens when the count box could not hold its captions and ten digits. It never
    // shrinks here.
    if (const int need = rightX + countX + countNeed + 6 + 10 + 4; need > width())
        setFixedWidth(need);
    // The count box takes the rest of the window, less the margins of 4 and 10.
    const int rightW = width() - 4 - rightX - 10;
    rightBox->setGeometry(rightX, 0, rightW, boxH);
    // The count labels are clamped to 0 when the box leaves them no room.
    const int countW = std::max(0, std::min(countNeed, rightW - countX - 6));
    countLabel_ = plainLabel(QStringLiteral("0"), rightBox);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    countLabel_->setGeometry(countX, 10, countW, lineH);
    uncheckedLabel_ = plainLabel(QStringLiteral("0"), rightBox);
    uncheckedLabel_->setObjectName(QStringLiteral("uncheckedLabel"));
    uncheckedLabel_->setGeometry(countX, 10 + lineH + 4, countW, lineH);
    // Outside check mode the unchecked caption is deleted and its label is hidden.
    if (checkMode_ != 1) {
        delete uncheckedCaption;
        uncheckedLabel_->hide();
    }
    // The count box gives the totals room down to what its counts need.
    panel_.countBox = rightBox;
    panel_.countX = countX;
    // Added to the top layout after the entry line's markers; buildLegend adds the legend below
    // it.
    layout()->addWidget(panel);
    placeTotals();
}

void kelqOVBuchungen::buildLegend()
{
    auto *legend = new QLabel(this);
    legend->setObjectName(QStringLiteral("legend"));
    auto *box = new QGroupBox(legend);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(4, 2, 4, 2);
    static constexpr struct {
        const char *key, *text;
    } keys[5] = {{"F1", "Hilfe"}, {"F2", "Wechsle S/H"}, {"F3", "Dup. Obig. Feld"}, {"F6", "Einfügen"},
                 {"F8", "Löschen"}};
    int capH = 16;
    // Five keys. Each caption is a grey box of at least 40 by 16, followed by its text and a
    // stretch.
    for (const auto &k : keys) {
        auto *cap = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromLatin1(k.key)), box);
        cap->setTextFormat(Qt::RichText);
        cap->setAlignment(Qt::AlignCenter);
        greyBox(cap);
        const QSize size = fitted(cap, 40, 16);
        cap->setFixedSize(size);
        capH = std::max(capH, size.height());
        l->addWidget(cap);
        auto *text = plainLabel(QString::fromUtf8(k.text), box);
        text->setMinimumSize(fitted(text, 0, 0));
        l->addWidget(text);
        l->addStretch(1);
    }
    // At least 30 high, and 14 more than the tallest caption.
    legend->setFixedHeight(std::max(30, capH + 14));
    auto *fill = new QHBoxLayout(legend);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(box);
    layout()->addWidget(legend);
}

void kelqOVBuchungen::addShortcut(const QKeySequence &key, int id)
{
    auto *s = new QShortcut(key, this);
    s->setObjectName(QStringLiteral("accel%1").arg(id));
    // The key works while any widget of the window has the focus.
    s->setContext(Qt::WindowShortcut);
    // A key held down repeats its action.
    s->setAutoRepeat(true);
    // onKeyPressed tells the keys apart by id alone.
    connect(s, &QShortcut::activated, this, [this, id] { onKeyPressed(id); });
}

void kelqOVBuchungen::buildShortcuts()
{
    // The plain keys take ids 1 to 8 and the Ctrl keys ids of 100 and up.
    addShortcut(QKeySequence(Qt::Key_Up), 1);
    addShortcut(QKeySequence(Qt::Key_Down), 2);
    addShortcut(QKeySequence(Qt::Key_PageUp), 3);
    addShortcut(QKeySequence(Qt::Key_PageDown), 4);
    addShortcut(QKeySequence(Qt::Key_Home), 5);
    addShortcut(QKeySequence(Qt::Key_End), 6);
    addShortcut(QKeySequence(Qt::Key_F2), 7);
    addShortcut(QKeySequence(Qt::Key_Escape), 8);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), 100);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), 101);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), 102);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), 121);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), 122);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), 123);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), 124);
}

void kelqOVBuchungen::buildContextMenu()
{
    contextMenu_ = new QMenu(this);
    struct Entry {
        const char *text;
        QKeySequence key;
        void (kelqOVBuchungen::*slot)();
    };
    // contextActions_ keeps these entries in this order.
    const Entry entries[6] = {
        {"Gegenbuchung", QKeySequence(Qt::Key_F5), &kelqOVBuchungen::onGegenPressed},
        {"Buchung löschen", QKeySequence(Qt::Key_F8), &kelqOVBuchungen::onDeleteBuchung},
        {"Duplizieren Obig. Feld", QKeySequence(Qt::Key_F3), &kelqOVBuchungen::onDupBuchung},
        {"Nach oben verschieben", QKeySequence(), &kelqOVBuchungen::onMoveUp},
        {"Nach unten verschieben", QKeySequence(), &kelqOVBuchungen::onMoveDown},
        {"Zu Standardtexten hinzufügen", QKeySequence(), &kelqOVBuchungen::onInsertStandardText},
    };
    for (size_t i = 0; i < std::size(entries); ++i) {
        QAction *a = contextMenu_->addAction(QString::fromUtf8(entries[i].text));
        if (!entries[i].key.isEmpty()) {
            a->setShortcut(entries[i].key);
            a->setShortcutContext(Qt::WindowShortcut);
            // Also a key of the window while the menu is closed.
            addAction(a);
        }
        connect(a, &QAction::triggered, this, entries[i].slot);
        contextActions_[i] = a;
    }
    // The standard-text entry, contextActions_[5], starts hidden.
    contextActions_[5]->setVisible(false);
}

void kelqOVBuchungen::wireEntryLine()
{
    // Fields whose jumpLeft() and keyF7Pressed() reach the window.
    static constexpr bool jumpLeft[OVJ_FIELDS - 1] = {false, true, true, true, true, true, true, true, true,
                                                      true,  true, true, true, true, true, true, true, true};
    // F7 reaches prfAccept from every field except Jahr, Skonto, SkontoU, KontoKST and KST.
    static constexpr bool f7[OVJ_FIELDS - 1] = {true, true, false, false, false, true, true, true, true,
                                                false, true, true, true, true, true, true, false, true};
    // The line holds what the fields hold, before anything else hears of a
    // change: every handler reads the line.
    for (int i = 0; i < OVJ_FIELDS; ++i) {
        kelQLineEdit *f = i == OVJ_TEXT ? textEdit_ : lineFields_[static_cast<size_t>(i)];
        // Qt calls slots in the order they were connected, so this must stay each field's first
        // textChanged connection.
        connect(f, &QLineEdit::textChanged, this, [this, i, f] { line_.setField(i, f->fieldVal()); });
    }
    for (int i = 0; i < OVJ_FIELDS - 1; ++i) {
        kelQOVLineEdit *f = lineFields_[static_cast<size_t>(i)];
        connect(f, &QLineEdit::returnPressed, this, &kelqOVBuchungen::onReturnPressed);
        // A field that fills up ends its entry as Return does.
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVBuchungen::onReturnPressed);
        connect(f, &kelQLineEdit::focusOut, this, &kelqOVBuchungen::onFocusOut);
        connect(f, &kelQOVLineEdit::setJump, this, &kelqOVBuchungen::setJumpFlag);
        connect(f, &kelQOVLineEdit::setDup, this, &kelqOVBuchungen::setDupFlag);
        if (jumpLeft[i])
            connect(f, &kelQOVLineEdit::jumpLeft, this, &kelqOVBuchungen::onJumpLeft);
        if (f7[i])
            connect(f, &kelQOVLineEdit::keyF7Pressed, this, &kelqOVBuchungen::prfAccept);
    }
    // Only Skonto and the amount fields report that they took the focus.
    for (int i : {int(OVJ_SKONTO), int(OVJ_SOLL), int(OVJ_HABEN)})
        connect(lineFields_[static_cast<size_t>(i)], &kelQLineEdit::focusIn, this, &kelqOVBuchungen::onFocusIn);
    for (int i : {int(OVJ_SOLL), int(OVJ_HABEN)})
        connect(lineFields_[static_cast<size_t>(i)], &QLineEdit::textChanged, this, &kelqOVBuchungen::onSHChanged);
    // A selection that typing has just replaced is not taken back, or a
    // number beginning with 0 could never be typed over an account that
    // reads 0: a changed selection counts only while there is one.
    kelQOVLineEdit *gvz = lineFields_[OVJ_GKONTO_VZ];
    connect(gvz, &kelQLineEdit::focusIn, this, &kelqOVBuchungen::onKVZFocusIn);
    connect(gvz, &QLineEdit::selectionChanged, this, [this, gvz] {
        if (gvz->hasSelectedText())
            onKVZFocusIn();
    });
    kelQOVLineEdit *gk = lineFields_[OVJ_GKONTO];
    connect(gk, &kelQLineEdit::focusIn, this, &kelqOVBuchungen::onKTOFocusIn);
    connect(gk, &QLineEdit::selectionChanged, this, [this, gk] {
        if (gk->hasSelectedText())
            onKTOFocusIn();
    });

    connect(textBox_, &kelQComboBox::returnPressed, this, &kelqOVBuchungen::onReturnPressed);
    connect(textBox_, &kelQComboBox::fieldFull, this, &kelqOVBuchungen::onReturnPressed);
    connect(textBox_, &kelQComboBox::focusOut, this, &kelqOVBuchungen::onTextFocusOut);
    connect(textBox_, &kelQComboBox::focusIn, this, &kelqOVBuchungen::onTextFocusIn);
    connect(textBox_, &kelQOVComboBox::setJump, this, &kelqOVBuchungen::setJumpFlag);
    connect(textBox_, &kelQOVComboBox::setDup, this, &kelqOVBuchungen::setDupFlag);
    // The editor's own menu carries the flags the user sees.
    connect(textEdit_, &kelQOVLineEdit::setJump, this, &kelqOVBuchungen::setJumpFlag);
    connect(textEdit_, &kelQOVLineEdit::setDup, this, &kelqOVBuchungen::setDupFlag);
    connect(textEdit_, &kelQOVLineEdit::openStdText, this, &kelqOVBuchungen::onOpenStdText);
    // The box sees the editor's keys first and takes Space in the empty field.
    connect(textBox_, &kelQOVComboBox::openStdText, this, &kelqOVBuchungen::onOpenStdText);
    connect(textBox_, &QComboBox::editTextChanged, this, &kelqOVBuchungen::onTextChanged);
    connect(textBox_, qOverload<int>(&QComboBox::activated), this, &kelqOVBuchungen::onSelectionChanged);
    // The list of the text box passes its events through this window's filter.
    textBox_->view()->installEventFilter(this);
}
