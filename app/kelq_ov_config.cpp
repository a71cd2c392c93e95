// The settings form and its connection test.
#include "app/kelq_ov_config.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_form_util.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_system.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_group_box.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QFrame>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

// Names the place that connection-test errors report, so a message can be traced to where the test
// starts.
#define TEST_LOC KEL_LOC_FN("kelqOVConfig::onServerTest")
// Names the place that errors from reading the test's answer report.
#define ANSWER_LOC KEL_LOC_FN("kelqOVConfig::on_ft_complete")

namespace {

// The three ways of sending, added to the combo box in this order; the default must be one of
// them, or findText gives -1 and the box shows no entry.
constexpr const char *kTransArten[] = {"E-Mail", "WebBrowser", "Direktübertragung"};
constexpr const char *kDefaultTransArt = "Direktübertragung";
// Sizes offered as text; "OK" hands the chosen text on through fontSize() unchanged.
constexpr const char *kFontSizes[] = {"8", "9", "10", "11", "12"};
// Where the program chooser starts: the system's programs.
constexpr const char *kProgramDir = "/usr/bin";

// A setting counts as on when it is present and not empty, whatever its text says, so "0" also
// checks the box.
bool on(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// An absent setting gives an empty QString, so its field shows empty.
QString text(const kel_xml2_str &s)
{
    return s ? QString::fromStdString(*s) : QString();
}

kelQGroupBox *groupBox(QWidget *parent, const char *title, int w, int h)
{
    auto *g = new kelQGroupBox(parent);
    g->setTitle(QString::fromUtf8(title));
    kelq_size(g, w, h);
    return g;
}

// Places a child of a group box at its designed position (kelq_place).
template <class W> W *place(W *w, int x, int y, int width, int height)
{
    kelq_place(w, x, y, width, height);
    return w;
}

// Line edits default to plain text; the port field passes KELQ_FT_UINT instead.
kelQLineEdit *field(QWidget *parent, const char *name, int type = KELQ_FT_TEXT)
{
    auto *f = new kelQLineEdit(parent, name, type);
    f->setReturnSignal(true);
    return f;
}

kelQLabel *label(const char *text, QWidget *parent)
{
    return new kelQLabel(text, parent);
}

// Shows the first entry with exactly that text; none keeps the default.
void choose(kelQComboBox *box, const kel_xml2_str &value)
{
    // An absent setting, or one whose text matches no entry, leaves the box on the entry it
    // already shows.
    if (!value)
        return;
    const int i = box->findText(value->c_str());
    if (i >= 0)
        box->setCurrentIndex(i);
}

// The error_code overload keeps a missing file or a failed removal from throwing, and the second
// file is still tried when the first fails.
void removeFiles(const std::string &a, const std::string &b)
{
    std::error_code ec;
    std::filesystem::remove(a, ec);
    std::filesystem::remove(b, ec);
}

// The connection test's answer: the first line of at most 511 characters
// begins with "test ok: ". 1 yes, 0 no (missing, empty, anything else), -1
// the file exists but cannot be opened (pushed onto the application's stack).
// The answer's first line (at most 511 bytes, without its LF); none for
// an answer that is not there or empty. False when it cannot be read.
bool answerLine(const std::string &path, const char *location, std::optional<std::string> *line)
{
    // Cleared first, so that every path that returns without reading a line leaves none.
    line->reset();
    std::error_code ec;
    // A missing answer file is not a read error: the caller gets true and no line, and judges that
    // as a refused test.
    if (!std::filesystem::exists(path, ec))
        return true;
    // The deleter closes the file on each return below.
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        kelq_errPush("%s: %s; %s", location, path.c_str(), kel_errno_text("fopen()").c_str());
        return false;
    }
    std::string text;
    // Starts as EOF so that a loop stopped by the 511-byte limit leaves c holding the last byte
    // read rather than a line feed.
    int c = EOF;
    // Stops at 511 bytes, at the first LF or at end of file. For example, "test ok: 7\nmore" gives
    // "test ok: 7", while a file that starts with "\n" gives an empty line.
    while (text.size() < 511 && (c = std::fgetc(f.get())) != EOF && c != '\n')
        text.push_back(static_cast<char>(c));
    // An empty file yields no line, but an empty first line ended by an LF yields an empty string,
    // because c is '\n'.
    if (!text.empty() || c == '\n')
        *line = text;
    return true;
}

// Why the connection test failed, said once: what failed, the cause, and
// the technical account below it.
void tellFailure(int outcome, const std::string &detail, int err = 0)
{
    // One message for every kind of failure: kelq_ovCause turns the outcome code and errno into
    // the cause, and detail goes below it.
    kelq_ovTell(true, "Beim Verbindungstest ist ein Fehler aufgetreten: " + kelq_ovCause(outcome, err) + ".",
                detail);
}

} // namespace

