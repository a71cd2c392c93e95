// The blocking request of the transfer: one libcurl easy handle with a MIME
// body from memory, the answer written through the program's one writer,
// performed through a multi handle of its own so that a cancel from another
// thread can wake the wait and end it at once, and so that a request that
// stands still can be told from one that is merely slow.
// Not thread handling: callers run it where blocking is fine.
#include "exchange/ft/kel_ft_request.h"

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex g_initMutex;
bool g_initialized = false;
bool g_cleanupArranged = false;
int g_initFault = 0;

struct easy_deleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct mime_deleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct slist_deleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct multi_deleter {
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};

// The body of a POST: the file's bytes, or "0" when there is no file.
// False when the file exists but cannot be read (errno kept).
bool postBody(const char *localFile, std::string *out)
{
    struct stat sb;
    if (!localFile || stat(localFile, &sb) != 0) {
        *out = "0";
        return true;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> fp(std::fopen(localFile, "rb"), std::fclose);
    if (!fp)
        return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        out->append(buf, n);
    return !std::ferror(fp.get());
}

void setText(kel_ft_result *res, const std::string &text)
{
    std::snprintf(res->errorBuffer, sizeof res->errorBuffer, "%s", text.c_str());
}

// An easy handle's progress passed on in the caller's terms; the user's
// cancel is answered here, as libcurl asks every callback to.
struct progress_hop {
    kel_ft_progress_fn fn;
    void *data;
    kel_ft_abort *abort;
};

int xferinfo(void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *hop = static_cast<progress_hop *>(p);
    if (hop->abort && hop->abort->requested())
        return 1;
    return hop->fn ? hop->fn(hop->data, dltotal, dlnow, ultotal, ulnow) : 0;
}

// Runs the option calls in order; the first failure is kept.
class options {
public:
    options(CURL *c, kel_ft_result *res) : c_(c), res_(res) {}
    template <class T> options &set(CURLoption opt, T value)
    {
        if (res_->lastCode == CURLE_OK)
            res_->lastCode = curl_easy_setopt(c_, opt, value);
        return *this;
    }
    bool ok() const { return res_->lastCode == CURLE_OK; }

private:
    CURL *c_;
    kel_ft_result *res_;
};

// Where the answer goes: a fresh file through the one writer, a file
// written in place, or standard output (never closed). A write that fails
// keeps its errno, so that the caller can tell a full disk here from a
// failure of the network.
struct answer_sink {
    std::unique_ptr<kel_atomic_file> fresh;
    FILE *fp = nullptr; // in place, or standard output
    bool own = false;   // fp is a file of ours to close
    int err = 0;
    kel_el_estack *st = nullptr; // the writer's messages; the request keeps only errno

    ~answer_sink()
    {
        if (st)
            kel_err_free(st);
    }
};

size_t writeAnswer(char *data, size_t size, size_t n, void *p)
{
    auto *sink = static_cast<answer_sink *>(p);
    const size_t len = size * n;
    if (sink->fresh) {
        if (sink->fresh->write(data, len, sink->st) != 0) {
            sink->err = errno ? errno : EIO;
            return 0;
        }
        return len;
    }
    if ((sink->own && kel_io_fault("write")) || std::fwrite(data, 1, len, sink->fp) != len) {
        sink->err = errno ? errno : EIO;
        return 0;
    }
    return len;
}

// Opens the answer's destination; false with errno set when the file cannot
// be made.
bool openAnswer(answer_sink &sink, const char *path, kel_ft_answer_how how)
{
    sink.st = kel_err_new();
    if (!path || std::strcmp(path, "-") == 0) {
        sink.fp = stdout;
        return true;
    }
    if (how == kel_ft_answer_how::fresh) {
        // An answer holds business data (lists, documents): the owner's alone.
        sink.fresh = std::make_unique<kel_atomic_file>(path, 0600);
        if (sink.fresh->open(sink.st) != 0) {
            sink.fresh.reset();
            return false;
        }
        return true;
    }
    if (kel_io_fault("open"))
        return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    sink.fp = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!sink.fp) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        errno = err;
        return false;
    }
    sink.own = true;
    return true;
}

