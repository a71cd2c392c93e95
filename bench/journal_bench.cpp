// The program on large periods as its user meets it: each benchmark runs
// the program once in a fresh process (this program started again with
// "--ov-run"), on a copy of a period of 10,000, 100,000 or 300,000 bookings
// (bench/bench_period.h), up to the action it measures, and times that
// action from the user's input (the menu item, the key typed, the chooser's
// choice) until the event loop is idle again, the window shown and painted.
// The program starts through ov_startWindow, the start of the real program,
// on the offscreen platform (which paints what is shown), or on the X
// display OV_BENCH_DISPLAY names: the start always when it is set, every
// action when OV_BENCH_PLATFORM is "xcb" too.
//
// Counters: ms is the action's wall time (also the benchmark's time),
// cpu_ms the process's CPU time in it, peak_mb the peak resident memory of
// the process during it, rss_before_mb / rss_after_mb the resident memory
// before it and once idle after it; floor_ms the floor measured right after
// the run in this (parent) process on the same file: reading it, Base64
// and AES-128-CBC deciphering its section and expat with empty handlers
// fed the plain text in 64 KiB pieces, floor_cpu_ms its CPU time;
// x_floor = ms / floor_ms, x_floor_cpu = cpu_ms / floor_cpu_ms (on a busy
// machine the CPU times say more than the wall times); x11 is 1 when the
// run was on the X display. x_plain = peak_mb over the period's plain text
// (its bookings file deciphered), added_mb = peak_mb - rss_before_mb (what
// the action added to what the program held) and x_plain_added the same
// over the plain text.
// BM_Start runs the program twice on the same data and home directory and
// times each from the exec of the program to its main window mapped
// (exposed) and idle: first_ms is the first start, ms the second (what a
// user meets on every later start). The search types its text key by key
// as a fast typist (one key every 12 ms, as xdotool types), each key as
// the window system hands it over, and is timed from the first key until
// the last one's search is shown. BM_Close ("Beenden" of the journal's
// Datei menu) and BM_Closeframe (the window's own close) also give
// kept_mb: the resident memory after the journal closed less that before
// it opened; BM_PrintYear the same after the print. OV_BENCH_STOP makes
// the program stop itself (SIGSTOP) right before the action, for a
// profiler to attach to it.
//
// OV_BENCH_OTHER names another build's journal_bench: its program is then
// measured too (BM_Other/...), beside this build's (BM_Program/...), on the
// same periods against the same floor; tools/bench-journal --other runs
// both in turns.
//
// tools/bench-journal runs them all and prints the table of
// docs/performance.md.
#include "app/kelq_ov.h"
#include "app/ov.h"
#include "app/ov_instance_lock.h"
#include "bench/bench_memory.h"
#include "bench/bench_period.h"
#include "base/kel_heap.h"
#include "exchange/kelq_ov_update_start.h"
#include "exchange/ov_exchange_register.h"
#include "import/ov_import_register.h"
#include "journal/kelq_ov_buchungen.h"
#include "journal/ov_journal_register.h"
#include "masterdata/ov_masterdata_register.h"
#include "app/kelq_ov_firma.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_ov_listview.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <QPointer>
#include <QPrinter>
#include <benchmark/benchmark.h>
#include <expat.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double rssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// ---------------------------------------------------------------------------
// The floor: what reading the file costs at least.

void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noChars(void *, const XML_Char *, int) {}