// Every one of the eight lines, the last included, ends with '\n'. Only the version and the test
// sender come from the deployment values.
std::string kelq_ovServerTestRequest()
{
    std::string out;
    for (const char *line : {"01.2015", "999999", "test", "test.dat", kelq_ovVersion, "test", kelq_ovTestMail,
                             "The quick brown fox jumps over the lazy dog"}) {
        out += line;
        out += '\n';
    }
    return out;
}

// A running connection test. The stack the transfer object pushes onto is
// freed with the object.
struct kelqOVConfig::ServerTest {
    // Not owned by the struct; it is released by deleteLater in on_ft_complete or in the cleanup
    // that stopServerTest connects.
    kelqOVTransfer *transfer = nullptr;
    // Full paths of the two files in the data directory's tmp folder; both are removed when the
    // test ends in any way.
    std::string request;
    std::string answer;
};

kelqOVConfig::kelqOVConfig(kelqOV *main, int fkn) : kelQDialog(main, "kelqOVConfig", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Einstellungen");
    const ov_xml_config *cfg = main->config();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    // Data exchange.
    kelQGroupBox *g = groupBox(this, " Datenaustausch ", 560, 180);
    place(label("Übertragungsart:", g), 10, 20, 150, 22);
    transArtBox_ = new kelQComboBox(false, g, "transart");
    for (const char *t : kTransArten)
        transArtBox_->insertItem(t, 0, 0);
    place(transArtBox_, 200, 20, 280, 22);
    // The default is preselected before the settings record is read, so choose() can override it.
    transArtBox_->setCurrentIndex(transArtBox_->findText(kDefaultTransArt));
    transArtBox_->setReturnSignal(true);
    auto *standard = place(new kelQPushButton("Standard", g, "standard"), 490, 20, 60, 22);
    place(label("Übertragungsserver (URL):", g), 10, 50, 150, 22);
    url_ = place(field(g, "url"), 200, 50, 280, 22);
    test_button_ = place(new kelQPushButton("Test", g, "test"), 490, 50, 60, 22);
    QFrame *proxyLine = place(kelq_ovSunkenLine(g), 20, 98, 530, 5);
    // Lies over the line's left end, so it hides what it covers.
    proxy_ = place(new kelQCheckBox("Proxy für Internetverbindung", g, "proxy"), 13, 90, 180, 25);
    proxy_->setAutoFillBackground(true);
    // Lets the check box cover the sunken line so the line looks interrupted by the box.
    kelq_fitSetOverlay(proxy_, proxyLine);
    // The line's middle and the check box's centre stand at one height.
    proxyLine->move(proxyLine->x(), proxy_->y() + proxy_->height() / 2 - proxyLine->height() / 2);
    place(label("Server/IP-Adresse, Port:", g), 10, 120, 150, 22);
    proxyServer_ = place(field(g, "proxyServer"), 200, 120, 190, 22);
    proxyPort_ = place(field(g, "proxyPort", KELQ_FT_UINT), 400, 120, 80, 22);
    proxyPort_->setMaxLen(8, false);
    place(label("Benutzername, Kennwort:", g), 10, 150, 150, 22);
    proxyUser_ = place(field(g, "proxyUser"), 200, 150, 135, 22);
    proxyPassword_ = place(field(g, "proxyPassword"), 345, 150, 135, 22);
    proxyPassword_->setEchoMode(QLineEdit::Password);
    kelq_fitDialog(g, 560, 180);
    box->addWidget(g);

    // Notes.
    g = groupBox(this, " Notizen ", 560, 80);
    noteShowDone_ = place(new kelQCheckBox("als 'erledigt' markierte Notizen anzeigen", g, "noteShowDone"), 13, 16,
                          400, 20);
    noteOnlyCurrent_ = place(new kelQCheckBox("nur Notizen für den laufenden Zeitraum anzeigen", g, "noteOnlyCurrent"),
                             13, 36, 400, 20);
    noteAutoStart_ = place(new kelQCheckBox("beim Programmstart Notizen automatisch anzeigen", g, "noteAutoStart"),
                           13, 56, 400, 20);
    kelq_fitDialog(g, 560, 80);
    box->addWidget(g);

    // Programs.
    g = groupBox(this, " Programme ", 560, 80);
    place(label("WWW-Browser:", g), 10, 20, 150, 22);
    browser_ = place(field(g, "browser"), 200, 20, 280, 22);
    auto *searchBrowserButton = place(new kelQPushButton("...", g, "searchBrowser"), 490, 20, 30, 22);
    place(label("PDF Betrachter:", g), 10, 50, 150, 22);
    pdfViewer_ = place(field(g, "pdfViewer"), 200, 50, 280, 22);
    auto *searchViewerButton = place(new kelQPushButton("...", g, "searchPDFViewer"), 490, 50, 30, 22);
    kelq_fitDialog(g, 560, 80);
    box->addWidget(g);

    // Extras.
    g = groupBox(this, " Extras ", 560, 80);
    place(label("Schriftgröße:", g), 10, 20, 150, 22);
    fontSizeBox_ = new kelQComboBox(false, g, "fontSize");
    for (const char *s : kFontSizes)
        fontSizeBox_->insertItem(s, 0, 0);
    place(fontSizeBox_, 200, 20, 70, 22);
    autoUpdate_ = place(
        new kelQCheckBox("beim Programmstart automatisch auf Aktualisierungen prüfen", g, "autoUpdate"), 13, 50,
        400, 20);
    kelq_fitDialog(g, 560, 80);
    box->addWidget(g);

    // The groups stand one below the other at one width: the widest one's.
    const QList<kelQGroupBox *> groups = findChildren<kelQGroupBox *>(Qt::FindDirectChildrenOnly);
    // Each group is fitted on its own by kelq_fitDialog and may end up wider than its designed
    // 560; the widest width is then fixed on all of them so their edges align.
    int groupWidth = 0;
    for (const kelQGroupBox *each : groups)
        groupWidth = std::max(groupWidth, each->width());
    for (kelQGroupBox *each : groups)
        each->setFixedWidth(groupWidth);

    auto *cancel = kelq_ovFixedButton("Abbrechen", this, 80, 25);
    ok_button_ = kelq_ovFixedButton("OK", this, 80, 25);
    kelq_ovAddButtonRow(box, {cancel, ok_button_});

    // Fill from the settings record.
    url_->setText(cfg && cfg->USRV ? text(cfg->USRV) : QString::fromUtf8(kelq_ovBuiltinTransferUrl));
    // Without a record the update check is on; with a record, an absent or empty value turns it
    // off.
    autoUpdate_->setChecked(cfg ? on(cfg->AUTO_UPDATE) : true);
    if (cfg) {
        choose(transArtBox_, cfg->TRANSART);
        choose(fontSizeBox_, cfg->FONT_SIZE);
        proxy_->setChecked(on(cfg->USE_PROXY));
        proxyServer_->setText(text(cfg->PROXY_SERVER));
        proxyPort_->setText(text(cfg->PROXY_PORT));
        proxyUser_->setText(text(cfg->PROXY_USER));
        proxyPassword_->setText(text(cfg->PROXY_PASSWORD));
        noteShowDone_->setChecked(on(cfg->NOTE_SHOW_DONE));
        noteOnlyCurrent_->setChecked(on(cfg->NOTE_ONLY_CURRENT));
        noteAutoStart_->setChecked(on(cfg->NOTE_AUTO_START));
        browser_->setText(text(cfg->BROWSER));
        pdfViewer_->setText(text(cfg->PDFVIEWER));
    }
    // The toggled signal is only connected further down, so the proxy fields' enabled state has to
    // be set here by hand to match the loaded value.
    onProxyToggled(proxy_->isChecked());
    // An address or a path wider than its field shows its start.
    for (kelQLineEdit *f : {url_, proxyServer_, proxyUser_, browser_, pdfViewer_})
        f->setCursorPosition(0);

    connect(transArtBox_, &kelQComboBox::returnPressed, this, &kelqOVConfig::onReturnPressed);
    // fieldFull also moves on, so a field filled to its maximum length passes the focus like
    // Return does.
    for (kelQLineEdit *f : {url_, proxyServer_, proxyPort_, proxyUser_, proxyPassword_, browser_, pdfViewer_}) {
        connect(f, &QLineEdit::returnPressed, this, &kelqOVConfig::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVConfig::onReturnPressed);
    }
    connect(standard, &QPushButton::clicked, this, &kelqOVConfig::onSetStandard);
    connect(test_button_, &QPushButton::clicked, this, &kelqOVConfig::onServerTest);
    connect(proxy_, &QCheckBox::toggled, this, &kelqOVConfig::onProxyToggled);
    connect(searchBrowserButton, &QPushButton::clicked, this, &kelqOVConfig::searchBrowser);
    connect(searchViewerButton, &QPushButton::clicked, this, &kelqOVConfig::searchPDFViewer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVConfig::checkValues);

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    // ok_ becomes true only once the whole form is built and filled; isOk() reports this.
    ok_ = true;
}

