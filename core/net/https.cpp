#include "core/net/https.h"

#include "build_config.h"
#include "core/net/to_window_thread.h"
#include "core/wire/wire.h"

#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One request on its way, owned by the network thread from the moment it is handed over.
struct Transfer
{
    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    quint64 id = 0;
    QByteArray url;
    std::optional<QByteArray> formBody;
    HttpsClient::Finish finish;
    // What runs on the calling thread, once `finish` has made it; dropped, the exchange delivers
    // nothing.
    QPromise<HttpsClient::Deliver> delivered;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    qint64 maxReplyBytes = 0;
    bool tooLarge = false;
    ExchangeLimits limits;
    std::chrono::steady_clock::time_point started;
    curl_off_t bytesMoved = -1; // sent and received so far
    std::chrono::steady_clock::time_point lastMoved;
    bool stalled = false;
    HttpReply reply;
    char error[CURL_ERROR_SIZE] = {};
};

// Takes the reply's body as it arrives. Refusing bytes (returning less than was given) ends the
// transfer: a reply that grows past the limit is refused there, whether or not it announced
// its length (an announced one is refused before its body, CURLOPT_MAXFILESIZE_LARGE).
size_t takeBody(char *data, size_t size, size_t count, void *transfer)
{
    auto &t = *static_cast<Transfer *>(transfer);
    const auto bytes = qsizetype(size * count);
    if (bytes > t.maxReplyBytes - t.reply.body.size()) {
        t.tooLarge = true;
        return 0;
    }
    t.reply.body.append(QByteArrayView(data, bytes));
    return size * count;
}

// Ends a transfer that, once connected, has moved no byte for its stall time. libcurl calls it
// at least once a second while a transfer runs, kept awake by the low-speed check
// (CURLOPT_LOW_SPEED_*).
int watchProgress(void *transfer, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto &t = *static_cast<Transfer *>(transfer);
    // While it connects, the connect time-out watches it.
    curl_off_t connected = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_APPCONNECT_TIME_T, &connected) != CURLE_OK ||
        connected == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != t.bytesMoved) {
        t.bytesMoved = received + sent;
        t.lastMoved = now;
        return 0;
    }
    t.stalled = now - t.lastMoved >= t.limits.stall;
    return t.stalled ? 1 : 0;
}

void setOption(CURL *easy, CURLoption option, auto value)
{
    // Every option set here exists in the libcurl this is built against; a refusal would be a
    // programming error, caught in every test.
    [[maybe_unused]] const CURLcode set = curl_easy_setopt(easy, option, value);
    Q_ASSERT(set == CURLE_OK);
}

} // namespace

// The network thread: one libcurl multi handle drives every transfer. The calling thread hands
// requests and cancellations over through a queue and wakes the thread; finished replies are
// read here and handed back to the client's thread through each transfer's promise.
class HttpsClient::Worker
{
public:
    Worker(TlsTrust trust, ExchangeLimits limits)
        : trust_(std::move(trust)), limits_(limits), thread_([this] { run(); })
    {}

    ~Worker()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            wake();
        }
        thread_.join();
    }

    void add(std::unique_ptr<Transfer> transfer)
    {
        const std::lock_guard lock(mutex_);
        added_.push_back(std::move(transfer));
        wake();
    }

    void cancel(quint64 id)
    {
        const std::lock_guard lock(mutex_);
        cancelled_.push_back(id);
        wake();
    }

