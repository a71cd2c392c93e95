// A stand-in for the data centre in tests: a real HTTP/1.1 server on
// 127.0.0.1 (any free port) that answers the transfer script's requests
// (test, abr_raw, abr, download_test, download, cleanup) and serves update
// files, records every request byte for byte, and injects faults on demand
// (fixed answers, HTTP statuses, stalls, cut bodies, reset connections, CR
// LF line ends, a wrong MD5), and holds list packs that cannot be filed. It can also act as the HTTP proxy (absolute targets, CONNECT,
// Basic credentials) and speak TLS. Given a company's data key, an accepted
// upload turns into a waiting evaluation list pack for that company.
// It runs on threads of its own, never the caller's, and stops with its
// object. Not a model of the real data centre's inner working.
#pragma once

#include "support/fake_http.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov_test {


// A period pack the server accepted (abr_raw or abr), its fields as sent.
struct FakeUpload {
    std::string type; // "abr_raw" or "abr"
    std::string period, fkn, firma, packName, version, email;
    std::string pack; // the decoded pack bytes
};

// A list pack that cannot be filed, by what is wrong with it.
enum class FakeBadPack {
    climbsOut,     // its ZIP holds "../../../h5_escape.pdf" beside a good list
    link,          // ... a symbolic link among the lists
    unknownMethod, // ... a list packed with a method no reader here knows (bzip2)
    badCrc,        // ... a list whose CRC does not match: damaged
    cutZip,        // the ZIP cut short: damaged
    wrongKey,      // wrapped under another key than the company's
    onlyFolder,    // its ZIP holds only the "tmp/" folder: no list
    noPdf,         // its ZIP holds "tmp/liesmich.txt" only: no list
    nameTwice,     // ... two different lists both named "tmp/DUPGUV0326.pdf"
    noContainer,   // bytes that are no container at all (a damaged pack), no USERDATA
    longName,      // its ZIP holds "tmp/" + 300 x "N" + ".pdf" beside a good list
};
inline constexpr FakeBadPack kFakeBadPacks[] = {
    FakeBadPack::climbsOut, FakeBadPack::link,     FakeBadPack::unknownMethod, FakeBadPack::badCrc,
    FakeBadPack::cutZip,    FakeBadPack::wrongKey, FakeBadPack::onlyFolder,    FakeBadPack::noPdf,
    FakeBadPack::nameTwice, FakeBadPack::noContainer, FakeBadPack::longName,
};
// Its name for the command line and for test traces ("climbs-out", ...),
// and back (nullopt for a name that is none).
const char *fakeBadPackName(FakeBadPack kind);
std::optional<FakeBadPack> fakeBadPackOf(const std::string &name);

// An evaluation list pack waiting for download.
struct FakeListPack {
    int fkn = 0;
    std::string bytes;    // the container as it is sent
    std::string zipMd5;   // MD5 of the ZIP inside, as the client reports it on clean-up
    std::string userdata; // "listpack;<fkn>;<period>;<final>"
};

// The type under which the update's file downloads take a fault of their
// own, the index left to answer.
inline constexpr const char *kFakeUpdateFileType = "update-file";

// How to answer the requests of one type.
struct FakeFault {
    std::optional<std::string> body; // this answer instead of the route's
    int status = 200;
    int stallMs = 0;           // wait before answering; -1: until the client gives up (or the server stops)
    bool closeMidBody = false; // announce the whole answer, send half of it, close
    bool resetMidBody = false; // announce the whole answer, send half of it, reset the connection
    // Send only this many bytes of the whole answer (status line and
    // headers included), then close, or reset with resetMidBody.
    std::optional<size_t> cutAt = std::nullopt;
    // Requests of the type answered as usual before the fault applies (the
    // route still runs for a faulty one unless body is given).
    int after = 0;
    // The body at a steady rate of this many bytes a second (a slow line
    // that never stands still), in twentieths of a second; 0: at once.
    int bytesPerSecond = 0;
};

struct FakeDataCentreOptions {
    int port = 0;         // 0: any free port
    std::string certFile; // TLS with this certificate and key (PEM), when both are given
    std::string keyFile;
    bool proxy = false; // act as the client's HTTP proxy
    // Proxy mode: credentials every request must carry (else 407).
    std::optional<std::pair<std::string, std::string>> proxyAuth;
};

