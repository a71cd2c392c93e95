// The blocking request of the transfer: one libcurl easy handle with a MIME
// body from memory, the answer written by libcurl's own writer, performed
// through a multi handle of its own so that a cancel from another thread
// can wake the wait and end it at once.
// Not thread handling: callers run it where blocking is fine.
#include "exchange/ft/kel_ft_request.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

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

// The answer stream; standard output is never closed.
struct answer_file {
    FILE *fp = nullptr;
    bool own = false;
};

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

// Runs the easy handle to its end: libcurl's own loop of waits of at most a
// second, except that a cancel wakes the wait. The progress callback
// answers the cancel; in the few states where libcurl asks no callback (a
// connection still being made) the request is ended here alike.
CURLcode perform(CURL *easy, kel_ft_abort *abort, kel_ft_result *res)
{
    std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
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
            if (mc == CURLM_OK)
                mc = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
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
                   void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort)
{
    res->lastCode = CURLE_OK;
    res->errorBuffer[0] = '\0';
    res->httpStatus = 0;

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

    answer_file answer;
    if (answerPath && std::strcmp(answerPath, "-") != 0) {
        // An answer holds business data (lists, documents): the owner's alone.
        const int fd = ::open(answerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        answer.fp = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!answer.fp) {
            if (fd >= 0)
                ::close(fd);
            const int err = errno;
            std::fprintf(stderr, "cannot open file '%s' for writing: %s\n", answerPath, std::strerror(err));
            return 1;
        }
        answer.own = true;
    } else {
        answer.fp = stdout;
    }

    progress_hop hop{progress, progressData, abort};
    o.set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr))
        .set(CURLOPT_WRITEDATA, answer.fp)
        .set(CURLOPT_URL, url)
        // Only the two web protocols, whatever a settings file names.
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        // No signals: requests run on several threads at once.
        .set(CURLOPT_NOSIGNAL, 1L);
    if (progress || abort)
        o.set(CURLOPT_NOPROGRESS, 0L).set(CURLOPT_XFERINFODATA, &hop).set(CURLOPT_XFERINFOFUNCTION, &xferinfo);
    if (timeoutMs != 0)
        o.set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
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
        res->lastCode = perform(curl.get(), abort, res);
        long status = 0;
        if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            res->httpStatus = static_cast<int>(status);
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
    if (rc != 0 && res->lastCode != CURLE_OK && res->errorBuffer[0] == '\0')
        setText(res, curl_easy_strerror(static_cast<CURLcode>(res->lastCode)));

    curl.reset();
    if (answer.own && std::fclose(answer.fp) != 0) {
        const int err = errno;
        std::fprintf(stderr, "cannot close file from writing: %s\n", std::strerror(err));
        rc = 1;
    }
    // A cancelled answer is a part of one: it goes.
    if (answer.own && rc != 0 && res->canceled && abort && abort->requested())
        std::remove(answerPath);
    return rc;
}

int kel_ft_get(const char *url, const char *localFile, const char *proxy, const char *proxyUser,
               const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress, void *progressData,
               int timeoutMs, kel_ft_result *res, kel_ft_abort *abort)
{
    return kel_ft_request(false, url, localFile, nullptr, proxy, proxyUser, proxyPassword, caFile, progress,
                          progressData, timeoutMs, res, abort);
}

int kel_ft_post(const char *url, const char *localFile, const char *responseFile, const char *proxy,
                const char *proxyUser, const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress,
                void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort)
{
    return kel_ft_request(true, url, localFile, responseFile, proxy, proxyUser, proxyPassword, caFile, progress,
                          progressData, timeoutMs, res, abort);
}

bool kel_ft_broke_off(const kel_ft_result &r)
{
    if (r.canceled)
        return false;
    switch (r.lastCode) {
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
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
    if (r.canceled)
        return false;
    switch (r.lastCode) {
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
