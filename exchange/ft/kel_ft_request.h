// One HTTP request to the data centre with libcurl: a GET whose answer goes
// to a file, or a multipart POST that sends one file's bytes as the form
// part "file_content" and writes the answer to a file. Blocking; each call
// keeps its outcome in a result record of its own, so requests on several
// threads never read each other's codes or texts.
// Not the thread or the signals around a request (kelq_ov_file_transfer.h),
// and no Qt: the updater program links this alone.
#pragma once

#include <cstdint>
#include <mutex>

// The outcome of one request.
struct kel_ft_result {
    int lastCode = 0;           // libcurl's code of the last call made
    char errorBuffer[256] = {}; // libcurl's error text (CURLOPT_ERRORBUFFER)
    bool canceled = false;      // aborted by the progress callback (the user's cancel)
    bool timedOut = false;      // stood still too long (KEL_FT_IDLE_BYTES)
    int httpStatus = 0;         // the answer's HTTP status; 0 when none came
    bool connected = false;     // a connection to the server (or the proxy) was made
    // The answer file could not be made or written here: the system's
    // error number of that (a full disk, ...); 0 otherwise. Nothing of the
    // network is at fault then.
    int answerErrno = 0;
};

// A request stands still, and ends as timed out, once fewer than this many
// bytes went either way during the last timeoutMs: a slow line that still
// carries its data is never cut, however long the whole transfer takes.
inline constexpr long long KEL_FT_IDLE_BYTES = 1024;

// How the answer goes into its file.
enum class kel_ft_answer_how {
    // Through kel_atomic_file: the file takes its name, synced, only once the
    // whole answer is in; a request that fails leaves nothing behind.
    fresh,
    // Into the file as it stands (made when missing, else truncated), so
    // that a download into a file its caller made and recorded keeps that
    // file's identity; what a failed request wrote stays for the caller
    // (a cancelled one goes).
    in_place,
};

// Called on the requesting thread with the byte counts libcurl reports
// (totals 0 while unknown). Non-zero aborts the request.
using kel_ft_progress_fn = int (*)(void *data, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);

// The user's "Abbrechen" for a request that runs on another thread. request()
// may be called from any thread, any number of times, before, during or
// after the request: the request's progress callback answers libcurl with
// the abort at once (libcurl is woken from its wait for that), and a request
// that has not begun yet ends without sending anything. One object per
// request.
class kel_ft_abort {
public:
    kel_ft_abort() = default;
    kel_ft_abort(const kel_ft_abort &) = delete;
    kel_ft_abort &operator=(const kel_ft_abort &) = delete;

    void request();
    bool requested() const;

private:
    friend struct kel_ft_abort_link;
    mutable std::mutex mutex_;
    bool requested_ = false;
    void *multi_ = nullptr; // the running request's libcurl multi handle
};

// Performs one request; returns 0 on success, 1 on failure, with *res filled
// either way (res is required).
//
// post: a POST whose body is one form part named "file_content" holding the
// bytes of localFile, without file name or part content type; a localFile
// that is NULL or does not exist sends the single character "0". No
// "Expect: 100-continue". The answer goes to responseFile.
// Otherwise a GET with "Cache-Control: no-cache" whose answer goes to
// localFile.
// The answer file is opened before anything is sent (how: see
// kel_ft_answer_how); NULL or "-" means standard output. Its content is the
// body exactly as received, whatever the HTTP status; redirects are not
// followed. An answer file that cannot be opened writes "cannot open file
// '%s' for writing" to standard error and fails with nothing sent; one that
// cannot be opened, written or completed fails with res->answerErrno set.
// url: http or https only. proxy: "host:port" or NULL; proxyUser (with
// proxyPassword, NULL as empty) gives Basic credentials, a password
// without a user is not used. caFile: the certificate file that the
// server's chain must lead to; NULL: the system's store. Peer and host are
// verified in both cases. timeoutMs: the request ends, timed out, once
// fewer than KEL_FT_IDLE_BYTES went either way during the last timeoutMs
// (connecting and waiting for the answer included); 0: no limit. While
// bytes flow it goes on, however long it takes.
// abort (may be NULL): the user's cancel; a request it ends fails with
// libcurl's code 42 and res->canceled set, and its answer file (when it is
// a file) is removed, so nothing half-written stays.
// A failed perform writes nothing to standard error: its code and text are
// in res for the caller to report; no message names a credential.
int kel_ft_request(bool post, const char *url, const char *localFile, const char *responseFile, const char *proxy,
                   const char *proxyUser, const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress,
                   void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort = nullptr,
                   kel_ft_answer_how how = kel_ft_answer_how::fresh);

// kel_ft_request as a GET into localFile.
int kel_ft_get(const char *url, const char *localFile, const char *proxy, const char *proxyUser,
               const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress, void *progressData,
               int timeoutMs, kel_ft_result *res, kel_ft_abort *abort = nullptr,
               kel_ft_answer_how how = kel_ft_answer_how::fresh);

// kel_ft_request as a POST of localFile, the answer into responseFile.
int kel_ft_post(const char *url, const char *localFile, const char *responseFile, const char *proxy,
                const char *proxyUser, const char *proxyPassword, const char *caFile, kel_ft_progress_fn progress,
                void *progressData, int timeoutMs, kel_ft_result *res, kel_ft_abort *abort = nullptr,
                kel_ft_answer_how how = kel_ft_answer_how::fresh);

// Sets up libcurl for the process on the first call that succeeds and
// arranges kel_ft_global_cleanup for the process's exit; later calls do
// nothing. Returns libcurl's code: 0 on success. Call it before the first
// request, from one thread.
int kel_ft_global_init();
// libcurl's global clean-up, when kel_ft_global_init set it up. Only at
// exit: no request may run or follow.
void kel_ft_global_cleanup();

// The result record's fields, read after a request returned.
inline int kel_ft_last_code(const kel_ft_result &r)
{
    return r.lastCode;
}
inline const char *kel_ft_error_buffer(const kel_ft_result &r)
{
    return r.errorBuffer;
}
inline bool kel_ft_canceled(const kel_ft_result &r)
{
    return r.canceled;
}
inline bool kel_ft_timed_out(const kel_ft_result &r)
{
    return r.timedOut;
}

// The failed request got under way and ended before its whole answer was
// in: the answer was cut short (libcurl 18), the connection was reset or
// failed while sending or receiving (55, 56), closed without an answer
// (52), or it stood still too long once connected (28). False for a request
// that succeeded, never reached a server (no such host, refused, TLS
// refused, no connection in time), was cancelled or could not write its
// answer here: what the answer file holds then is never a whole answer.
bool kel_ft_broke_off(const kel_ft_result &r);

// The failed request never reached the server, so nothing of it was
// received there: no such host or proxy (libcurl 5, 6), no connection (7,
// or none made before it stood still too long), the TLS handshake or the
// certificate failed (35, 60), the proxy refused the tunnel (97). False for
// a success, a cancel and every other failure, which may have got under
// way.
bool kel_ft_not_reached(const kel_ft_result &r);

// Test seam: a non-zero code makes every kel_ft_global_init return it
// (0 restores the real set-up). Production code never sets it.
void kel_ft_set_init_fault(int code);