kelqOVConfig::~kelqOVConfig()
{
    // A test still running is cancelled here; its transfer outlives the dialog until the request
    // ends.
    stopServerTest();
}

void kelqOVConfig::stopServerTest()
{
    if (!test_)
        return;
    // Deleting the transfer while its request runs is not safe: it goes
    // when the request has ended, at once after the cancel, with the test's
    // files. The user stopped it: no box.
    const std::unique_ptr<ServerTest> done = std::move(test_);
    kelqOVTransfer *t = done->transfer;
    // Cuts every link from the transfer to this dialog, so on_ft_complete never runs for a stopped
    // test and no box appears.
    disconnect(t, nullptr, this, nullptr);
    // The paths are copied into the lambda because done and its strings are destroyed when this
    // function returns. The transfer is the context object, so the cleanup lives exactly as long
    // as the transfer does.
    connect(t, &kelqOVTransfer::ft_complete, t, [t, request = done->request, answer = done->answer] {
        removeFiles(request, answer);
        t->deleteLater();
    });
    // The cleanup is connected before the cancel, so a completion that follows the cancel is not
    // missed.
    t->cancel();
    test_button_->setText(QStringLiteral("Test"));
}

void kelqOVConfig::init() {}

bool kelqOVConfig::portOk()
{
    // Empty means no port was given; the transfer then gets 0 (see onServerTest).
    const QString port = proxyPort_->fieldVal();
    if (port.isEmpty())
        return true;
    bool number = false;
    const long v = port.toLong(&number);
    // For example, "8080" passes, while "0" or "70000" is reported on the field and keeps the
    // focus there.
    if (number && v >= 1 && v <= 65535)
        return true;
    kelq_validateErr(proxyPort_, "Ungültige Eingabe!");
    proxyPort_->setFocus();
    return false;
}

