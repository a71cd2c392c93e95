// The fake data centre: the listening socket, the script's routes, the
// update files, faults, proxy and TLS. One thread accepts, one thread per
// connection answers; every wait is bounded and watches the stop flag.
// Not the HTTP plumbing (fake_http.cpp). Built for clarity over speed; it
// trusts nothing it receives.
#include "support/fake_datacentre.h"

#include "base/kel_base64.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_md5.h"
#include "base/kel_zip.h"
#include "datafiles/ov_pack.h"
#include "support/zip_builder.h"
#include "xml/kel_xml2_encrypt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#ifndef OV_TEST_DATA_DIR
#error "OV_TEST_DATA_DIR must name tests/data"
#endif

namespace fs = std::filesystem;

namespace ov_test {

namespace {

// answer() treats only a request whose path equals this exactly as a script call; script() then
// picks the action from the request type.
constexpr const char *kScriptPath = "/tz/scripts/ov_transfer.cgi";
// Any path starting with this goes to the update branch of answer(); updateFile() then also
// requires the configured platform folder right after it.
constexpr const char *kUpdatePrefix = "/tz/update/ov2/";
// The fixture PDF carries this many 'X' in a text string: the stamp of a
// list goes there, padded to the same length so that offsets stay right.
constexpr size_t kStampLength = 40;

// Returns the whole file as raw bytes. If the file cannot be opened, the result is empty and *ok,
// when given, is false; an empty but present file sets *ok to true.
std::string readFile(const std::string &path, bool *ok = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (ok)
        *ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns every LF into CRLF, including one that already follows a CR, so "a\r\nb" becomes
// "a\r\r\nb".
std::string lfToCrlf(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Drops a CR only when an LF follows it; a lone CR stays. For example, "a\r\r\nb" becomes
// "a\r\nb".
std::string crlfToLf(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out += s[i];
    }
    return out;
}

// The reason phrase for the status line; any status not listed here, such as 503, gets the word
// "Status".
const char *reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// ---- the pack fields ----

struct PeriodFields {
    // A single-month period leaves `to` at 0.
    int from = 0, to = 0, year = 0;
};

// Accepts "MM/YYYY" or "MM-MM/YYYY" only. For example, "05/2024" gives from 5, to 0, year 2024,
// and "01-03/2024" gives from 1, to 3, year 2024. Month values are not range-checked.
std::optional<PeriodFields> parsePeriod(const std::string &text)
{
    static const std::regex re(R"(^(\d\d)(?:-(\d\d))?/(\d{4})$)");
    std::smatch m;
    if (!std::regex_match(text, m, re))
        return std::nullopt;
    PeriodFields p;
    p.from = std::stoi(m[1]);
    p.to = m[2].matched ? std::stoi(m[2]) : 0;
    p.year = std::stoi(m[3]);
    return p;
}

// Checks the fields an upload carries; "" when they hold together, else
// the reason.
std::string checkUploadFields(const FakeUpload &u, const std::optional<std::string> &queryFkn)
{
    // Checks run in a fixed order, and the first failure is the reason returned.
    const std::optional<PeriodFields> p = parsePeriod(u.period);
    if (!p)
        return "bad period '" + u.period + "'";
    static const std::regex sixDigits(R"(^\d{6}$)");
    if (!std::regex_match(u.fkn, sixDigits))
        return "bad fkn '" + u.fkn + "'";
    // Only raw uploads pass a query fkn, so form uploads skip this comparison.
    if (queryFkn && *queryFkn != u.fkn)
        return "fkn of query and data differ";
    // The expected pack name uses the start month twice for a single month. For example, fkn
    // "012345" with "05/2024" gives "012345_05052024.ov2", and with "01-03/2024" gives
    // "012345_01032024.ov2".
    const std::string name = kel_format("%06d_%02d%02d%04d.ov2", std::stoi(u.fkn), p->from, p->to ? p->to : p->from,
                                        p->year);
    if (u.packName != name)
        return "bad pack name '" + u.packName + "'";
    // This is the same literal that fakeAbrRawRequest() writes into its fifth header line.
    if (u.version != "2.0.88")
        return "bad version '" + u.version + "'";
    if (u.email.empty())
        return "no e-mail";
    return "";
}

// Decodes the wrapped Base64 of an upload into *pack; "" or the reason.
std::string decodeUploadData(const std::string &wrapped, const std::string &datalen, std::string *pack)
{
    // datalen must be plain decimal digits, and it counts the wrapped text including its line
    // breaks.
    if (datalen.empty() || datalen.find_first_not_of("0123456789") != std::string::npos)
        return "bad datalen '" + datalen + "'";
    // The comparison is done on the decimal strings, so a padded "0100" is refused even for 100
    // bytes.
    if (std::to_string(wrapped.size()) != datalen)
        return "datalen " + datalen + " but " + std::to_string(wrapped.size()) + " bytes";
    // Strips the line breaks and then rewraps. The sent text must match fakeWrapBase64()'s layout
    // exactly, or the upload is refused as "bad line breaks".
    std::string plain;
    for (char c : wrapped)
        if (c != '\n')
            plain += c;
    if (fakeWrapBase64(plain) != wrapped)
        return "bad line breaks";
    std::optional<std::string> bytes = kel_base64_decode(plain);
    // Besides decoding, the unwrapped length must be a multiple of 4, so Base64 with missing
    // padding is refused.
    if (!bytes || plain.size() % 4 != 0)
        return "bad base64";
    *pack = std::move(*bytes);
    return "";
}

std::string md5Hex(const std::string &bytes)
{
    return kel_md5_hex_str(bytes);
}

} // namespace

// ---- request record ----


// ---- server state ----

struct FakeDataCentre::Impl {
    // The options are copied in by the constructor and are only read after that.
    FakeDataCentreOptions options;
    // Shared with every FakeConn and polled by every wait, so stop() can end all threads within a
    // bounded time.
    std::atomic<bool> stop{false};
    // Null means plain HTTP; it is set only when both a certificate file and a key file were
    // given.
    SSL_CTX *ctx = nullptr;
    // A temporary directory holding evaluation-mode uploads; the destructor removes it.
    std::string workDir;
    std::thread acceptThread;