// Ends the answer: a fresh file takes its name only after a whole answer;
// a file in place is closed. False with errno set when that fails.
bool closeAnswer(answer_sink &sink, bool whole)
{
    if (sink.fresh) {
        if (!whole) {
            sink.fresh->discard();
            return true;
        }
        return sink.fresh->commit(sink.st) == 0;
    }
    if (!sink.own)
        return true;
    FILE *fp = sink.fp;
    sink.fp = nullptr;
    if (kel_io_fault("close")) {
        const int err = errno;
        std::fclose(fp);
        errno = err;
        return false;
    }
    return std::fclose(fp) == 0;
}

} // namespace

// Ties a running request's multi handle to its abort, so that request() can
// wake libcurl's wait; undone before the handle goes.
struct kel_ft_abort_link {
    kel_ft_abort_link(kel_ft_abort *a, CURLM *m) : a_(a)
    {
        if (a_) {
            std::lock_guard<std::mutex> lock(a_->mutex_);
            a_->multi_ = m;
        }
    }
    ~kel_ft_abort_link()
    {
        if (a_) {
            std::lock_guard<std::mutex> lock(a_->mutex_);
            a_->multi_ = nullptr;
        }
    }
    kel_ft_abort_link(const kel_ft_abort_link &) = delete;
    kel_ft_abort_link &operator=(const kel_ft_abort_link &) = delete;

private:
    kel_ft_abort *a_;
};

void kel_ft_abort::request()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM *>(multi_));
}

bool kel_ft_abort::requested() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