private:
    // Called with mutex_ held.
    void wake()
    {
        if (multi_)
            curl_multi_wakeup(multi_);
        else
            idle_.notify_one();
    }

    static bool curlStarted()
    {
        // Once for the process, whichever thread gets here first.
        static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return started;
    }

    void run()
    {
        CURLM *multi = curlStarted() ? curl_multi_init() : nullptr;
        {
            const std::lock_guard lock(mutex_);
            multi_ = multi;
        }
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            std::vector<quint64> cancelled;
            {
                std::unique_lock lock(mutex_);
                if (!multi) // nothing can be sent: wait for requests to fail
                    idle_.wait(lock, [this] { return stopping_ || !added_.empty(); });
                if (stopping_)
                    break;
                added.swap(added_);
                cancelled.swap(cancelled_);
            }
            for (std::unique_ptr<Transfer> &transfer : added) {
                if (!multi || !start(multi, *transfer)) {
                    transfer->reply.error = QStringLiteral("the network library cannot start");
                    finish(std::move(transfer));
                    continue;
                }
                running_.emplace(transfer->id, std::move(transfer));
            }
            for (quint64 id : cancelled) {
                if (const auto found = running_.find(id); found != running_.end()) {
                    curl_multi_remove_handle(multi, found->second->easy);
                    running_.erase(found);
                }
            }
            if (!multi)
                continue;
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                char *priv = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &priv);
                const auto *transfer = reinterpret_cast<const Transfer *>(priv);
                const CURLcode result = message->data.result;
                curl_multi_remove_handle(multi, transfer->easy); // closes the connection
                const auto found = running_.find(transfer->id);
                std::unique_ptr<Transfer> done = std::move(found->second);
                running_.erase(found);
                conclude(*done, result);
                finish(std::move(done));
            }
            // Until a socket is ready, one of libcurl's timers is due, or the queue wakes it.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto &[id, transfer] : running_)
            curl_multi_remove_handle(multi, transfer->easy);
        running_.clear();
        curl_multi_cleanup(multi);
    }

    bool start(CURLM *multi, Transfer &t)
    {
        t.easy = curl_easy_init();
        if (!t.easy)
            return false;
        CURL *easy = t.easy;
        t.limits = limits_;
        t.maxReplyBytes = limits_.maxReplyBytes;
        t.started = std::chrono::steady_clock::now();
        setOption(easy, CURLOPT_PRIVATE, static_cast<void *>(&t));
        setOption(easy, CURLOPT_ERRORBUFFER, t.error);
        setOption(easy, CURLOPT_NOSIGNAL, 1L);
        setOption(easy, CURLOPT_URL, t.url.constData());
        setOption(easy, CURLOPT_PROTOCOLS_STR, "https");
        setOption(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // A connection of its own, closed after the reply: nothing is ever sent again on
        // another connection, as libcurl would do with a request on a reused one that died.
        setOption(easy, CURLOPT_FRESH_CONNECT, 1L);
        setOption(easy, CURLOPT_FORBID_REUSE, 1L);
        setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
        setOption(easy, CURLOPT_USERAGENT, build_config::userAgent);

        // The trusted set: the system's CAs and the extra CA. The CA given in memory takes the
        // place of libcurl's CA file, while its CA directory, the system's, stays in use; on
        // Windows the system store is added (CURLSSLOPT_NATIVE_CA, ignored elsewhere).
        setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        setOption(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        setOption(easy, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
        if (!trust_.extraCaPem.isEmpty()) {
            curl_blob blob{const_cast<char *>(trust_.extraCaPem.constData()),
                           size_t(trust_.extraCaPem.size()), CURL_BLOB_COPY};
            setOption(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (!trust_.systemCaDirectory.isEmpty())
            setOption(easy, CURLOPT_CAPATH, trust_.systemCaDirectory.constData());

        // Time-outs: to connect, with nothing received, and for the whole exchange. libcurl's
        // low-speed check fails a transfer under a byte a second over the stall time, as it
        // measures the speed over the last few seconds; the progress watch fails one the moment
        // it has gone the stall time without a byte. A reply that keeps coming a few bytes at a
        // time passes both, and the whole exchange's limit ends it.
        setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connect.count()));
        setOption(easy, CURLOPT_TIMEOUT_MS, long(limits_.total.count()));
        setOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        setOption(easy, CURLOPT_LOW_SPEED_TIME, long(limits_.stall.count()));
        setOption(easy, CURLOPT_NOPROGRESS, 0L);
        setOption(easy, CURLOPT_XFERINFOFUNCTION, watchProgress);
        setOption(easy, CURLOPT_XFERINFODATA, static_cast<void *>(&t));
        // Compressed replies are asked for, in every coding libcurl decodes. The body is taken
        // as decoded, so the size limit holds for what a reply expands to; a length announced
        // is the compressed one, and is refused when it alone is over the limit.
        setOption(easy, CURLOPT_ACCEPT_ENCODING, "");
        setOption(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits_.maxReplyBytes));
        setOption(easy, CURLOPT_WRITEFUNCTION, takeBody);
        setOption(easy, CURLOPT_WRITEDATA, &t);

        // No header but Host, User-Agent and Accept-Encoding, and Content-Type and
        // Content-Length on a POST: libcurl's Accept goes, and so does the Expect: 100-continue
        // it adds to larger bodies.
        t.headers = curl_slist_append(t.headers, "Accept:");
        t.headers = curl_slist_append(t.headers, "Expect:");
        if (t.formBody) {
            t.headers = curl_slist_append(
                t.headers, (QByteArray("Content-Type: ") + wire::formContentType).constData());
            setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.formBody->size()));
            setOption(easy, CURLOPT_COPYPOSTFIELDS, t.formBody->constData());
        } else {
            setOption(easy, CURLOPT_HTTPGET, 1L);
        }
        if (!t.headers)
            return false;
        setOption(easy, CURLOPT_HTTPHEADER, t.headers);
        return curl_multi_add_handle(multi, easy) == CURLM_OK;
    }

    // Which time limit ran out for a transfer that libcurl timed out: the time to connect while
    // it connects, the whole exchange's once about that much time has gone (libcurl's timers
    // may end a transfer a little early), and otherwise the low-speed check's, the stall time.
    static std::chrono::milliseconds timeLimitOf(const Transfer &t)
    {
        using namespace std::chrono_literals;
        const ExchangeLimits &limits = t.limits;
        curl_off_t connected = 0;
        curl_easy_getinfo(t.easy, CURLINFO_APPCONNECT_TIME_T, &connected);
        if (connected == 0)
            return std::min(limits.connect, limits.total);
        if (std::chrono::steady_clock::now() - t.started + 100ms >= limits.total)
            return limits.total;
        return limits.stall;
    }

    // Whether a proxy kept the transfer from the server: it could not be found, or it
    // answered the tunnel's CONNECT with another status than 2xx (a refusal, or a demand for
    // credentials).
    static bool proxyRefused(const Transfer &t, CURLcode result)
    {
        if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_PROXY)
            return true;
        long connectStatus = 0;
        curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        return connectStatus != 0 && (connectStatus < 200 || connectStatus >= 300);
    }

    // Fills in how the transfer ended.
    static void conclude(Transfer &t, CURLcode result)
    {
        HttpReply &reply = t.reply;
        curl_off_t received = 0;
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        reply.bytesReceived = qint64(received);
        if (result == CURLE_OK) {
            long status = 0;
            char *contentType = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &contentType);
            reply.arrived = true;
            reply.failure = HttpReply::Failure::None;
            reply.status = int(status);
            reply.contentType = contentType;
            return;
        }
        reply.body = ReplyBody();
        if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            reply.failure = HttpReply::Failure::TooLarge;
            reply.error = QStringLiteral("the reply is larger than %1 bytes").arg(t.maxReplyBytes);
            return;
        }
        const QString reason = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(result));
        reply.error = reason;
        if (t.stalled) {
            reply.failure = HttpReply::Failure::TimedOut;
            reply.timeLimit = t.limits.stall;
            reply.error = QStringLiteral("time-out: nothing received for %1 s")
                              .arg(std::chrono::duration<double>(t.limits.stall).count());
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            reply.failure = HttpReply::Failure::TimedOut;
            reply.timeLimit = timeLimitOf(t);
            reply.error = QStringLiteral("time-out: ") + reason;
        } else if (result == CURLE_PEER_FAILED_VERIFICATION) {
            reply.failure = HttpReply::Failure::Certificate;
        } else if (proxyRefused(t, result)) {
            reply.failure = HttpReply::Failure::Proxy;
        } else if (result == CURLE_BAD_CONTENT_ENCODING) {
            reply.failure = HttpReply::Failure::BadEncoding;
        } else {
            reply.failure = HttpReply::Failure::Connection;
        }
    }

    // Reads the reply for its caller and hands the result to the client's thread, once the
    // transfer is gone.
    static void finish(std::unique_ptr<Transfer> transfer)
    {
        QPromise<Deliver> delivered = std::move(transfer->delivered);
        Deliver deliver = transfer->finish(std::move(transfer->reply));
        transfer.reset();
        delivered.addResult(std::move(deliver));
        delivered.finish();
    }

    const TlsTrust trust_;
    const ExchangeLimits limits_;

    std::mutex mutex_;
    std::condition_variable idle_; // wakes the thread while there is no multi handle
    CURLM *multi_ = nullptr;       // once made; curl_multi_wakeup may be called from any thread
    bool stopping_ = false;
    std::vector<std::unique_ptr<Transfer>> added_;
    std::vector<quint64> cancelled_;

    std::map<quint64, std::unique_ptr<Transfer>> running_; // the network thread's own

    std::thread thread_; // last: it starts once everything above is in place
};