    // Guards every field below it except the workers list, which only the accept thread touches
    // until stop() has joined that thread.
    mutable std::mutex mutex;
    // Notified after each recorded request and after each connection closes, which wakes
    // waitForRequests() and waitIdle().
    mutable std::condition_variable changed;
    std::vector<FakeHttpRequest> requests;
    // Maps an fkn to its hex key. An upload for an fkn listed here is opened and answered with a
    // list pack.
    std::map<int, std::string> keys;
    // List packs waiting for download, in the order they were queued; cleanup removes them one at
    // a time.
    std::vector<FakeListPack> queue;
    std::vector<FakeUpload> uploads;
    // Keyed by request type. The "" entry applies to any type without an entry of its own.
    std::map<std::string, FakeFault> faults;
    std::map<std::string, int> seen; // requests of each type so far, for FakeFault::after
    // When set, script answers go out with CRLF line ends.
    bool crlf = false;
    // When set, the download answer carries a checksum that does not match the data.
    bool wrongMd5 = false;
    // Set together by serveUpdates(). An empty directory makes every update file a 404.
    std::string updateDir, updatePlatform;
    // Incremented on the accept thread before the worker starts and decremented when the worker
    // finishes; waitIdle() waits for it to reach zero.
    int openConnections = 0;
    // Numbers evaluation uploads, giving each one a distinct file name and stamp.
    int packCounter = 0;

    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // A std::list, because each worker thread holds a reference to its own element, and list
    // elements never move when more are added.
    std::list<Worker> workers;