namespace {

// Bytes the request has moved so far, both ways (bodies; the headers are
// a few hundred bytes at most).
long long bytesMoved(CURL *easy)
{
    curl_off_t down = 0, up = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    return static_cast<long long>(down) + static_cast<long long>(up);
}

// Whether a request stands still: fewer than KEL_FT_IDLE_BYTES moved during
// the last window. Keeps a few samples of the running count, one per
// sixteenth of the window, so that a fast transfer costs no memory.
class idle_watch {
public:
    using clock = std::chrono::steady_clock;
    explicit idle_watch(int windowMs) : window_(windowMs)
    {
        samples_.emplace_back(clock::now(), 0);
    }
    bool still(long long moved)
    {
        const clock::time_point now = clock::now();
        if (now - samples_.back().first >= window_ / 16)
            samples_.emplace_back(now, moved);
        // The newest sample at least a window old is where the window starts.
        const clock::time_point edge = now - window_;
        while (samples_.size() > 1 && samples_[1].first <= edge)
            samples_.pop_front();
        return samples_.front().first <= edge && moved - samples_.front().second < KEL_FT_IDLE_BYTES;
    }

private:
    std::chrono::milliseconds window_;
    std::deque<std::pair<clock::time_point, long long>> samples_;
};

// Runs the easy handle to its end: libcurl's own loop of waits of at most a
// second, except that a cancel wakes the wait. The progress callback
// answers the cancel; in the few states where libcurl asks no callback (a
// connection still being made) the request is ended here alike. With an
// idle window the request ends, timed out, once it stands still; never
// while its bytes flow.
CURLcode perform(CURL *easy, kel_ft_abort *abort, kel_ft_result *res, int idleMs)
{
    std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    std::unique_ptr<idle_watch> idle;
    if (idleMs > 0)
        idle = std::make_unique<idle_watch>(idleMs);
    // Often enough to see a short window pass.
    const int waitMs = idleMs > 0 ? std::clamp(idleMs / 8, 10, 1000) : 1000;
    {
        const kel_ft_abort_link link(abort, multi.get());
        for (;;) {
            if (abort && abort->requested()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                setText(res, "Callback aborted");
                break;
            }
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi.get(), &running);
            if (mc == CURLM_OK && running == 0) {
                int left = 0;
                while (CURLMsg *m = curl_multi_info_read(multi.get(), &left))
                    if (m->msg == CURLMSG_DONE && m->easy_handle == easy)
                        result = m->data.result;
                break;
            }
            if (mc == CURLM_OK && idle && idle->still(bytesMoved(easy))) {
                result = CURLE_OPERATION_TIMEDOUT;
                setText(res, "Operation timed out: fewer than " + std::to_string(KEL_FT_IDLE_BYTES) +
                                 " bytes moved in the last " + std::to_string(idleMs) + " ms");
                break;
            }
            if (mc == CURLM_OK)
                mc = curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
            if (mc != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                setText(res, curl_multi_strerror(mc));
                break;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

} // namespace

int kel_ft_request(bool post, const char *url, const char *localFile, const char *responseFile, const char *proxy,
                   const char *proxyUser, const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress,
                   void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort, kel_ft_answer_how how)
{
    res->lastCode = CURLE_OK;
    res->errorBuffer[0] = '\0';
    res->httpStatus = 0;
    res->connected = false;
    res->answerErrno = 0;

    // Declared before the handle so that they outlive it.
    std::string body;
    std::unique_ptr<curl_mime, mime_deleter> mime;
    std::unique_ptr<curl_slist, slist_deleter> headers;
    std::unique_ptr<CURL, easy_deleter> curl(curl_easy_init());
    if (!curl) {
        res->lastCode = CURLE_FAILED_INIT;
        setText(res, "curl_easy_init() fails");
        return 1;
    }
    options o(curl.get(), res);
    o.set(CURLOPT_ERRORBUFFER, res->errorBuffer);

    const char *answerPath = post ? responseFile : localFile;
    if (post) {
        if (!postBody(localFile, &body)) {
            const int err = errno;
            std::fprintf(stderr, "cannot read file '%s' for sending: %s\n", localFile, std::strerror(err));
            res->lastCode = CURLE_READ_ERROR;
            setText(res, std::string("cannot read file '") + localFile + "'");
            return 1;
        }
        mime.reset(curl_mime_init(curl.get()));
        curl_mimepart *part = mime ? curl_mime_addpart(mime.get()) : nullptr;
        if (!part) {
            res->lastCode = CURLE_OUT_OF_MEMORY;
            return 1;
        }
        if ((res->lastCode = curl_mime_name(part, "file_content")) != CURLE_OK ||
            (res->lastCode = curl_mime_data(part, body.data(), body.size())) != CURLE_OK)
            return 1;
        o.set(CURLOPT_MIMEPOST, mime.get());
        headers.reset(curl_slist_append(nullptr, "Expect:"));
    } else {
        headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    }
    if (!headers) {
        res->lastCode = CURLE_OUT_OF_MEMORY;
        return 1;
    }
    if (!o.ok())
        return 1;

    answer_sink answer;
    if (!openAnswer(answer, answerPath, how)) {
        const int err = errno ? errno : EIO;
        res->answerErrno = err;
        std::fprintf(stderr, "cannot open file '%s' for writing: %s\n", answerPath, std::strerror(err));
        return 1;
    }

    progress_hop hop{progress, progressData, abort};
    o.set(CURLOPT_WRITEFUNCTION, &writeAnswer)
        .set(CURLOPT_WRITEDATA, &answer)
        .set(CURLOPT_URL, url)
        // Only the two web protocols, whatever a settings file names.
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        // No signals: requests run on several threads at once.
        .set(CURLOPT_NOSIGNAL, 1L);
    if (progress || abort)
        o.set(CURLOPT_NOPROGRESS, 0L).set(CURLOPT_XFERINFODATA, &hop).set(CURLOPT_XFERINFOFUNCTION, &xferinfo);
    if (proxy) {
        o.set(CURLOPT_PROXY, proxy);
        if (proxyUser)
            o.set(CURLOPT_PROXYUSERNAME, proxyUser).set(CURLOPT_PROXYPASSWORD, proxyPassword ? proxyPassword : "");
    }
    if (caFile)
        o.set(CURLOPT_SSL_VERIFYPEER, 1L).set(CURLOPT_CAINFO, caFile);
    o.set(CURLOPT_HTTPHEADER, headers.get());

    int rc = 0;
    if (!o.ok()) {
        rc = 1;
    } else {
        res->lastCode = perform(curl.get(), abort, res, timeoutMs);
        long status = 0;
        if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            res->httpStatus = static_cast<int>(status);
        curl_off_t connectUs = 0;
        res->connected = curl_easy_getinfo(curl.get(), CURLINFO_CONNECT_TIME_T, &connectUs) == CURLE_OK &&
                         connectUs > 0;
        if (res->lastCode == CURLE_OK) {
            res->canceled = false;
            res->timedOut = false;
        } else {
            if (res->lastCode == CURLE_ABORTED_BY_CALLBACK || std::strcmp(res->errorBuffer, "Callback aborted") == 0)
                res->canceled = true;
            else if (res->lastCode == CURLE_OPERATION_TIMEDOUT)
                res->timedOut = true;
            rc = 1;
        }
    }
    // A write here that failed is this computer's, whatever libcurl made of it.
    if (answer.err != 0) {
        res->answerErrno = answer.err;
        res->lastCode = CURLE_WRITE_ERROR;
        setText(res, std::string("cannot write file '") + answerPath + "': " + std::strerror(answer.err));
        rc = 1;
    }
    if (rc != 0 && res->lastCode != CURLE_OK && res->errorBuffer[0] == '\0')
        setText(res, curl_easy_strerror(static_cast<CURLcode>(res->lastCode)));

    curl.reset();
    if (!closeAnswer(answer, rc == 0)) {
        const int err = errno ? errno : EIO;
        std::fprintf(stderr, "cannot close file from writing: %s\n", std::strerror(err));
        res->answerErrno = err;
        if (res->lastCode == CURLE_OK) {
            res->lastCode = CURLE_WRITE_ERROR;
            setText(res, std::string("cannot complete file '") + answerPath + "': " + std::strerror(err));
        }
        rc = 1;
    }
    // A cancelled answer is a part of one: it goes.
    if (answer.own && rc != 0 && res->canceled && abort && abort->requested())
        std::remove(answerPath);
    return rc;
}

int kel_ft_get(const char *url, const char *localFile, const char *proxy, const char *proxyUser,
               const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress, void *progressData,
               int timeoutMs, kel_ft_result *res, kel_ft_abort *abort, kel_ft_answer_how how)
{
    return kel_ft_request(false, url, localFile, nullptr, proxy, proxyUser, proxyPassword, caFile, progress,
                          progressData, timeoutMs, res, abort, how);
}

int kel_ft_post(const char *url, const char *localFile, const char *responseFile, const char *proxy,
                const char *proxyUser, const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress,
                void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort, kel_ft_answer_how how)
{
    return kel_ft_request(true, url, localFile, responseFile, proxy, proxyUser, proxyPassword, caFile, progress,
                          progressData, timeoutMs, res, abort, how);
}

bool kel_ft_broke_off(const kel_ft_result &r)
{
    if (r.canceled || r.answerErrno != 0)
        return false;
    switch (r.lastCode) {
    case CURLE_OPERATION_TIMEDOUT:
        return r.connected;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

bool kel_ft_not_reached(const kel_ft_result &r)
{
    if (r.canceled || r.answerErrno != 0)
        return false;
    switch (r.lastCode) {
    case CURLE_OPERATION_TIMEDOUT:
        return !r.connected;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_PROXY:
        return true;
    default:
        return false;
    }
}

int kel_ft_global_init()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initFault != 0)
        return g_initFault;
    if (g_initialized)
        return CURLE_OK;
    const CURLcode rc = curl_global_init(CURL_GLOBAL_ALL);
    if (rc != CURLE_OK)
        return rc;
    g_initialized = true;
    if (!g_cleanupArranged) {
        g_cleanupArranged = true;
        std::atexit(&kel_ft_global_cleanup);
    }
    return CURLE_OK;
}

void kel_ft_global_cleanup()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (!g_initialized)
        return;
    g_initialized = false;
    curl_global_cleanup();
}

void kel_ft_set_init_fault(int code)
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    g_initFault = code;
}
