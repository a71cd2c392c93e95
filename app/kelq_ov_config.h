// The settings form of "&Einstellungen": the way periods are sent, the
// transfer address and its connection test, the HTTP proxy, the notes
// options, the browser and PDF viewer, the font size and the update check.
// It only shows and takes values; the main window stores them into
// config.xml after "OK". The connection test writes its two files in "tmp".
// Not the transfer itself: that is the evaluation exchange's (kelq_ov_transfer.h).
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <memory>
#include <string>

class kelQCheckBox;
class kelQComboBox;
class kelQLineEdit;
class kelQPushButton;
class kelqOV;

// The request file of the connection test: eight lines, each ended by a
// line feed alone, with the program version and the test sender address.
std::string kelq_ovServerTestRequest();

class kelqOVConfig : public kelQDialog {
    Q_OBJECT
public:
    // main: parent and the window the form is centred on; its settings
    // record (none: the defaults) fills the form and is not changed. fkn:
    // the company number the connection test names.
    kelqOVConfig(kelqOV *main, int fkn);
    // A connection test still running is left to finish on its own; its
    // object and files go when it ends.
    ~kelqOVConfig() override;
    bool isOk() const { return ok_; }

    // The transfer type and font size as "OK" took them over.
    const QString &transArt() const { return transArt_; }
    const QString &fontSize() const { return fontSize_; }

    kelQComboBox *transArtBox() const { return transArtBox_; }
    kelQLineEdit *urlField() const { return url_; }
    kelQCheckBox *proxyBox() const { return proxy_; }
    kelQLineEdit *proxyServerField() const { return proxyServer_; }
    kelQLineEdit *proxyPortField() const { return proxyPort_; }
    kelQLineEdit *proxyUserField() const { return proxyUser_; }
    kelQLineEdit *proxyPasswordField() const { return proxyPassword_; }
    kelQCheckBox *noteShowDoneBox() const { return noteShowDone_; }
    kelQCheckBox *noteOnlyCurrentBox() const { return noteOnlyCurrent_; }
    kelQCheckBox *noteAutoStartBox() const { return noteAutoStart_; }
    kelQLineEdit *browserField() const { return browser_; }
    kelQLineEdit *pdfViewerField() const { return pdfViewer_; }
    kelQComboBox *fontSizeBox() const { return fontSizeBox_; }
    kelQCheckBox *autoUpdateBox() const { return autoUpdate_; }
    kelQPushButton *testButton() const { return test_button_; }
    kelQPushButton *okButton() const { return ok_button_; }
    // True from the start of a connection test until its answer came.
    bool testRunning() const { return test_ != nullptr; }

public slots:
    void init();
    // "OK": refuses a port outside 1-65535, else takes the two combo texts
    // over and accepts.
    void checkValues();
    void onReturnPressed();
    void searchBrowser();
    void searchPDFViewer();
    // "Standard": transfer type, address and update check back to their
    // defaults; nothing else.
    void onSetStandard();
    // "Test": writes the request file and starts one request; until its
    // answer came the button reads "Stopp", and a click on it ends the
    // request at once without a box (the 30-second limit stays).
    void onServerTest();
    void on_ft_status_changed(const QString &status);
    // Judges the answer file by its first line, releases the transfer
    // object and removes both files.
    void on_ft_complete(bool error);
    void onProxyToggled(bool on);

private:
    struct ServerTest;
    // Ends a running connection test at once; its transfer and files go
    // when the request has ended.
    void stopServerTest();
    // 1: browser field, 2: PDF viewer field.
    void chooseProgram(int which);
    // Empty, or a number from 1 to 65535; otherwise reported on the field.
    bool portOk();

    kelqOV *ov_;
    int fkn_;
    QString transArt_;
    QString fontSize_;
    kelQComboBox *transArtBox_ = nullptr;
    kelQLineEdit *url_ = nullptr;
    kelQCheckBox *proxy_ = nullptr;
    kelQLineEdit *proxyServer_ = nullptr;
    kelQLineEdit *proxyPort_ = nullptr;
    kelQLineEdit *proxyUser_ = nullptr;
    kelQLineEdit *proxyPassword_ = nullptr;
    kelQCheckBox *noteShowDone_ = nullptr;
    kelQCheckBox *noteOnlyCurrent_ = nullptr;
    kelQCheckBox *noteAutoStart_ = nullptr;
    kelQLineEdit *browser_ = nullptr;
    kelQLineEdit *pdfViewer_ = nullptr;
    kelQComboBox *fontSizeBox_ = nullptr;
    kelQCheckBox *autoUpdate_ = nullptr;
    kelQPushButton *test_button_ = nullptr;
    kelQPushButton *ok_button_ = nullptr;
    std::unique_ptr<ServerTest> test_;
    bool ok_ = false;
};