    void serve(int fd);
    void answer(FakeConn &conn, FakeHttpRequest &r);
    void send(FakeConn &conn, int status, const std::string &body, const char *contentType, const FakeFault *fault);
    std::string script(const FakeHttpRequest &r);
    std::string upload(const FakeHttpRequest &r, bool raw);
    void updateFile(FakeConn &conn, const FakeHttpRequest &r, const FakeFault *fault);
    bool proxyAuthOk(const FakeHttpRequest &r) const;
    // The fault for this request of the type (counted), if any.
    std::optional<FakeFault> faultFor(const std::string &type);
    void record(const FakeHttpRequest &r);
    void reap();
};

// On any failure, error_ is set and the constructor returns without starting the accept thread,
// leaving listenFd_ at its initial value.
FakeDataCentre::FakeDataCentre(FakeDataCentreOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
    std::string tmpl = (fs::temp_directory_path() / "fakedc.XXXXXX").string();
    // mkdtemp() replaces the XXXXXX in tmpl itself, so tmpl then holds the created path.
    if (!mkdtemp(tmpl.data())) {
        error_ = "mkdtemp() fails";
        return;
    }
    impl_->workDir = tmpl;
    const FakeDataCentreOptions &o = impl_->options;
    // TLS needs both files; if either is missing, the server speaks plain HTTP.
    if (!o.certFile.empty() && !o.keyFile.empty()) {
        impl_->ctx = SSL_CTX_new(TLS_server_method());
        if (!impl_->ctx || SSL_CTX_use_certificate_chain_file(impl_->ctx, o.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(impl_->ctx, o.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            error_ = "TLS set-up fails";
            return;
        }
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = "socket() fails";
        return;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Listens on loopback only.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a port; getsockname() below reads back the one actually bound.
    addr.sin_port = htons(static_cast<uint16_t>(o.port));
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        error_ = std::string("bind/listen fails: ") + std::strerror(errno);
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    // Started last, so the thread only ever sees a fully set-up listening socket.
    impl_->acceptThread = std::thread([this] { acceptLoop(); });
}

FakeDataCentre::~FakeDataCentre()
{
    // Joins every thread before the TLS context is freed, because workers may still use it.
    stop();
    if (impl_->ctx)
        SSL_CTX_free(impl_->ctx);
    if (!impl_->workDir.empty()) {
        std::error_code ec;
        fs::remove_all(impl_->workDir, ec);
    }
}

std::string FakeDataCentre::origin() const
{
    return kel_format("%s://127.0.0.1:%d", impl_->ctx ? "https" : "http", port_);
}

void FakeDataCentre::stop()
{
    // Order matters. The accept loop sees the flag within one 20 ms poll, the socket is closed
    // only after that thread has left, and then the workers are joined. A second call finds
    // nothing left to join or close.
    impl_->stop = true;
    if (impl_->acceptThread.joinable())
        impl_->acceptThread.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    for (auto &w : impl_->workers)
        if (w.thread.joinable())
            w.thread.join();
    impl_->workers.clear();
}

void FakeDataCentre::acceptLoop()
{
    // Polls with a 20 ms timeout instead of blocking in accept(), so the stop flag is checked
    // regularly.
    while (!impl_->stop) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Joins finished workers before adding a new one, so the list does not grow with dead
        // threads over a long test.
        impl_->reap();
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            // Counted here, before the thread starts, so waitIdle() cannot report idle between
            // accept() and the worker starting.
            ++impl_->openConnections;
        }
        Impl::Worker &w = impl_->workers.emplace_back();
        // The worker gets the raw Impl pointer and its own list element; both outlive it, because
        // stop() joins it before Impl goes away.
        w.thread = std::thread([impl = impl_.get(), fd, &w] {
            impl->serve(fd);
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                --impl->openConnections;
            }
            impl->changed.notify_all();
            // Set last, so reap() joins only a thread that has nothing left to do but return.
            w.done = true;
        });
    }
}

// Runs on the accept thread only; it joins and erases workers whose done flag is set and keeps the
// rest.
void FakeDataCentre::Impl::reap()
{
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeDataCentre::Impl::record(const FakeHttpRequest &r)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(r);
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    changed.notify_all();
}

std::optional<FakeFault> FakeDataCentre::Impl::faultFor(const std::string &type)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Every request is counted under its own type, even when it meets no fault. A fault with after
    // = 2 lets the first two requests through and hits the third and every later one.
    const int n = seen[type]++;
    auto it = faults.find(type);
    if (it == faults.end())
        it = faults.find("");
    if (it == faults.end() || n < it->second.after)
        return std::nullopt;
    return it->second;
}

bool FakeDataCentre::Impl::proxyAuthOk(const FakeHttpRequest &r) const
{
    // Without configured credentials, every request passes.
    if (!options.proxyAuth)
        return true;
    const std::string h = r.header("Proxy-Authorization").value_or("");
    // Only the Basic scheme is accepted, matched case-sensitively, including the space after it.
    if (h.rfind("Basic ", 0) != 0)
        return false;
    std::optional<std::string> cred = kel_base64_decode(fakeTrim(h.substr(6)));
    // The decoded credentials must equal exactly "user:password" from the options.
    return cred && *cred == options.proxyAuth->first + ":" + options.proxyAuth->second;
}

void FakeDataCentre::Impl::serve(int fd)
{
    FakeConn conn(fd, stop);
    // As a proxy, TLS starts only inside a CONNECT tunnel; otherwise a TLS server handshakes at
    // once, and a failed handshake drops the connection.
    if (ctx && !options.proxy && !conn.startTls(ctx))
        return;
    bool tunnelled = false;
    // Runs at most twice: once for a CONNECT and once for the request inside the tunnel.
    for (;;) {
        FakeHttpRequest r;
        r.tls = conn.tls();
        r.tunnelled = tunnelled;
        if (!fakeReadRequest(conn, r))
            return;
        // Every request is recorded, including a CONNECT and one refused with 407.
        record(r);
        if (options.proxy && !tunnelled) {
            // Credentials are checked only on the outer proxy request, not on the tunnelled one.
            if (!proxyAuthOk(r)) {
                send(conn, 407, "proxy credentials needed\n", "text/plain", nullptr);
                return;
            }
            if (r.method == "CONNECT") {
                if (!conn.writeAll("HTTP/1.1 200 Connection established\r\n\r\n"))
                    return;
                if (ctx && !conn.startTls(ctx))
                    return;
                tunnelled = true;
                continue;
            }
        }
        answer(conn, r);
        // Answers one request per connection, matching the "Connection: close" that send() writes.
        return;
    }
}

void FakeDataCentre::Impl::send(FakeConn &conn, int status, const std::string &body, const char *contentType,
                                const FakeFault *fault)
{
    // Content-Length always gives the full body length, even when a fault cuts the body short, so
    // the client sees a truncated answer.
    std::string head = kel_format("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n",
                                  status, reason(status), contentType, body.size());
    if (status == 407)
        head += "Proxy-Authenticate: Basic realm=\"fake\"\r\n";
    head += "\r\n";
    // cutAt counts bytes of head and body together; cutAt 10 stops inside the status line.
    if (fault && fault->cutAt) {
        conn.writeAll((head + body).substr(0, *fault->cutAt));
        if (fault->resetMidBody)
            conn.resetOnClose();
        return;
    }
    if (fault && (fault->closeMidBody || fault->resetMidBody)) {
        // Sends half the body, rounded down; a 101-byte body sends 50 bytes.
        conn.writeAll(head + body.substr(0, body.size() / 2));
        if (fault->resetMidBody)
            conn.resetOnClose();
        return;
    }
    if (fault && fault->bytesPerSecond > 0) {
        // A slow line: a piece every 50 ms, until the body is out or the
        // client has gone.
        const size_t piece = std::max<size_t>(1, static_cast<size_t>(fault->bytesPerSecond) / 20);
        if (!conn.writeAll(head))
            return;
        for (size_t at = 0; at < body.size(); at += piece) {
            // waitForPeerToGo(50) serves as the pause between pieces, and it ends the send early
            // if the client hangs up.
            if (!conn.writeAll(std::string_view(body).substr(at, piece)) || conn.waitForPeerToGo(50) || stop)
                return;
        }
        return;
    }
    conn.writeAll(head + body);
}

void FakeDataCentre::Impl::answer(FakeConn &conn, FakeHttpRequest &r)
{
    const bool isScript = r.path == kScriptPath;
    // An update path is one starting with kUpdatePrefix; the index file itself is told apart just
    // below.
    const bool isUpdate = r.path.rfind(kUpdatePrefix, 0) == 0;
    // An update's files (not its index) answer to a type of their own, so
    // that a file can fail while the check before it goes through.
    const bool isUpdateFile = isUpdate && !r.path.ends_with("/.index.xml");
    // Script calls are counted under their own type and update files under kFakeUpdateFileType;
    // everything else, including the update index and 404s, falls under "".
    const std::optional<FakeFault> given =
        faultFor(isScript ? r.type() : isUpdateFile ? std::string(kFakeUpdateFileType) : std::string());
    const FakeFault *fault = given ? &*given : nullptr;
    if (fault && fault->stallMs != 0) {
        // A stall ends early when the client leaves or the server stops, and then no answer is
        // sent.
        if (conn.waitForPeerToGo(fault->stallMs) || stop)
            return;
    }
    // A fault body replaces the normal answer but keeps the fault's status and delivery faults.
    if (fault && fault->body) {
        std::string body = *fault->body;
        send(conn, fault->status, body, "text/plain", fault);
        return;
    }
    // The fault's status applies even when the fault only changes how the answer is delivered.
    const int status = fault ? fault->status : 200;
    if (isScript) {
        std::string body = script(r);
        bool crlfNow;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Read under the lock, because a test may call setCrlf() while workers are answering.
            crlfNow = crlf;
        }
        if (crlfNow)
            body = lfToCrlf(body);
        // Only the form upload "abr" is answered as HTML.
        send(conn, status, body, r.type() == "abr" ? "text/html" : "text/plain", fault);
    } else if (isUpdate && r.method == "GET") {
        updateFile(conn, r, fault);
    } else {
        send(conn, 404, "not found\n", "text/plain", fault);
    }
}