class FakeDataCentre {
public:
    explicit FakeDataCentre(FakeDataCentreOptions options = {});
    ~FakeDataCentre();
    FakeDataCentre(const FakeDataCentre &) = delete;
    FakeDataCentre &operator=(const FakeDataCentre &) = delete;

    // False when the server could not start; error() says why.
    bool ok() const { return listenFd_ >= 0; }
    const std::string &error() const { return error_; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https in TLS mode).
    std::string origin() const;
    std::string scriptUrl() const { return origin() + "/tz/scripts/ov_transfer.cgi"; }
    std::string updateUrl() const { return origin() + "/tz/update/ov2"; }
    // Closes the port and ends every connection; later requests are refused.
    void stop();

    // ---- the record ----
    std::vector<FakeHttpRequest> requests() const;
    size_t requestCount() const;
    // True once n requests were recorded, false after timeoutMs.
    bool waitForRequests(size_t n, int timeoutMs) const;
    // True once no connection is open any more, false after timeoutMs.
    bool waitIdle(int timeoutMs) const;
    void clearRequests();

    // ---- evaluation packs ----
    // Evaluation mode for company fkn: its accepted uploads are read with
    // this key (32 hexadecimal digits) and answered with a list pack.
    void setCompanyKey(int fkn, const std::string &hexKey);
    void queuePack(FakeListPack pack);
    std::vector<FakeListPack> queue(int fkn) const;
    std::vector<FakeUpload> uploads() const;

    // ---- update files ----
    // GET <updateUrl()>/<platform>/<path> answers the file dir/<path>; the
    // path's percent-encoded bytes are ISO-8859-1, as in the index, and the
    // file is stored under the UTF-8 form of its name.
    void serveUpdates(const std::string &dir, const std::string &platform = "linux");

    // ---- faults ----
    // For requests of the script's type ("" : every request, update files
    // included; a type's own fault wins). kFakeUpdateFileType names the
    // update's file downloads (every update request but its index).
    void setFault(const std::string &type, FakeFault fault);
    void clearFaults();
    // Every line end of the script's answers as CR LF.
    void setCrlf(bool on);
    // The download's MD5 line names another digest.
    void setWrongMd5(bool on);

    // A list pack for company fkn and period ("MM/YY" or "MM-MM/YY"): a ZIP
    // with tmp/XGUV0112.pdf and tmp/XSLD0112.pdf (the fixture PDF marked
    // with stamp), wrapped AES under hexKey with USERDATA
    // "listpack;<%06d fkn>;<period>;<1|0>". nullopt with *error set on failure.
    static std::optional<FakeListPack> makeListPack(int fkn, const std::string &period, bool final,
                                                    const std::string &hexKey, const std::string &stamp,
                                                    std::string *error);
    // A list pack for company fkn and period that the client must refuse,
    // wrapped AES under hexKey (wrongKey: under another key) with a usable
    // USERDATA. nullopt with *error set on failure.
    static std::optional<FakeListPack> makeBadListPack(int fkn, const std::string &period, FakeBadPack kind,
                                                       const std::string &hexKey, std::string *error);

    struct Impl;

private:
    void acceptLoop();

    std::unique_ptr<Impl> impl_;
    int listenFd_ = -1;
    int port_ = 0;
    std::string error_;
};

// The Base64 text wrapped as the upload writes it: a line feed after the
// 72nd character and after every 71 further; none after the last character
// unless the count ends there.
std::string fakeWrapBase64(const std::string &base64);

// The request file of a direct upload: six header lines and the wrapped
// Base64 of pack; *datalen receives the length of the Base64 part.
std::string fakeAbrRawRequest(const std::string &period, int fkn, const std::string &firma,
                              const std::string &packName, const std::string &email, const std::string &pack,
                              long *datalen);

// A self-signed certificate for 127.0.0.1 made with "openssl req" in dir:
// the paths of certificate and key, or nullopt when openssl failed.
std::optional<std::pair<std::string, std::string>> makeSelfSignedCert(const std::string &dir);

// A port on 127.0.0.1 where nothing listens (connections are refused).
int fakeClosedPort();

// The fixture PDF the list packs hold.
std::string fakeFixturePdfPath();

} // namespace ov_test