void kelqOVConfig::checkValues()
{
    if (!portOk())
        return;
    // The texts are taken only here, so transArt() and fontSize() stay empty for a dialog left
    // with "Abbrechen".
    transArt_ = transArtBox_->currentText();
    fontSize_ = fontSizeBox_->currentText();
    accept();
}

void kelqOVConfig::onReturnPressed()
{
    // Entries that cannot take the focus (the proxy fields while the proxy
    // is off) are passed over, so Return always moves on.
    QWidget *const order[] = {transArtBox_, url_,      proxyServer_, proxyPort_, proxyUser_,
                              proxyPassword_, browser_, pdfViewer_, ok_button_};
    constexpr int n = static_cast<int>(std::size(order));
    QWidget *focus = focusWidget();
    // A focus outside the list, such as a check box, does nothing. k stops below n, so the search
    // never comes back to the focused entry itself.
    for (int i = 0; i < n; ++i) {
        if (order[i] != focus)
            continue;
        for (int k = 1; k < n; ++k) {
            // For example, with the proxy off and the focus on url_ (i = 1), k = 1 to 4 hit the
            // disabled proxy fields and k = 5 gives browser_; from ok_button_ (i = 8) it wraps to
            // transArtBox_.
            QWidget *next = order[(i + k) % n];
            if (next->isEnabled()) {
                next->setFocus();
                return;
            }
        }
        return;
    }
}