std::string FakeDataCentre::Impl::script(const FakeHttpRequest &r)
{
    const std::string type = r.type();
    // A missing or non-numeric fkn gives -1.
    auto queryFkn = [&r]() -> int {
        const std::string v = r.queryValue("fkn").value_or("");
        return v.empty() || v.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(v);
    };
    if (type == "test")
        return "test ok: fake\n";
    if (type == "abr_raw")
        return upload(r, true);
    if (type == "abr") {
        const std::string result = upload(r, false);
        // Removes the upload result's trailing newline before wrapping it in the page; upload()
        // always returns text ending in "\n".
        return "<html>\n<body>\n<p>" + result.substr(0, result.size() - 1) + "</p>\n</body>\n</html>\n";
    }
    // Held for the rest of the function, since the download, count and cleanup branches all read
    // or change the queue.
    std::lock_guard<std::mutex> lock(mutex);
    if (type == "download_test") {
        const int fkn = queryFkn();
        size_t n = 0;
        for (const FakeListPack &p : queue)
            n += p.fkn == fkn;
        return kel_format("ok: %zu\n", n);
    }
    if (type == "download") {
        const int fkn = queryFkn();
        std::string rest;
        for (const FakeListPack &p : queue) {
            if (p.fkn != fkn)
                continue;
            // Packs for the fkn are joined in queue order. One missing a final newline gets one,
            // and the checksum covers the whole joined text.
            rest += p.bytes;
            if (!p.bytes.empty() && p.bytes.back() != '\n')
                rest += '\n';
        }
        if (rest.empty())
            return "no data\n";
        std::string md5 = md5Hex(rest);
        if (wrongMd5)
            md5 = md5Hex(rest + "x");
        return "ok: " + md5 + "\n" + rest;
    }
    if (type == "cleanup") {
        const int fkn = queryFkn();
        const std::string md5 = r.queryValue("md5").value_or("");
        // Removes at most one pack: the first whose fkn and ZIP checksum both match. The answer is
        // "ok" even when nothing matched.
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->fkn == fkn && it->zipMd5 == md5) {
                queue.erase(it);
                break;
            }
        }
        return "ok\n";
    }
    return "error: unknown type '" + type + "'\n";
}

