// The evaluation run dialog: kind of evaluation, way of sending, return
// address, file name (for "E-Mail") and a message to the data centre. The
// run slot of the main window reads its widgets after an accepted exec.
// Not the run itself (kelq_ov_run_slots.h): the dialog writes nothing.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

class kelQComboBox;
class kelQLineEdit;
class kelQPushButton;
class kelQTextEdit;
class kelqOV;

// The kinds of evaluation and the ways of sending, in list order.
inline constexpr const char *kelq_ovRunKinds[] = {"Vorläufige Auswertung", "Endgültige Auswertung"};
inline constexpr const char *kelq_ovRunWays[] = {"E-Mail", "WebBrowser", "Direktübertragung"};

// The default file name of the pack: "<datHome>/mail/%06d_%04d_%02d-%02d.ov2",
// or "..._%02d.ov2" without the last month when it is 0.
QString kelq_ovRunFileName(const QString &datHome, int fkn, int jahr, int von, int bis);

class kelqOVRun : public kelQDialog {
    Q_OBJECT
public:
    // parent: the main window, whose company, period, address and settings
    // preset the fields and which the dialog is centred on.
    explicit kelqOVRun(kelqOV *parent);
    bool isOk() const { return ok_; }

    kelQComboBox *kindBox() const { return kind_; }
    kelQComboBox *wayBox() const { return way_; }
    kelQLineEdit *emailField() const { return email_; }
    kelQLineEdit *fileField() const { return file_; }
    kelQTextEdit *messageField() const { return message_; }
    kelQPushButton *fileButton() const { return fileButton_; }
    kelQPushButton *runButton() const { return run_; }
    kelQPushButton *cancelButton() const { return cancel_; }
    const QString &defaultFileName() const { return defaultFile_; }

public slots:
    void init();
    // Return moves on: kind → way → e-mail → file name (when enabled) or
    // "Auswerten". Return elsewhere does nothing.
    void onReturnPressed();
    // Asks for the pack's file name ("Sichern unter...", "*.ov2").
    void onFname();
    // The file name and "..." are for the way "E-Mail" only.
    void onVersArtChanged(int index);
    // Refuses an empty file name (way "E-Mail"), an empty e-mail and a file
    // name whose directory does not exist; otherwise accepts.
    void runAccepted();

private:
    kelqOV *ov_;
    kelQComboBox *kind_ = nullptr;
    kelQComboBox *way_ = nullptr;
    kelQLineEdit *file_ = nullptr;
    kelQLineEdit *email_ = nullptr;
    kelQTextEdit *message_ = nullptr;
    kelQPushButton *fileButton_ = nullptr;
    kelQPushButton *run_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    QString defaultFile_;
    bool ok_ = false;
};