void kelqOVConfig::searchBrowser()
{
    chooseProgram(1);
}

void kelqOVConfig::searchPDFViewer()
{
    chooseProgram(2);
}

void kelqOVConfig::chooseProgram(int which)
{
    const QString file =
        kelq_getOpenFileName(this, QString::fromUtf8(kProgramDir), QString::fromUtf8("Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    // Any value other than 1 selects the PDF viewer field.
    kelQLineEdit *field = which == 1 ? browser_ : pdfViewer_;
    field->setText(file);
    // Shows the start of a long path, as the constructor does for loaded values.
    field->setCursorPosition(0);
}

void kelqOVConfig::onSetStandard()
{
    transArtBox_->setCurrentIndex(transArtBox_->findText(kDefaultTransArt));
    url_->setText(QString::fromUtf8(kelq_ovBuiltinTransferUrl));
    url_->setCursorPosition(0);
    autoUpdate_->setChecked(true);
}

void kelqOVConfig::onProxyToggled(bool on)
{
    for (kelQLineEdit *f : {proxyServer_, proxyPort_, proxyUser_, proxyPassword_})
        f->setEnabled(on);
}

void kelqOVConfig::onServerTest()
{
    // While a test runs the button reads "Stopp" and ends it.
    if (test_) {
        stopServerTest();
        return;
    }
    // The proxy port is checked before any file is written, so a bad port leaves nothing behind.
    if (!portOk())
        return;
    const kelqCommand command({"Der Verbindungstest wurde nicht ausgeführt", "die Einstellungen sind unverändert"});

    // Both files are named after the clock's seconds (low 32 bits).
    const int t = static_cast<int>(static_cast<uint32_t>(kel_time()));
    const std::string answer = kel_dd_path(ov_->datHome(), KEL_DD_TMP, kel_format("%d.ftr", t));
    const std::string request = kel_dd_path(ov_->datHome(), KEL_DD_TMP, kel_format("%d.fts", t));
    // Before a company was first opened the data directory has no "tmp".
    const std::string tmpDir = kel_dd_path(ov_->datHome(), KEL_DD_TMP);
    std::error_code ec;
    // kel_mkdir is called only when tmp is not already a directory; a nonzero result is a failure.
    if (!std::filesystem::is_directory(tmpDir, ec) && kel_mkdir(tmpDir.c_str(), 0700, kelqApp->errorStack())) {
        kelq_errPush("%s: kel_mkdir() fails", TEST_LOC);
        kelq_failed(TEST_LOC);
        return;
    }
    // The request is written before the address is checked, which is why the refusal below has to
    // remove it again.
    if (kel_write_file_atomic(request, kelq_ovServerTestRequest(), kelqApp->errorStack())) {
        kelq_errPush("%s: fopen() fails", TEST_LOC);
        kelq_failed(TEST_LOC);
        return;
    }

    QUrl url(url_->fieldVal());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        removeFiles(request, answer);
        kelq_errorBox("Ungültige URL '%s'.", url.toString().toUtf8().constData());
        return;
    }
    // Replaces any query the user typed; the number is padded to six digits, so fkn 42 becomes
    // "fkn=000042".
    url.setQuery(QString::asprintf("type=test&fkn=%06d", fkn_));

    kelqOVTransferArgs args;
    args.url = url.toString(QUrl::FullyEncoded).toStdString();
    args.localFile = request;
    args.mode = 1;
    args.timeoutMs = kelq_ovServerTestTimeoutMs();
    args.answerFile = answer;
    if (proxy_->isChecked()) {
        // An empty proxy field is sent as no value rather than an empty string.
        auto given = [](const kelQLineEdit *f) -> std::optional<std::string> {
            const QString v = f->fieldVal();
            return v.isEmpty() ? std::nullopt : std::optional<std::string>(v.toStdString());
        };
        args.proxyHost = given(proxyServer_);
        args.proxyUser = given(proxyUser_);
        args.proxyPassword = given(proxyPassword_);
        // The port was already checked by portOk(), so toInt() gets 1 to 65535 here, or 0 when the
        // field is empty.
        args.proxyPort = proxyPort_->fieldVal().isEmpty() ? 0 : proxyPort_->fieldVal().toInt();
    }

    // This stack is the transfer's error stack: it is freed right away when the start fails, or
    // otherwise when the transfer is destroyed (see the destroyed connection).
    kel_el_estack *st = kel_err_new();
    const auto &factory = kelq_ovNeighbours().newFileTransfer;
    kelqOVTransfer *transfer = factory ? factory(st, args) : nullptr;
    // The same path also handles a missing factory, which leaves transfer as nullptr.
    if (!transfer || !transfer->isOk()) {
        kel_err_push(st, -1, "%s: kelqPexaFileTransfer constructor fails", TEST_LOC);
        delete transfer;
        kel_err_free(st);
        removeFiles(request, answer);
        kelq_errorBox("Fehler beim Start der Verbindung.");
        return;
    }
    // No context object is given, so the lambda fires on the transfer's destruction even after
    // this dialog is gone.
    connect(transfer, &QObject::destroyed, [st] { kel_err_free(st); });
    connect(transfer, &kelqOVTransfer::ft_status_changed, this, &kelqOVConfig::on_ft_status_changed);
    connect(transfer, &kelqOVTransfer::ft_complete, this, &kelqOVConfig::on_ft_complete);
    // test_ is set before start(), so a completion signalled by start() already finds the test.
    test_ = std::make_unique<ServerTest>(ServerTest{transfer, request, answer});
    test_button_->setText(QStringLiteral("Stopp"));
    transfer->start();
}

void kelqOVConfig::on_ft_status_changed(const QString &) {}

void kelqOVConfig::on_ft_complete(bool error)
{
    // Ignores a completion that arrives with no test running.
    if (!test_)
        return;
    const std::unique_ptr<ServerTest> done = std::move(test_);
    disconnect(done->transfer, nullptr, this, nullptr);
    // The transfer is deleted later rather than now because this slot runs inside its signal;
    // done->transfer is still read below, before the event loop deletes it.
    done->transfer->deleteLater();
    test_button_->setText(QStringLiteral("Test"));

    // A failed request proves nothing, whatever part of an answer it left:
    // a cut answer may begin like a good one.
    if (error) {
        removeFiles(done->request, done->answer);
        const kelqOVTransfer &t = *done->transfer;
        tellFailure(kelq_ovFailureOutcome(t.brokeOff(), t.notReached(), t.timedOut(), t.answerErrno()),
                    t.failureText(), t.answerErrno());
        return;
    }
    std::optional<std::string> line;
    // The file is read first and removed right after, whatever the result.
    const bool read = answerLine(done->answer, ANSWER_LOC, &line);
    removeFiles(done->request, done->answer);
    if (!read) {
        kelq_failed(ANSWER_LOC);
        return;
    }
    // A status of failure is the server's word whatever its page says.
    const int status = done->transfer->httpStatus();
    // A status of 0 or anything from 200 to 299 counts as good. A 404 or 500 is refused even when
    // its page begins with "test ok: ".
    const bool statusOk = status == 0 || (status >= 200 && status <= 299);
    // A missing or empty line fails, as does one that only contains "test ok: " somewhere after
    // its start.
    if (statusOk && line && line->starts_with("test ok: "))
        kelq_infoBox("Der Verbindungstest wurde erfolgreich durchgeführt.");
    else
        tellFailure(KELQ_OV_TRANSFER_REFUSED, kelq_ovAnswerDetail(status, line));
}