std::string FakeDataCentre::Impl::upload(const FakeHttpRequest &r, bool raw)
{
    FakeUpload u;
    u.type = raw ? "abr_raw" : "abr";
    std::string wrapped, datalen;
    std::optional<std::string> queryFkn;
    if (raw) {
        // A raw upload must be exactly one multipart part named file_content.
        if (r.parts.size() != 1 || r.parts[0].name != "file_content")
            return "error: expected the one part file_content\n";
        queryFkn = r.queryValue("fkn");
        // email must be present in the query, but its value is not used further.
        if (!r.queryValue("email"))
            return "error: no email in the query\n";
        datalen = r.queryValue("datalen").value_or("");
        const std::string &data = r.parts[0].data;
        std::vector<std::string> lines;
        size_t pos = 0;
        // The first six lines are period, fkn, firma, pack name, version and email; everything
        // after them is the wrapped Base64.
        while (lines.size() < 6) {
            size_t eol = data.find('\n', pos);
            if (eol == std::string::npos)
                return "error: fewer than six header lines\n";
            lines.push_back(data.substr(pos, eol - pos));
            pos = eol + 1;
        }
        u.period = lines[0];
        u.fkn = lines[1];
        u.firma = lines[2];
        u.packName = lines[3];
        u.version = lines[4];
        u.email = lines[5];
        wrapped = data.substr(pos);
    } else {
        // The form fields must come in exactly this order. back_url is checked for its place but
        // never read.
        static const char *order[] = {"zraum", "fkn", "firma", "back_url", "fname", "EMAIL", "ov_release", "data",
                                      "datalen"};
        if (r.form.size() != std::size(order))
            return "error: expected nine form fields\n";
        for (size_t i = 0; i < r.form.size(); ++i)
            if (r.form[i].first != order[i])
                return std::string("error: field ") + std::to_string(i + 1) + " is not " + order[i] + "\n";
        u.period = r.form[0].second;
        u.fkn = r.form[1].second;
        u.firma = r.form[2].second;
        u.packName = r.form[4].second;
        u.email = r.form[5].second;
        u.version = r.form[6].second;
        // Form data may arrive with CRLF line ends; they become LF before the exact wrapping
        // check.
        wrapped = crlfToLf(r.form[7].second);
        datalen = r.form[8].second;
    }
    // Data is decoded only after the fields pass, so the first reason found is the one reported.
    std::string why = checkUploadFields(u, queryFkn);
    if (why.empty())
        why = decodeUploadData(wrapped, datalen, &u.pack);
    if (!why.empty())
        return "error: " + why + "\n";

    // Safe to convert, because checkUploadFields() has required exactly six digits.
    const int fkn = std::stoi(u.fkn);
    std::optional<std::string> key;
    int n;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = keys.find(fkn);
        if (it != keys.end())
            key = it->second;
        // The counter is taken under the lock, so two concurrent uploads never share a number.
        n = ++packCounter;
    }
    // Without a key for the fkn, the upload is only recorded and no list pack is queued.
    if (key) {
        // Evaluation mode: the pack must open with the company's key.
        const std::string path = kel_format("%s/upload_%d.ov2", workDir.c_str(), n);
        // The file stays in workDir until the destructor removes the whole directory.
        std::ofstream(path, std::ios::binary) << u.pack;
        kel_el_estack *st = kel_err_new();
        // The read's error stack is discarded; a failure becomes the generic "cannot be read"
        // answer.
        std::unique_ptr<ov_xml_pack> pack = ov_xml_pack_read(path, key->c_str(), st);
        kel_err_free(st);
        if (!pack || !pack->INFO)
            return "error: pack cannot be read\n";
        const ov_xml_info &info = *pack->INFO;
        auto num = [](const kel_xml2_str &s) { return s ? std::atoi(s->c_str()) : 0; };
        const int from = num(info.ZR_VON), to = num(info.ZR_BIS), year = num(info.ZR_JAHR);
        // Uses a two-digit year. ZR_VON 1, ZR_BIS 3, ZR_JAHR 2024 give "01-03/24", and ZR_BIS 0 or
        // 1 gives "01/24".
        const std::string period = to == 0 || to == from ? kel_format("%02d/%02d", from, year % 100)
                                                         : kel_format("%02d-%02d/%02d", from, to, year % 100);
        const bool final = info.IS_FINAL && *info.IS_FINAL == "1";
        std::string error;
        std::optional<FakeListPack> list =
            makeListPack(fkn, period, final, *key, kel_format("%06d %s upload %d", fkn, period.c_str(), n), &error);
        if (!list)
            return "error: list pack: " + error + "\n";
        std::lock_guard<std::mutex> lock(mutex);
        // The list pack is queued for later download by the same fkn before the upload itself is
        // recorded below.
        queue.push_back(std::move(*list));
    }
    std::lock_guard<std::mutex> lock(mutex);
    uploads.push_back(std::move(u));
    return "ok: 1\n";
}