int hexDigit(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Milliseconds to read the encrypted file at path in 64 KiB pieces (as the
// reader does), decipher its one section and run expat with empty handlers
// over the plain text; negative when the file is not as the writer makes it.
// plainBytes, when given, receives the size of the plain text.
// The fastest plain reading we know of, so that no figure looks better than
// it is: the section's Base64 is freed of its line breaks and decoded a
// block at a time (EVP_DecodeBlock; EVP's line-minding decoder took a fifth
// of the floor), and deciphered straight into expat's own buffer.
double floorMs(const std::string &path, const char *keyHex, double *plainBytes = nullptr)
{
    const Clock::time_point t0 = Clock::now();
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return -1;
    const size_t piece = 64 * 1024;
    std::vector<char> block(piece);
    size_t got = std::fread(block.data(), 1, piece, in);
    const std::string_view first(block.data(), got);
    const size_t tag = first.find("<KEL_XML2_CRYPT IV=\"");
    const size_t open = first.find("<![CDATA[", tag);
    if (tag == std::string_view::npos || open == std::string_view::npos) {
        std::fclose(in);
        return -1;
    }
    const size_t ivAt = tag + 20;
    const std::string ivB64(first.substr(ivAt, first.find('"', ivAt) - ivAt));
    unsigned char iv[48] = {}, key[16] = {};
    EVP_DecodeBlock(iv, reinterpret_cast<const unsigned char *>(ivB64.data()), static_cast<int>(ivB64.size()));
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<unsigned char>(hexDigit(keyHex[2 * i]) << 4 | hexDigit(keyHex[2 * i + 1]));

    EVP_CIPHER_CTX *aes = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(aes, EVP_aes_128_cbc(), nullptr, key, iv);
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, noStart, noEnd);
    XML_SetCharacterDataHandler(p, noChars);
    static const char head[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_CRYPT>\n";
    bool ok = XML_Parse(p, head, sizeof head - 1, 0) == XML_STATUS_OK;
    // text: the Base64 characters not yet decoded, without line breaks.
    std::vector<unsigned char> text(piece + 4), raw(piece);
    size_t held = 0;
    double plain = 0;
    const auto decipher = [&](const unsigned char *from, int len) {
        int plainLen = 0;
        auto *to = static_cast<unsigned char *>(XML_GetBuffer(p, len + 16));
        const bool ok = to && EVP_DecryptUpdate(aes, to, &plainLen, from, len) == 1 &&
                        XML_ParseBuffer(p, plainLen, 0) == XML_STATUS_OK;
        plain += plainLen;
        return ok;
    };
    size_t at = open + 9;
    bool done = false; // the "]]>" was reached (Base64 has no ']')
    while (ok && !done) {
        const char *end = static_cast<const char *>(std::memchr(block.data() + at, ']', got - at));
        const char *stop = end ? end : block.data() + got;
        done = end != nullptr;
        for (const char *s = block.data() + at; s < stop;) {
            const char *nl = static_cast<const char *>(std::memchr(s, '\n', static_cast<size_t>(stop - s)));
            const char *e = nl ? nl : stop;
            std::memcpy(text.data() + held, s, static_cast<size_t>(e - s));
            held += static_cast<size_t>(e - s);
            s = nl ? nl + 1 : stop;
        }
        // Whole groups of four characters; the last one waits, as it may
        // be the section's last, whose padding is known only at its end.
        const size_t n = done ? held : held > 0 ? (held - 1) / 4 * 4 : 0;
        int rawLen = EVP_DecodeBlock(raw.data(), text.data(), static_cast<int>(n));
        if (done)
            for (size_t k = n; k > 0 && text[k - 1] == '='; --k)
                --rawLen;
        ok = ok && rawLen >= 0 && decipher(raw.data(), rawLen);
        std::memmove(text.data(), text.data() + n, held - n);
        held -= n;
        if (!done) {
            got = std::fread(block.data(), 1, piece, in);
            at = 0;
            ok = ok && got > 0;
        }
    }
    std::fclose(in);
    int plainLen = 0;
    unsigned char tail[32];
    ok = ok && EVP_DecryptFinal_ex(aes, tail, &plainLen) == 1 &&
         XML_Parse(p, reinterpret_cast<const char *>(tail), plainLen, 0) == XML_STATUS_OK &&
         XML_Parse(p, "</KEL_XML2_CRYPT>\n", 18, 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    EVP_CIPHER_CTX_free(aes);
    if (plainBytes)
        *plainBytes = plain + plainLen;
    return ok ? msSince(t0) : -1;
}

// ---------------------------------------------------------------------------
// The child: one run of the program.

// Counts the events the application delivers, so that "idle" means a pass
// of the event loop that delivered none, and the paint events among them.
class EventCounter : public QObject {
public:
    long delivered = 0;
    long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        ++delivered;
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

EventCounter *counter = nullptr;

// Runs the event loop until one pass delivers no event: posted events,
// timers due, expose and paint done.
void waitIdle()
{
    QEventLoop loop;
    QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
    counter->delivered = 1;
    const QMetaObject::Connection c = QObject::connect(
        d, &QAbstractEventDispatcher::aboutToBlock, &loop,
        [&loop, d] {
            if (counter->delivered == 0) {
                loop.quit();
                return;
            }
            counter->delivered = 0;
            d->wakeUp();
        },
        Qt::DirectConnection);
    loop.exec();
    QObject::disconnect(c);
}

class Child {
public:
    explicit Child(int fd) : fd_(fd) {}

    void put(const std::string &key, double value)
    {
        const std::string line = key + " " + std::to_string(value) + "\n";
        if (write(fd_, line.data(), line.size()) < 0)
            std::_Exit(3);
    }

    [[noreturn]] void fail(const std::string &why)
    {
        const std::string line = "error " + why + "\n";
        (void)!write(fd_, line.data(), line.size());
        std::_Exit(4);
    }

    // Times action until idle; the figures go out as the run's result.
    // With OV_BENCH_STOP set the program stops itself first, so that a
    // profiler can take it up for the action alone (and go on with
    // SIGCONT).
    template <class F> void measure(F action)
    {
        if (std::getenv("OV_BENCH_STOP"))
            raise(SIGSTOP);
        ov_bench::restart_peak();
        const double rss = rssMb();
        const double cpu = cpuMs();
        counter->paints = 0;
        const Clock::time_point t0 = Clock::now();
        action();
        waitIdle();
        idleAt = Clock::now();
        put("ms", msSince(t0));
        put("paints", static_cast<double>(counter->paints));
        put("cpu_ms", cpuMs() - cpu);
        put("peak_mb", ov_bench::peak_mb());
        put("rss_before_mb", rss);
        put("rss_after_mb", rssMb());
    }

    // When the last action measured was done (the event loop idle).
    Clock::time_point idleAt;

private:
    int fd_;
};

kelqOVBuchungen *openJournal(kelqOV &ov)
{
    ov.item(kelqOVItem::Buchungen)->trigger();
    waitIdle();
    return ov.findChild<kelqOVBuchungen *>();
}

void choose(kelqOVBuchungen *j, const char *text)
{
    const int at = j->journalBox()->findText(text);
    j->journalBox()->setCurrentIndex(at);
    emit static_cast<QComboBox *>(j->journalBox())->activated(at);
}

// The entry of the journal's menus with this text.
QAction *menuEntry(kelqOVBuchungen *j, const char *text)
{
    for (QAction *m : j->menuBar()->actions())
        if (m->menu())
            for (QAction *a : m->menu()->actions())
                if (a->text() == QLatin1String(text))
                    return a;
    return nullptr;
}

// Types text into the widget key by key, one key every interval from the
// first, as the window system hands keys over: the keys that fall due while
// the program is busy wait for it and then come all at once. Returns once
// the last key is handed over, with the time it was.
Clock::time_point typeKeys(QWidget *to, const QString &text, std::chrono::milliseconds interval)
{
    const Clock::time_point t0 = Clock::now();
    Clock::time_point last = t0;
    qsizetype sent = 0;
    QEventLoop loop;
    const auto due = [&] {
        while (sent < text.size() && Clock::now() >= t0 + sent * interval) {
            last = Clock::now();
            const QChar c = text[sent++];
            const int key = c.toUpper().unicode();
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        }
        if (sent == text.size())
            loop.quit();
    };
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, due);
    due();
    poll.start();
    if (sent < text.size())
        loop.exec();
    return last;
}

// Nanoseconds on the steady clock, which every process of the machine
// shares.
long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int runChild(const std::string &scenario, const std::string &root, const std::string &home, int fd, long long execNs)
{
    Child out(fd);
    for (const char *d : {"/.config", "/.cache", "/run", "/prog"})
        std::filesystem::create_directories(home + d);
    chmod((home + "/run").c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    // The start is what a user waits for until the window is on the screen:
    // on a real display when there is one.
    const char *display = std::getenv("OV_BENCH_DISPLAY");
    const char *platform = std::getenv("OV_BENCH_PLATFORM");
    const bool x11 =
        display && *display && (scenario == "start" || (platform && std::string(platform) == "xcb"));
    if (x11) {
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    setenv("TZ", "Europe/Berlin", 1);

    ov_masterdataRegister();
    ov_journalRegister();
    ov_exchangeRegister();
    ov_importRegister();
    kelq_ovSetUpdateBase(std::string());

    const std::string prog = home + "/prog";
    std::vector<std::string> args = {"ovanta2", "-o", prog, "-O", root};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    ovInstanceLock lock;
    ovInstanceLock dataLock;
    int exitCode = 1;
    const ovStarted started = ov_startWindow(argc, argv.data(), lock, dataLock, &exitCode);
    counter = new EventCounter;
    qApp->installEventFilter(counter);
    if (!started.window)
        out.fail("the program did not start");
    kelqOV &ov = *started.window;
    // Mapped: the window system has shown the window (an expose).
    waitIdle();
    while (!ov.windowHandle() || !ov.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        waitIdle();
    }
    out.put("x11", x11 ? 1 : 0);
    if (!ov.firma())
        out.fail("no company after the start");
    if (scenario == "start") {
        out.put("ms", static_cast<double>(steadyNs() - execNs) / 1e6);
        out.put("cpu_ms", cpuMs());
        out.put("peak_mb", ov_bench::peak_mb());
        out.put("rss_after_mb", rssMb());
        std::_Exit(0);
    }

    const double rssBeforeOpen = rssMb();
    kelqOVBuchungen *j = nullptr;
    if (scenario == "open") {
        out.measure([&] { ov.item(kelqOVItem::Buchungen)->trigger(); });
        j = ov.findChild<kelqOVBuchungen *>();
    } else {
        j = openJournal(ov);
    }
    if (!j || !j->isVisible() || j->journalText() != QLatin1String(ov_bench::BANK))
        out.fail("the bank's journal did not open");
    const auto rows = [j] { return static_cast<double>(j->list()->topLevelItemCount()); };

    if (scenario == "year") {
        out.measure([&] { choose(j, "Alle Buchungen (Jahr)"); });
    } else if (scenario == "year2account") {
        choose(j, "Alle Buchungen (Jahr)");
        waitIdle();
        out.measure([&] { choose(j, ov_bench::BANK); });
    } else if (scenario == "commit") {
        const int before = static_cast<int>(j->document()->BUCHUNGEN_LIST.size());
        QTreeWidgetItem *entry = j->list()->currentItem();
        entry->setText(OVJ_COL_DATUM, "15.05.2015");
        entry->setText(OVJ_COL_SOLL, "119.00");
        entry->setText(OVJ_COL_GKONTO, "4   0001");
        entry->setText(OVJ_COL_TEXT, "Neu");
        out.measure([&] { j->commit(false); });
        if (static_cast<int>(j->document()->BUCHUNGEN_LIST.size()) != before + 2)
            out.fail("the booking was not committed");
    } else if (scenario == "sortback") {
        j->sortAction(5)->trigger(); // by Soll
        waitIdle();
        out.measure([&] { j->sortAction(12)->trigger(); });
    } else if (scenario == "search") {
        QMetaObject::invokeMethod(j, "onFindOpen");
        waitIdle();
        auto *edit = j->findChild<QLineEdit *>(QStringLiteral("findEdit"));
        if (!edit || !edit->isVisible())
            out.fail("no find bar");
        Clock::time_point lastKey;
        out.measure([&] { lastKey = typeKeys(edit, QStringLiteral("E-4711"), std::chrono::milliseconds(12)); });
        if (edit->text() != QLatin1String("E-4711"))
            out.fail("the find bar holds " + edit->text().toStdString());
        // What the typist waits for: from the last key until its search is shown.
        out.put("after_last_key_ms", std::chrono::duration<double, std::milli>(out.idleAt - lastKey).count());
    } else if (scenario == "close" || scenario == "closeframe") {
        QAction *beenden = menuEntry(j, "Beenden");
        if (!beenden)
            out.fail("no Beenden");
        QPointer<kelqOVBuchungen> alive(j);
        if (scenario == "close")
            out.measure([&] { beenden->trigger(); });
        else
            out.measure([&] { j->close(); });
        if (alive)
            out.fail("the journal is still there");
        // The rows and bookings are freed on the heap's thread, which the
        // user does not wait for; the memory kept is read once it is done.
        kel_heap_free_wait();
        out.put("kept_mb", rssMb() - rssBeforeOpen);
        std::_Exit(0);
    } else if (scenario == "print") {
        choose(j, "Alle Buchungen (Jahr)");
        waitIdle();
        const std::string pdf = home + "/journal.pdf";
        kelq_ovSetPrintHook([&pdf](QPrinter &p, QWidget *) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
        out.measure([&] { QMetaObject::invokeMethod(j, "drucken"); });
        out.put("pdf_mb", static_cast<double>(std::filesystem::file_size(pdf)) / 1e6);
        // Kept where OV_BENCH_PDF says, to compare printouts of two builds.
        if (const char *keep = std::getenv("OV_BENCH_PDF"))
            std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
        choose(j, ov_bench::BANK);
        waitIdle();
        QPointer<kelqOVBuchungen> alive(j);
        j->close();
        waitIdle();
        if (alive)
            out.fail("the journal is still there");
        kel_heap_free_wait();
        out.put("kept_mb", rssMb() - rssBeforeOpen);
        std::_Exit(0);
    } else if (scenario != "open") {
        out.fail("unknown scenario " + scenario);
    }
    out.put("rows", rows());
    std::_Exit(0);
}

// ---------------------------------------------------------------------------
// The parent: the benchmarks.

std::string self;

// Runs the scenario in a fresh process of program (this program, or
// another build's); its figures, or "error".
std::map<std::string, double> runInChild(const std::string &program, const std::string &scenario,
                                         const std::string &root, const std::string &home, std::string *error)
{
    int pipeFd[2];
    if (pipe(pipeFd))
        std::abort();
    const std::string fd = std::to_string(pipeFd[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        // The start is timed from here, the program's exec.
        char t0[32];
        std::snprintf(t0, sizeof t0, "%lld", steadyNs());
        execl(program.c_str(), program.c_str(), "--ov-run", scenario.c_str(), root.c_str(), home.c_str(), fd.c_str(),
              t0, static_cast<char *>(nullptr));
        std::_Exit(5);
    }
    close(pipeFd[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> figures;
    std::istringstream lines(text);
    std::string key;
    while (lines >> key) {
        if (key == "error") {
            std::getline(lines, *error);
            return figures;
        }
        lines >> figures[key];
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        *error = "the program ended with status " + std::to_string(status);
    return figures;
}

// Puts the copy of a period on the disk before the program runs on it, as
// the program's own last write left its files: otherwise the disk is still
// writing the copy while a commit waits for its own file to reach it, and
// replacing a file the disk is still writing costs a wait of its own.
void syncTree(const std::filesystem::path &root)
{
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// program: the journal_bench whose "--ov-run" runs the program measured.
void BM_Program(benchmark::State &state, const std::string &program, const std::string &scenario)
{
    const int n = static_cast<int>(state.range(0));
    const std::string tmpl = ov_bench::periodTemplate(n);
    for (auto _ : state) {
        const std::filesystem::path work =
            std::filesystem::temp_directory_path() / ("ovbench-run-" + std::to_string(getpid()));
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::filesystem::copy(tmpl, work / "data", std::filesystem::copy_options::recursive);
        syncTree(work / "data");
        const std::string root = (work / "data").string(), home = (work / "home").string();
        std::string error;
        std::map<std::string, double> figures;
        if (scenario == "start") {
            const double first = runInChild(program, scenario, root, home, &error)["ms"];
            figures = runInChild(program, scenario, root, home, &error);
            figures["first_ms"] = first;
        } else {
            figures = runInChild(program, scenario, root, home, &error);
        }
        const double cpu0 = cpuMs();
        double plainBytes = 0;
        const double floor = floorMs(ov_bench::bookingsFile(root), ov_bench::PERIOD_KEY, &plainBytes);
        const double floorCpu = cpuMs() - cpu0;
        std::filesystem::remove_all(work);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(figures["ms"] / 1e3);
        for (const auto &[key, value] : figures)
            state.counters[key] = value;
        state.counters["floor_ms"] = floor;
        state.counters["floor_cpu_ms"] = floorCpu;
        // The peak memory against the file's plain text (the bookings file
        // deciphered).
        state.counters["plain_mb"] = plainBytes / (1024.0 * 1024.0);
        if (figures.count("peak_mb") && plainBytes > 0)
            state.counters["x_plain"] = figures["peak_mb"] / state.counters["plain_mb"];
        // What the action added to the memory the program held before it:
        // the peak above without the program itself (its libraries, the
        // main window), which does not grow with the period.
        if (figures.count("peak_mb") && figures.count("rss_before_mb") && plainBytes > 0) {
            state.counters["added_mb"] = figures["peak_mb"] - figures["rss_before_mb"];
            state.counters["x_plain_added"] = state.counters["added_mb"] / state.counters["plain_mb"];
        }
        state.counters["x_floor"] = figures["ms"] / floor;
        if (figures.count("cpu_ms"))
            state.counters["x_floor_cpu"] = figures["cpu_ms"] / floorCpu;
    }
}

const char *const scenarios[] = {"start",    "open",   "year",  "year2account", "commit",
                                 "sortback", "search", "close", "closeframe",   "print"};

// Each scenario at 10,000, 100,000 and 300,000 bookings, once per repetition,
// as name/scenario/size.
void registerPrograms(const char *name, const std::string &program)
{
    for (const char *scenario : scenarios)
        benchmark::RegisterBenchmark((std::string(name) + "/" + scenario).c_str(),
                                     [program, scenario](benchmark::State &state) {
                                         BM_Program(state, program, scenario);
                                     })
            ->Arg(10000)
            ->Arg(100000)
            ->Arg(300000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--ov-run") == 0)
        return runChild(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoll(argv[6]));
    self = std::filesystem::read_symlink("/proc/self/exe").string();
    registerPrograms("BM_Program", self);
    // Another build's program (its journal_bench) measured beside this one:
    // the same periods, the same floor, and with random interleaving the
    // two in turns, so that a busy machine slows both alike.
    if (const char *other = std::getenv("OV_BENCH_OTHER"); other && *other)
        registerPrograms("BM_Other", other);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