HttpsClient::HttpsClient(TlsTrust trust, ExchangeLimits limits, QObject *parent)
    : QObject(parent), worker_(std::make_unique<Worker>(std::move(trust), limits))
{}

HttpsClient::~HttpsClient()
{
    // Joins the network thread first: the exchanges still running are dropped with their
    // promises, and what has come back already is not delivered (deliver's guard).
    worker_.reset();
}

void HttpsClient::exchange(const QUrl &url, const std::optional<QByteArray> &formBody,
                           QObject *context, Finish finish)
{
    Q_ASSERT(context);
    const quint64 id = ++lastId_;
    awaited_[id] = connect(context, &QObject::destroyed, this, [this, id] {
        awaited_.erase(id);
        worker_->cancel(id);
    });
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->url = url.toEncoded();
    transfer->formBody = formBody;
    transfer->finish = std::move(finish);
    transfer->delivered.start();
    whenFinished(
        transfer->delivered.future(), context,
        [self = QPointer<HttpsClient>(this), id](const Deliver &deliver) {
            if (self)
                self->deliver(id, deliver);
        },
        // The promise is given a result or dropped (the client gone), never an exception.
        [] {});
    worker_->add(std::move(transfer));
}

void HttpsClient::send(const QUrl &url, const std::optional<QByteArray> &formBody, QObject *context,
                       Done done)
{
    exchange(url, formBody, context, [done = std::move(done)](HttpReply reply) -> Deliver {
        return [done, reply = std::move(reply)] { done(reply); };
    });
}

void HttpsClient::deliver(quint64 id, const Deliver &deliver)
{
    const auto found = awaited_.find(id);
    if (found == awaited_.end())
        return; // its context is gone
    disconnect(found->second);
    awaited_.erase(found);
    deliver();
}