void FakeDataCentre::Impl::updateFile(FakeConn &conn, const FakeHttpRequest &r, const FakeFault *fault)
{
    std::string dir, platform;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dir = updateDir;
        platform = updatePlatform;
    }
    // Only the configured platform's folder is served; a path under any other platform falls
    // through to 404.
    const std::string prefix = std::string(kUpdatePrefix) + platform + "/";
    // The data centre names its files in the encoding of its index,
    // ISO-8859-1: "%DC" is "Ü" of a file that is stored here under its UTF-8
    // name, and "%C3%9C" names another file ("Ã" and a control character).
    const std::string rel =
        kel_latin1_to_utf8(fakePercentDecode(r.path.substr(std::min(prefix.size(), r.path.size())), false));
    bool ok = !dir.empty() && r.path.rfind(prefix, 0) == 0 && !rel.empty();
    // Any ".", ".." or absolute part is refused, so the request cannot reach outside dir.
    for (const auto &part : fs::path(rel))
        if (part == ".." || part == "." || part.is_absolute())
            ok = false;
    std::string body;
    if (ok)
        body = readFile(dir + "/" + rel, &ok);
    // A directory is answered 404 even when its path names something that exists.
    if (!ok || fs::is_directory(dir + "/" + rel)) {
        send(conn, 404, "not found\n", "text/plain", fault);
        return;
    }
    send(conn, fault ? fault->status : 200, body, "application/octet-stream", fault);
}

// ---- the record and the settings ----

std::vector<FakeHttpRequest> FakeDataCentre::requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy, so a test can inspect it while workers keep recording.
    return impl_->requests;
}

size_t FakeDataCentre::requestCount() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.size();
}

bool FakeDataCentre::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Counts every recorded request, including CONNECTs and 407 refusals; returns false on
    // timeout.
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->requests.size() >= n; });
}

bool FakeDataCentre::waitIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // True once no connection is open, meaning every worker has finished its answer.
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->openConnections == 0; });
}

void FakeDataCentre::clearRequests()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Fault counters in seen are left alone, so an "after" count keeps running.
    impl_->requests.clear();
}

void FakeDataCentre::setCompanyKey(int fkn, const std::string &hexKey)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // From now on, uploads for this fkn are opened with this key and answered with a queued list
    // pack.
    impl_->keys[fkn] = hexKey;
}

void FakeDataCentre::queuePack(FakeListPack pack)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->queue.push_back(std::move(pack));
}

std::vector<FakeListPack> FakeDataCentre::queue(int fkn) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<FakeListPack> out;
    for (const FakeListPack &p : impl_->queue)
        if (p.fkn == fkn)
            out.push_back(p);
    return out;
}

std::vector<FakeUpload> FakeDataCentre::uploads() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->uploads;
}

void FakeDataCentre::serveUpdates(const std::string &dir, const std::string &platform)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->updateDir = dir;
    impl_->updatePlatform = platform;
}

void FakeDataCentre::setFault(const std::string &type, FakeFault fault)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Resets the count for the type, so "after" counts from this call on.
    impl_->faults[type] = std::move(fault);
    impl_->seen.erase(type);
}

void FakeDataCentre::clearFaults()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
    impl_->seen.clear();
}

void FakeDataCentre::setCrlf(bool on)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->crlf = on;
}

void FakeDataCentre::setWrongMd5(bool on)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->wrongMd5 = on;
}

// ---- builders ----

