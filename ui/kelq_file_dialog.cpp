// File dialogs: the toolkit's widgets, fitted to their texts, unless a test
// replaced them. The toolkit sizes its file list by English samples at the
// font it was built with ("mp3Folder", "10/29/81 02:02PM") and its side bar
// by the first place, so German types, dates and places were cut at the
// larger font sizes. Checking the chosen name is the caller's business.
#include "ui/kelq_file_dialog.h"

#include "ui/kelq_fit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

kelqSaveFileNameFn g_saveHook;
kelqOpenFileNameFn g_openHook;

// Each place of the side bar whole: the bar as wide as the longest, with
// its frame and room for a scroll bar.
void fitSideBar(QFileDialog *d)
{
    auto *side = d->findChild<QListView *>(QStringLiteral("sidebar"));
    if (!side)
        return;
    // With uniform sizes the bar gives every place the first one's width.
    side->setUniformItemSizes(false);
    const int need = side->sizeHintForColumn(0) + 2 * side->frameWidth() +
                     side->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, side) + 2 * side->spacing();
    side->setMinimumWidth(need);
}

// The window as wide as its file list's columns need, up to the screen.
void growToFileList(QFileDialog *d)
{
    auto *tree = d->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree || !tree->isVisible())
        return;
    tree->header()->resizeSections(QHeaderView::ResizeToContents);
    int want = d->width() + tree->header()->length() - tree->viewport()->width();
    want = std::max(want, d->sizeHint().width());
    if (const QScreen *screen = d->screen() ? d->screen() : QGuiApplication::primaryScreen())
        want = std::min(want, screen->availableGeometry().width());
    if (want > d->width())
        d->resize(want, d->height());
}

// Grows the window once it is shown, when the list has been laid out.
class ShowFitter : public QObject {
public:
    explicit ShowFitter(QFileDialog *d) : QObject(d), d_(d) { d->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == d_ && e->type() == QEvent::Show) {
            QPointer<QFileDialog> d = d_;
            QTimer::singleShot(0, d, [d] {
                if (d)
                    growToFileList(d);
            });
        }
        return false;
    }

private:
    QFileDialog *d_;
};

void fitToTexts(QFileDialog *d)
{
    fitSideBar(d);
    if (auto *tree = d->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // Every column as wide as its longest text and its title; the list
        // scrolls sideways rather than cut a name.
        QHeaderView *h = tree->header();
        h->setStretchLastSection(false);
        h->setSectionResizeMode(QHeaderView::ResizeToContents);
        if (auto *model = qobject_cast<QFileSystemModel *>(tree->model()))
            QObject::connect(model, &QFileSystemModel::directoryLoaded, d, [d] { growToFileList(d); },
                             Qt::QueuedConnection);
    }
    // The folder box holds whole paths.
    if (auto *lookIn = d->findChild<QComboBox *>(QStringLiteral("lookInCombo")))
        lookIn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The corner's size grip lies over the button row's margin on purpose.
    auto *grip = d->findChild<QSizeGrip *>(QString(), Qt::FindDirectChildrenOnly);
    auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (grip && buttons)
        kelq_fitSetOverlay(grip, buttons);
    new ShowFitter(d);
}

} // namespace

QFileDialog *kelq_newFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &start,
                                const QString &filter, const QString &caption)
{
    auto *d = new QFileDialog(parent, caption, start, filter);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(mode);
    d->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d->setViewMode(QFileDialog::Detail);
    fitToTexts(d);
    return d;
}

namespace {

// Runs the dialog; the chosen file, or an empty text.
QString chosenFile(QWidget *parent, QFileDialog::AcceptMode mode, const QString &start, const QString &filter,
                   const QString &caption)
{
    QPointer<QFileDialog> d = kelq_newFileDialog(parent, mode, start, filter, caption);
    const bool accepted = d->exec() == QDialog::Accepted;
    // The parent may have taken the dialog with it meanwhile.
    if (!d)
        return {};
    const QStringList files = d->selectedFiles();
    delete d;
    return accepted && !files.isEmpty() ? files.front() : QString();
}

} // namespace

QString kelq_getSaveFileName(QWidget *parent, const QString &proposed, const QString &filter, const QString &caption)
{
    if (g_saveHook)
        return g_saveHook(parent, proposed, filter);
    return chosenFile(parent, QFileDialog::AcceptSave, proposed, filter, caption);
}

kelqSaveFileNameFn kelq_setSaveFileNameHook(kelqSaveFileNameFn fn)
{
    kelqSaveFileNameFn old = std::move(g_saveHook);
    g_saveHook = std::move(fn);
    return old;
}

QString kelq_getOpenFileName(QWidget *parent, const QString &dir, const QString &filter)
{
    if (g_openHook)
        return g_openHook(parent, dir, filter);
    return chosenFile(parent, QFileDialog::AcceptOpen, dir, filter, QString());
}

kelqOpenFileNameFn kelq_setOpenFileNameHook(kelqOpenFileNameFn fn)
{
    kelqOpenFileNameFn old = std::move(g_openHook);
    g_openHook = std::move(fn);
    return old;
}
