// The fake data centre's connections and request parsing. Every wait is
// bounded and ends early when the server stops.
// Not the routes (fake_datacentre.cpp).
#include "support/fake_http.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace ov_test {

namespace {

// No single wait lasts longer than this.
constexpr int kIdleLimitMs = 20000;
// Used by waitForPeerToGo when asked to wait until the client gives up (a negative ms), so a stall
// still ends after 120 s.
constexpr int kStallLimitMs = 120000;
// A request head that has grown past 1 MiB without a blank line is dropped; the check runs before
// each read, so up to one more 64 KiB buffer can land first.
constexpr size_t kHeadLimit = 1 << 20;

// ASCII lower case with the same length as the input, so offsets found in the lowered copy also
// hold in the original.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Both digits of a %XX escape are checked with this before any is decoded; -1 marks a non-digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the boundary parameter (cut at ';', trimmed, quotes removed), then walks parts that each
// start with "--boundary" CRLF, with headers up to a blank line and data up to CRLF plus the next
// delimiter. A malformed or cut body stops the walk silently, keeping the parts found so far.
// Example: boundary=X and body "--X\r\nContent-Disposition: form-data;
// name=\"a\"\r\n\r\n1\r\n--X--" give one part, name "a", data "1".
void parseMultipart(FakeHttpRequest &r, const std::string &contentType)
{
    // Searched in the lowered copy but cut from the original, so the boundary keeps its case.
    size_t b = lower(contentType).find("boundary=");
    if (b == std::string::npos)
        return;
    std::string boundary = contentType.substr(b + 9);
    size_t semi = boundary.find(';');
    if (semi != std::string::npos)
        boundary.resize(semi);
    boundary = fakeTrim(boundary);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delim = "--" + boundary;
    const std::string &body = r.body;
    size_t pos = body.find(delim);
    if (pos == std::string::npos)
        return;
    pos += delim.size();
    for (;;) {
        // "--" right after a delimiter is the closing one; anything but CRLF there also ends the
        // walk.
        if (body.compare(pos, 2, "--") == 0 || body.compare(pos, 2, "\r\n") != 0)
            return;
        pos += 2;
        size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos)
            return;
        FakeHttpRequest::Part part;
        part.headers = body.substr(pos, headEnd - pos);
        size_t dataStart = headEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, not to the part's data.
        size_t next = body.find("\r\n" + delim, dataStart);
        if (next == std::string::npos)
            return;
        part.data = body.substr(dataStart, next - dataStart);
        std::istringstream lines(part.headers);
        for (std::string line; std::getline(lines, line);) {
            line = fakeTrim(line);
            const std::string l = lower(line);
            if (l.rfind("content-type:", 0) == 0)
                part.hasContentType = true;
            if (l.rfind("content-disposition:", 0) == 0) {
                // The ';' before name keeps "filename=" from matching, since there "name" follows
                // "file".
                static const std::regex name(R"(;\s*name="([^"]*)\")", std::regex::icase);
                std::smatch m;
                if (std::regex_search(line, m, name))
                    part.name = m[1];
                if (l.find("filename=") != std::string::npos)
                    part.hasFilename = true;
            }
        }
        r.parts.push_back(std::move(part));
        // next points at that CRLF; skipping it and the delimiter leaves pos on "--" or CRLF for
        // the loop's test.
        pos = next + 2 + delim.size();
    }
}

// Splits on '&' and the first '=', decoding both sides with '+' as a blank; order and duplicates
// are kept. "a=1&&b" gives ("a","1"), ("",""), ("b",""); a trailing '&' adds nothing.
void parseUrlencoded(FakeHttpRequest &r)
{
    std::string_view s = r.body;
    while (!s.empty()) {
        size_t amp = s.find('&');
        std::string_view field = s.substr(0, amp);
        size_t eq = field.find('=');
        std::string name = fakePercentDecode(field.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? "" : fakePercentDecode(field.substr(eq + 1), true);
        r.form.emplace_back(std::move(name), std::move(value));
        if (amp == std::string_view::npos)
            break;
        s.remove_prefix(amp + 1);
    }
}

} // namespace

// Also strips the CR that getline leaves on CRLF lines; an all-blank string gives "".
std::string fakeTrim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Decodes %XX only when two hex digits follow, else the '%' stays as is: "a%2Fb+c" gives "a/b c"
// with plusIsBlank, and "100%" stays "100%".
std::string fakePercentDecode(std::string_view s, bool plusIsBlank)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (plusIsBlank && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Case-insensitive name match; with duplicate headers the first one wins.
std::optional<std::string> FakeHttpRequest::header(std::string_view name) const
{
    const std::string want = lower(std::string(name));
    for (const auto &[n, v] : headers)
        if (lower(n) == want)
            return v;
    return std::nullopt;
}

// Compares the raw, undecoded name and returns the first value undecoded; a field without '='
// yields "".
std::optional<std::string> FakeHttpRequest::queryValue(std::string_view name) const
{
    std::string_view s = query;
    while (!s.empty()) {
        size_t amp = s.find('&');
        std::string_view field = s.substr(0, amp);
        size_t eq = field.find('=');
        if (field.substr(0, eq) == name)
            return std::string(eq == std::string_view::npos ? "" : field.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        s.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// ---- connection ----

FakeConn::~FakeConn()
{
    // With TLS a close_notify goes out before the socket is closed; after resetOnClose ssl_ is
    // null and this is skipped.
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    ::close(fd_);
}

// SO_LINGER with zero time makes the later close in the destructor send a reset instead of an
// orderly end, dropping unsent data.
void FakeConn::resetOnClose()
{
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (ssl_) {
        // No close_notify: the peer is to see the reset, not an orderly end.
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
}

// Handshake retried while OpenSSL asks for more I/O, each retry after waitReadable; fails on any
// other error, on stop or after 20 s.
bool FakeConn::startTls(SSL_CTX *ctx)
{
    ssl_ = SSL_new(ctx);
    if (!ssl_)
        return false;
    SSL_set_fd(ssl_, fd_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kIdleLimitMs);
    for (;;) {
        int rc = SSL_accept(ssl_);
        if (rc == 1)
            return true;
        int err = SSL_get_error(ssl_, rc);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
            return false;
        if (!waitReadable(deadline))
            return false;
    }
}

// Returns the byte count, 0 on an orderly end, -1 on error, stop or 20 s of silence; the deadline
// is per call.
long FakeConn::readSome(char *buf, size_t n)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kIdleLimitMs);
    for (;;) {
        if (ssl_) {
            int rc = SSL_read(ssl_, buf, static_cast<int>(n));
            if (rc > 0)
                return rc;
            int err = SSL_get_error(ssl_, rc);
            if (err == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
                return err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 ? 0 : -1;
        } else {
            // MSG_DONTWAIT keeps every wait inside waitReadable, which notices stop_.
            long rc = ::recv(fd_, buf, n, MSG_DONTWAIT);
            if (rc >= 0)
                return rc;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
        }
        if (!waitReadable(deadline))
            return -1;
    }
}

// The 20 s deadline covers the whole write, not each chunk; stop_ ends it early with false.
bool FakeConn::writeAll(std::string_view data)
{
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kIdleLimitMs);
    while (done < data.size()) {
        if (stop_ || Clock::now() > deadline)
            return false;
        long rc;
        if (ssl_) {
            rc = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
            if (rc <= 0) {
                int err = SSL_get_error(ssl_, static_cast<int>(rc));
                if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ)
                    return false;
                // Only a short poll; the loop then re-checks stop_ and the deadline before
                // retrying.
                waitWritable();
                continue;
            }
        } else {
            // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that
            // would end the process.
            rc = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (rc < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                waitWritable();
                continue;
            }
        }
        done += static_cast<size_t>(rc);
    }
    return true;
}

// True once the peer closes (hang-up, error, or a peek reading 0); false on stop or at the limit.
bool FakeConn::waitForPeerToGo(int ms)
{
    const int limit = ms < 0 ? kStallLimitMs : ms;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
    while (!stop_ && Clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            if (p.revents & (POLLHUP | POLLERR))
                return true;
            char c;
            long rc = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (rc == 0)
                return true;
            // Data waiting keeps poll returning at once; the peek leaves it unread and the sleep
            // keeps the loop from spinning.
            if (rc > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}


bool FakeConn::waitReadable(Clock::time_point deadline)
{
    while (!stop_) {
        // Bytes OpenSSL has already decrypted are not visible to poll on the socket, so they count
        // as readable first.
        if (ssl_ && SSL_pending(ssl_) > 0)
            return true;
        if (Clock::now() > deadline)
            return false;
        pollfd p{fd_, POLLIN, 0};
        // 20 ms steps let stop_ end the wait within about 20 ms.
        int rc = ::poll(&p, 1, 20);
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return false;
    }
    return false;
}

void FakeConn::waitWritable()
{
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 20);
}


// ---- parsing ----

// ---- parsing ----

bool fakeReadRequest(FakeConn &conn, FakeHttpRequest &r)
{
    // Returns false only when no full head arrived; a short body still returns true with complete
    // left false. raw collects every byte read, including any beyond the body.
    std::string &raw = r.raw;
    char buf[65536];
    size_t headEnd;
    while ((headEnd = raw.find("\r\n\r\n")) == std::string::npos) {
        if (raw.size() > kHeadLimit)
            return false;
        long n = conn.readSome(buf, sizeof buf);
        if (n <= 0)
            return false;
        raw.append(buf, static_cast<size_t>(n));
    }
    // Header names are kept untrimmed and in their case; lines without a colon are skipped.
    std::istringstream head(raw.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    line = fakeTrim(line);
    {
        std::istringstream rl(line);
        // Missing fields of the request line stay empty.
        rl >> r.method >> r.target >> r.version;
    }
    while (std::getline(head, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        r.headers.emplace_back(line.substr(0, colon), fakeTrim(line.substr(colon + 1)));
    }
    std::string rest = raw.substr(headEnd + 4);
    const std::string te = lower(r.header("Transfer-Encoding").value_or(""));
    const std::optional<std::string> cl = r.header("Content-Length");
    // Sent before reading, as a client waiting for it would otherwise hold back its body.
    if (lower(r.header("Expect").value_or("")) == "100-continue")
        conn.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
    if (te.find("chunked") != std::string::npos) {
        // Chunks until the last one; rest grows as bytes come.
        size_t pos = 0;
        for (;;) {
            size_t eol;
            while ((eol = rest.find("\r\n", pos)) == std::string::npos) {
                long n = conn.readSome(buf, sizeof buf);
                if (n <= 0)
                    return true;
                rest.append(buf, static_cast<size_t>(n));
                raw.append(buf, static_cast<size_t>(n));
            }
            // strtoul stops at a chunk extension's ';'. Example: "5\r\nhello\r\n0\r\n\r\n" gives
            // body "hello" and complete.
            const size_t size = std::strtoul(rest.substr(pos, eol - pos).c_str(), nullptr, 16);
            pos = eol + 2;
            while (rest.size() < pos + size + 2) {
                long n = conn.readSome(buf, sizeof buf);
                if (n <= 0)
                    return true;
                rest.append(buf, static_cast<size_t>(n));
                raw.append(buf, static_cast<size_t>(n));
            }
            if (size == 0) {
                r.complete = true;
                break;
            }
            r.body.append(rest, pos, size);
            pos += size + 2;
        }
    } else {
        // Neither chunked nor a Content-Length means an empty, complete body; bytes past want stay
        // in raw only.
        const size_t want = cl ? std::strtoul(cl->c_str(), nullptr, 10) : 0;
        while (rest.size() < want) {
            long n = conn.readSome(buf, sizeof buf);
            if (n <= 0)
                break;
            rest.append(buf, static_cast<size_t>(n));
            raw.append(buf, static_cast<size_t>(n));
        }
        r.complete = rest.size() >= want;
        r.body = rest.substr(0, want);
    }
    // Split the target into path and query.
    std::string t = r.target;
    if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) {
        size_t slash = t.find('/', t.find("//") + 2);
        t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    size_t q = t.find('?');
    r.path = t.substr(0, q);
    r.query = q == std::string::npos ? "" : t.substr(q + 1);
    // The media type is matched on its lowered prefix; other types leave parts and form empty.
    const std::string ct = r.header("Content-Type").value_or("");
    if (lower(ct).rfind("multipart/form-data", 0) == 0)
        parseMultipart(r, ct);
    else if (lower(ct).rfind("application/x-www-form-urlencoded", 0) == 0)
        parseUrlencoded(r);
    return true;
}


} // namespace ov_test