std::optional<FakeListPack> FakeDataCentre::makeListPack(int fkn, const std::string &period, bool final,
                                                         const std::string &hexKey, const std::string &stamp,
                                                         std::string *error)
{
    bool ok = false;
    // The fixture PDF must contain the run of kStampLength 'X's; each list gets a copy with its
    // stamp written in that place.
    std::string pdf = readFile(fakeFixturePdfPath(), &ok);
    const std::string marker(kStampLength, 'X');
    const size_t at = pdf.find(marker);
    if (!ok || at == std::string::npos) {
        *error = "fixture PDF missing or without its marker";
        return std::nullopt;
    }
    std::string work = (fs::temp_directory_path() / "fakepack.XXXXXX").string();
    if (!mkdtemp(work.data())) {
        *error = "mkdtemp() fails";
        return std::nullopt;
    }
    struct Remove {
        std::string dir;
        ~Remove()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remove{work};
    fs::create_directories(work + "/tmp");
    for (const char *list : {"XGUV0112.pdf", "XSLD0112.pdf"}) {
        // Each list's text is the first four characters of its file name plus the stamp, for
        // example "XGUV 012345 01/24 upload 1".
        std::string text = std::string(list, 4) + " " + stamp;
        // Parentheses, backslashes and bytes outside printable ASCII would break a PDF string or
        // its length, so each becomes '_'.
        for (char &c : text)
            if (c == '(' || c == ')' || c == '\\' || static_cast<unsigned char>(c) < 32 ||
                static_cast<unsigned char>(c) > 126)
                c = '_';
        // Pads with spaces or cuts to exactly kStampLength, so every offset in the PDF stays
        // correct.
        text.resize(kStampLength, ' ');
        std::string copy = pdf;
        copy.replace(at, kStampLength, text);
        std::ofstream(work + "/tmp/" + list, std::ios::binary) << copy;
    }
    kel_el_estack *st = kel_err_new();
    const std::string zip = work + "/lists.zip";
    const std::string out = work + "/lists.ov2";
    const std::string userdata = kel_format("listpack;%06d;%s;%d", fkn, period.c_str(), final ? 1 : 0);
    // Zips the "tmp" folder found inside work; encryption runs only if that succeeded.
    int rc = kel_zip_create_in(zip, work, "tmp", st);
    if (rc == 0)
        rc = kel_xml2_encrypt2(zip.c_str(), out.c_str(), hexKey.c_str(), 1, 1, 0, userdata.c_str(), 0, st);
    if (rc != 0) {
        *error = kel_err_format(st, "; ").value_or("zip or encrypt fails");
        kel_err_free(st);
        return std::nullopt;
    }
    kel_err_free(st);
    FakeListPack p;
    p.fkn = fkn;
    p.bytes = readFile(out);
    // The checksum is taken over the plain ZIP, not the encrypted pack; cleanup matches against
    // this value.
    p.zipMd5 = md5Hex(readFile(zip));
    p.userdata = userdata;
    return p;
}

namespace {

struct BadPackName {
    FakeBadPack kind;
    const char *name;
};
// Each kind has one name. fakeBadPackName() and fakeBadPackOf() both search this table in order.
const BadPackName kBadPackNames[] = {
    {FakeBadPack::climbsOut, "climbs-out"}, {FakeBadPack::link, "link"},
    {FakeBadPack::unknownMethod, "unknown-method"}, {FakeBadPack::badCrc, "bad-crc"},
    {FakeBadPack::cutZip, "cut-zip"}, {FakeBadPack::wrongKey, "wrong-key"},
    {FakeBadPack::onlyFolder, "only-folder"}, {FakeBadPack::noPdf, "no-pdf"},
    {FakeBadPack::nameTwice, "name-twice"}, {FakeBadPack::noContainer, "no-container"},
    {FakeBadPack::longName, "long-name"},
};

// The ZIP of a bad pack: the good list first where there is one, so that
// a refusal is seen to take none of it.
std::string badPackZip(FakeBadPack kind, const std::string &pdf)
{
    RawArchive a;
    // Placed before the bad entry in every case that has it, so a refusal can be shown to keep
    // none of it.
    RawEntry good("tmp/XGUV0112.pdf", pdf, true);
    switch (kind) {
    case FakeBadPack::climbsOut:
        a.entries = {{"tmp/", ""}, good, {"../../../h5_escape.pdf", pdf}};
        break;
    case FakeBadPack::link:
        a.entries = {{"tmp/", ""}, good, RawEntry::link("tmp/XSLD0112.pdf", "/etc/passwd")};
        break;
    case FakeBadPack::unknownMethod:
        a.entries = {{"tmp/", ""}, good, RawEntry("tmp/XSLD0112.pdf", pdf).declaredMethod(12)};
        break;
    case FakeBadPack::badCrc:
        a.entries = {{"tmp/", ""}, good, RawEntry("tmp/XSLD0112.pdf", pdf, true)};
        // The CRC is overwritten after construction, so the stored value no longer matches the
        // data.
        a.entries.back().crc = 12345;
        break;
    case FakeBadPack::cutZip: {
        a.entries = {{"tmp/", ""}, good};
        const std::string whole = build(a);
        // Cuts the last 30 bytes off the finished archive.
        return whole.substr(0, whole.size() - 30);
    }
    case FakeBadPack::wrongKey:
        // The archive itself is sound; the damage comes from the key that makeBadListPack()
        // encrypts with.
        a.entries = {{"tmp/", ""}, good};
        break;
    case FakeBadPack::onlyFolder:
        a.entries = {{"tmp/", ""}};
        break;
    case FakeBadPack::noPdf:
        a.entries = {{"tmp/", ""}, {"tmp/liesmich.txt", "keine Liste\n"}};
        break;
    case FakeBadPack::nameTwice:
        a.entries = {{"tmp/", ""}, good, RawEntry("tmp/DUPGUV0326.pdf", pdf, true),
                     RawEntry("tmp/DUPGUV0326.pdf", pdf + "% zweite Fassung\n", true)};
        break;
    case FakeBadPack::longName:
        a.entries = {{"tmp/", ""}, good, RawEntry("tmp/" + std::string(300, 'N') + ".pdf", pdf, true)};
        break;
    case FakeBadPack::noContainer:
        // Builds an empty archive, although makeBadListPack() handles this kind before it ever
        // calls here.
        break;
    }
    return build(a);
}

} // namespace

const char *fakeBadPackName(FakeBadPack kind)
{
    for (const BadPackName &n : kBadPackNames)
        if (n.kind == kind)
            return n.name;
    return "?";
}

std::optional<FakeBadPack> fakeBadPackOf(const std::string &name)
{
    for (const BadPackName &n : kBadPackNames)
        if (name == n.name)
            return n.kind;
    return std::nullopt;
}

std::optional<FakeListPack> FakeDataCentre::makeBadListPack(int fkn, const std::string &period, FakeBadPack kind,
                                                            const std::string &hexKey, std::string *error)
{
    bool ok = false;
    const std::string pdf = readFile(fakeFixturePdfPath(), &ok);
    if (!ok) {
        *error = "fixture PDF missing";
        return std::nullopt;
    }
    if (kind == FakeBadPack::noContainer) {
        // What a damaged store might send: lines of bytes, none of them a
        // container's head.
        FakeListPack p;
        p.fkn = fkn;
        // Forty lines, each starting with a letter and a digit followed by control bytes; the
        // checksum below covers exactly these bytes.
        for (int i = 0; i < 40; ++i)
            p.bytes += kel_format("%c%c\x01\xff Bruchstück %d\n", 'A' + i % 26, '0' + i % 10, i);
        p.zipMd5 = md5Hex(p.bytes);
        return p;
    }
    std::string work = (fs::temp_directory_path() / "fakebad.XXXXXX").string();
    if (!mkdtemp(work.data())) {
        *error = "mkdtemp() fails";
        return std::nullopt;
    }
    struct Remove {
        std::string dir;
        ~Remove()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remove{work};
    const std::string zip = badPackZip(kind, pdf);
    std::ofstream(work + "/lists.zip", std::ios::binary) << zip;
    // Another key: the company's with its first digit changed.
    std::string key = hexKey;
    if (kind == FakeBadPack::wrongKey && !key.empty())
        key[0] = key[0] == '0' ? '1' : '0';
    // Unlike makeListPack(), these packs are always marked final.
    const std::string userdata = kel_format("listpack;%06d;%s;1", fkn, period.c_str());
    kel_el_estack *st = kel_err_new();
    const std::string out = work + "/lists.ov2";
    // A nonzero return means failure, and the stack's text becomes the error.
    if (kel_xml2_encrypt2((work + "/lists.zip").c_str(), out.c_str(), key.c_str(), 1, 1, 0, userdata.c_str(), 0,
                          st)) {
        *error = kel_err_format(st, "; ").value_or("encrypt fails");
        kel_err_free(st);
        return std::nullopt;
    }
    kel_err_free(st);
    FakeListPack p;
    p.fkn = fkn;
    p.bytes = readFile(out);
    // Hashed over the bad ZIP as built, including a cut one, so cleanup can still match it.
    p.zipMd5 = md5Hex(zip);
    p.userdata = userdata;
    return p;
}

std::string fakeWrapBase64(const std::string &base64)
{
    std::string out;
    long count = 0;
    for (char c : base64) {
        out += c;
        if (++count % 72 == 0) {
            out += '\n';
            ++count;
        }
    }
    return out;
}

std::string fakeAbrRawRequest(const std::string &period, int fkn, const std::string &firma,
                              const std::string &packName, const std::string &email, const std::string &pack,
                              long *datalen)
{
    // *datalen is the wrapped length including line breaks, which is what decodeUploadData()
    // compares against.
    const std::string wrapped = fakeWrapBase64(kel_base64_encode(pack.data(), pack.size()));
    *datalen = static_cast<long>(wrapped.size());
    // Writes the six header lines in the order upload() reads them, with the version fixed to the
    // one checkUploadFields() accepts.
    return period + "\n" + kel_format("%06d", fkn) + "\n" + firma + "\n" + packName + "\n2.0.88\n" + email + "\n" +
           wrapped;
}

std::optional<std::pair<std::string, std::string>> makeSelfSignedCert(const std::string &dir)
{
    const std::string cert = dir + "/fake-cert.pem";
    const std::string key = dir + "/fake-key.pem";
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                            key + "' -out '" + cert + "' >/dev/null 2>&1";
    // Success is judged both by the exit status and by both files existing.
    if (std::system(cmd.c_str()) != 0 || !fs::exists(cert) || !fs::exists(key))
        return std::nullopt;
    return std::make_pair(cert, key);
}

int fakeClosedPort()
{
    // The kernel's next free port, released again at once.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

std::string fakeFixturePdfPath()
{
    // OV_TEST_DATA_DIR is fixed at build time; the #error above stops the build when it is not
    // defined.
    return std::string(OV_TEST_DATA_DIR) + "/fake_list.pdf";
}

} // namespace ov_test
