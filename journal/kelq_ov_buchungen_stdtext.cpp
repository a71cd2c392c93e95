// Standard texts and text suggestions in the journal's text field: Space
// in the empty field offers the journal's standard texts, typing completes
// from the main window's usage list, and a booking text can be filed as a
// standard text of the journal.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "base/kel_err.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_stdtext.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The typed text and the selected rest of the completion after it.
void selectRest(kelQOVLineEdit *editor, int from)
{
    const int rest = std::min(255, static_cast<int>(editor->text().size()) - from);
    if (rest > 0)
        editor->setSelection(from, rest);
}

} // namespace

void kelqOVBuchungen::onOpenStdText()
{
    // 1. Without texts the Space the user typed stands in the field.
    const ov_xml_std_text *doc = mainWindow_ ? mainWindow_->stdText() : nullptr;
    if (!doc || doc->TEXT_LIST.empty()) {
        textEdit_->setText(QStringLiteral(" "));
        return;
    }
    // 2.
    delete stdTextMenu_;
    stdTextMenu_ = new QMenu(textBox_);
    QPalette pal = stdTextMenu_->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    stdTextMenu_->setPalette(pal);
    stdTextMenu_->setAutoFillBackground(true);
    const QStringList texts = ov_journalStdTexts(doc, ov_journalStdTextKey(journal_, isKontoJournal()));
    for (int i = 0; i < texts.size(); ++i) {
        QAction *a = stdTextMenu_->addAction(ov_journalMenuText(texts[i]));
        a->setData(texts[i]);
        connect(a, &QAction::triggered, this, [this, i] { onCloseStdText(i); });
    }
    QPointer<QMenu> menu = stdTextMenu_;
    menu->exec(textBox_->mapToGlobal(QPoint(0, 0)));
    // Closed without a choice: the popup goes all the same.
    if (menu) {
        delete menu.data();
        stdTextMenu_ = nullptr;
    }
}

void kelqOVBuchungen::onCloseStdText(int id)
{
    if (!stdTextMenu_)
        return;
    const QList<QAction *> actions = stdTextMenu_->actions();
    if (id >= 0 && id < actions.size())
        textEdit_->setText(actions[id]->data().toString());
    stdTextMenu_->deleteLater();
    stdTextMenu_ = nullptr;
}

void kelqOVBuchungen::onTextvorschlaege()
{
    // The action is checkable: the toolkit has inverted the mark already.
    if (ov_xml_einstellung *e = ov_journalSetting(einstellungen_->EINSTELLUNGEN_LIST, 17))
        e->EVL = textvorschlaegeAction_->isChecked() ? "0" : "3";
}

void kelqOVBuchungen::onTextChanged(const QString &text)
{
    // 1. While the suggestions are open the typing reaches the field
    // through them (suggestionKey), though the list holds the focus.
    if (text.isEmpty() || !(textEdit_->hasFocus() || textBox_->hasFocus() || textBox_->view()->isVisible()))
        return;
    // 2.
    const int key = textBox_->lastKey();
    if (key == 0)
        return;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Clear) {
        textBox_->hidePopup();
        if (textEdit_->text().isEmpty()) {
            const QSignalBlocker block(textBox_);
            while (textBox_->count() > 0)
                textBox_->removeItem(0);
        }
        return;
    }
    if (!mainWindow_ || !mainWindow_->stdTextUsage() || !textvorschlaegeAction_->isChecked())
        return;
    // 3.
    const QSignalBlocker block(textBox_);
    int cursor = textEdit_->cursorPosition();
    while (textBox_->count() > 0)
        textBox_->removeItem(0);
    textEdit_->setText(text);
    textEdit_->setCursorPosition(cursor);
    // 4.
    const QStringList found =
        ov_journalTextSuggestions(mainWindow_->stdTextUsage(), ov_journalStdTextKey(journal_, isKontoJournal()), text);
    const int typed = static_cast<int>(textEdit_->text().size());
    suggestTyped_ = typed;
    if (!found.isEmpty()) {
        // Adding the first entry makes it current; the editor shows it.
        for (const QString &t : found)
            textBox_->addItem(t);
        textEdit_->setText(found.first());
        selectRest(textEdit_, typed);
        cursor = textEdit_->cursorPosition();
    }
    // 5.
    if (found.size() < 2) {
        textBox_->hidePopup();
        while (textBox_->count() > 0)
            textBox_->removeItem(0);
        textEdit_->setText(found.isEmpty() ? text : found.first());
        if (!found.isEmpty())
            selectRest(textEdit_, typed);
    } else {
        textBox_->showPopup();
    }
    // 6.
    if (!found.isEmpty()) {
        textEdit_->setFocus();
        selectRest(textEdit_, typed);
    } else {
        textEdit_->setCursorPosition(cursor);
    }
}

bool kelqOVBuchungen::suggestionKey(QKeyEvent *k)
{
    switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The field shows the suggestion the user moves to, so that Return
        // takes what the field shows.
        const int rows = textBox_->count();
        if (rows == 0)
            return true;
        QAbstractItemView *view = textBox_->view();
        int at = view->currentIndex().row();
        at = k->key() == Qt::Key_Up ? std::max(0, at - 1) : std::min(rows - 1, at + 1);
        view->setCurrentIndex(textBox_->model()->index(at, 0));
        const QSignalBlocker block(textBox_);
        textEdit_->setText(textBox_->itemText(at));
        selectRest(textEdit_, suggestTyped_);
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        textBox_->hidePopup();
        [[fallthrough]];
    default:
        // Every other key goes on in the field: the box notes it, the field
        // takes it, and the suggestions narrow.
        QCoreApplication::sendEvent(textBox_, k);
        return true;
    }
}

void kelqOVBuchungen::onSelectionChanged(int index)
{
    if (!textEdit_ || index < 0 || index >= textBox_->count())
        return;
    textEdit_->setText(textBox_->itemText(index));
    textBox_->hidePopup();
}

void kelqOVBuchungen::onInsertStandardText()
{
    if (!mainWindow_)
        return;
    const QString text = textEdit_->fieldVal();
    // A blank text is no standard text.
    if (text.trimmed().isEmpty())
        return;
    // 1. Without a document of the main window the first text starts one;
    // the reload below hands it over.
    std::unique_ptr<ov_xml_std_text> fresh;
    ov_xml_std_text *doc = mainWindow_->stdText();
    if (!doc) {
        fresh = ov_xml_std_text_new();
        doc = fresh.get();
    }
    // 2, 3.
    const QString key = ov_journalStdTextKey(journal_, isKontoJournal());
    if (ov_journalStdTextFiled(*doc, key, text))
        return;
    // 4.
    auto rec = ov_xml_text_new();
    rec->JID = key.toStdString();
    rec->TEXT = text.toStdString();
    doc->TEXT_LIST.push_back(std::move(rec));
    const std::string path = mainWindow_->zrPath().toStdString() + "/" + OV_STD_TEXT_FILE;
    // 6. The record stays in memory when the write fails.
    if (ov_xml_std_text_write(doc, path, dataKey(), kelqApp->errorStack())) {
        kelq_errPush("%s: ov_xml_std_text_write() fails", KEL_LOC_FN("kelqOVBuchungen::onInsertStandardText()"));
        kelq_failed(KEL_LOC_FN("kelqOVBuchungen::onInsertStandardText()"));
        return;
    }
    // 5.
    mainWindow_->loadStdText();
    mainWindow_->mergeStdTextUsage(fkn_ != 0);
}
