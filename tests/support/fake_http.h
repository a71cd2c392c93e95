// The HTTP/1.1 plumbing of the fake data centre: one accepted connection,
// plain or TLS, with bounded reads and writes that watch a stop flag, and
// the parsing of one request into its record (head, body, multipart parts,
// urlencoded fields).
// Not the routes: fake_datacentre.h answers the requests.
#pragma once

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov_test {

// One request as the server received it.
struct FakeHttpRequest {
    std::string raw;     // every byte read for this request: head and body as sent
    std::string method;  // "POST", "GET", "CONNECT"
    std::string target;  // request-target as sent (absolute in proxy mode)
    std::string path;    // its path, still encoded
    std::string query;   // its query without "?", as sent
    std::string version; // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers; // in order; values trimmed
    std::string body;    // the entity (a chunked body decoded)
    bool complete = false; // the whole body arrived
    bool tls = false;      // came over TLS
    bool tunnelled = false; // came through a CONNECT tunnel

    struct Part {
        std::string name;
        bool hasFilename = false;
        bool hasContentType = false;
        std::string headers; // the part's header lines as sent, CR LF between them
        std::string data;
    };
    std::vector<Part> parts; // multipart/form-data
    std::vector<std::pair<std::string, std::string>> form; // urlencoded fields, decoded, in order

    // The first header of that name (case ignored).
    std::optional<std::string> header(std::string_view name) const;
    // A query value as sent (not decoded).
    std::optional<std::string> queryValue(std::string_view name) const;
    std::string type() const { return queryValue("type").value_or(""); }
};

// One accepted connection; closes it when destroyed.
class FakeConn {
public:
    // stop ends every wait early when it turns true.
    FakeConn(int fd, const std::atomic<bool> &stop) : fd_(fd), stop_(stop) {}
    ~FakeConn();
    FakeConn(const FakeConn &) = delete;
    FakeConn &operator=(const FakeConn &) = delete;

    // The server side of a TLS handshake; false when it failed.
    bool startTls(SSL_CTX *ctx);
    bool tls() const { return ssl_ != nullptr; }
    // Up to n bytes; 0 at the end of the stream, -1 on error, time-out or stop.
    long readSome(char *buf, size_t n);
    bool writeAll(std::string_view data);
    // Closing resets the connection (TCP RST) instead of ending it.
    void resetOnClose();
    // Waits up to ms (-1: up to a long limit) or until the peer goes or the
    // server stops; true when the peer went.
    bool waitForPeerToGo(int ms);

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline);
    void waitWritable();

    int fd_;
    SSL *ssl_ = nullptr;
    const std::atomic<bool> &stop_;
};

// Reads one request from conn into r (its raw bytes as they come); false
// when no complete head arrived. A body cut short leaves r.complete false.
bool fakeReadRequest(FakeConn &conn, FakeHttpRequest &r);

// %XX decoded (and '+' as a blank when asked).
std::string fakePercentDecode(std::string_view s, bool plusIsBlank);
// Without blanks, tabs and CR at either end.
std::string fakeTrim(const std::string &s);

} // namespace ov_test
