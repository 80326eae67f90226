#include "services/download/picturedownload.h"

#include "platform/filemessages.h"
#include "platform/filesink.h"
#include "services/curlsetup.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <memory>

namespace plexmont {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long MaxRedirects = 5;
// How long the transfer loop waits for the sockets before it looks at the caller's progress
// function and the stall limit again; a cancel is noticed within this.
constexpr int PollIntervalMs = 100;
// Some picture hosts turn away requests that name no program.
constexpr char UserAgent[] = "Plexmont";
// The server's reason phrase is shown to the user: no longer than a reason needs to be.
constexpr qsizetype MaxReasonLength = 80;
// The most header bytes of one answer taken: libcurl's own bound on one header line, so that
// endless headers and a single giant line are told alike.
constexpr qint64 MaxHeaderBytes = CURL_MAX_HTTP_HEADER;

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// The easy handle inside the multi handle; taken out before either is cleaned up.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        attached_ = curl_multi_add_handle(multi, easy) == CURLM_OK;
    }
    ~Attachment() {
        if (attached_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool attached() const { return attached_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool attached_ = false;
};

// What libcurl's callbacks see of the transfer; read by the loop on the same thread.
struct Transfer {
    Transfer(FileSink& file, qint64 cap) : sink(file), maxBytes(cap) {}
    FileSink& sink;
    qint64 maxBytes;
    qint64 received = 0;
    bool tooLarge = false;
    bool requestSent = false;
    // Between a request and the blank line that ends its answer's headers.
    bool inHeaders = false;
    qint64 headerBytes = 0; // of the answer under way
    bool headersTooLarge = false;
    Clock::time_point lastByte = Clock::now();
    QByteArray reason; // of the latest status line
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count; // curl guarantees size == 1
    transfer->lastByte = Clock::now();
    if (transfer->maxBytes > 0 &&
        static_cast<qint64>(bytes) > transfer->maxBytes - transfer->received) {
        transfer->tooLarge = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    if (!transfer->sink.write(data, bytes)) {
        return 0;
    }
    transfer->received += static_cast<qint64>(bytes);
    return bytes;
}

// The text after the status code of "HTTP/1.1 404 Not Found", printable ASCII only. HTTP/2 and
// later send none.
QByteArray reasonPhrase(const QByteArray& statusLine) {
    const qsizetype codeStart = statusLine.indexOf(' ');
    const qsizetype codeEnd = codeStart < 0 ? -1 : statusLine.indexOf(' ', codeStart + 1);
    if (codeEnd < 0) {
        return {};
    }
    QByteArray reason;
    for (const char c : statusLine.mid(codeEnd + 1).trimmed().left(MaxReasonLength)) {
        if (c >= 0x20 && c < 0x7f) {
            reason += c;
        }
    }
    return reason;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastByte = Clock::now();
    const QByteArray line(data, static_cast<qsizetype>(bytes));
    if (line.startsWith("HTTP/")) {
        // Each answer of a redirect or a "100 Continue" has headers of its own.
        transfer->reason = reasonPhrase(line);
        transfer->headerBytes = 0;
        transfer->inHeaders = true;
    }
    transfer->headerBytes += static_cast<qint64>(bytes);
    if (transfer->headerBytes > MaxHeaderBytes) {
        transfer->headersTooLarge = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    if (line == "\r\n" || line == "\n") {
        transfer->inHeaders = false;
    }
    return bytes;
}

// Called once a connection is made (or reused), before each request: the stall limit counts
// from here, as the connection's own limit counted until here.
int requestStarts(void* user, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                  int /*localPort*/) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->requestSent = true;
    transfer->inHeaders = true;
    transfer->headerBytes = 0;
    transfer->lastByte = Clock::now();
    return CURL_PREREQFUNC_OK;
}

template <typename T> void setOption(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) {
        throw DownloadError(QStringLiteral("the transfer cannot be set up (%1)")
                                .arg(QString::fromUtf8(curl_easy_strerror(code))));
    }
}

QString durationText(int ms) {
    if (ms >= 60000 && ms % 60000 == 0) {
        const int minutes = ms / 60000;
        return minutes == 1 ? QStringLiteral("1 minute")
                            : QStringLiteral("%1 minutes").arg(minutes);
    }
    if (ms % 1000 == 0) {
        const int seconds = ms / 1000;
        return seconds == 1 ? QStringLiteral("1 second")
                            : QStringLiteral("%1 seconds").arg(seconds);
    }
    return QStringLiteral("%1 seconds").arg(ms / 1000.0, 0, 'g', 3);
}

QString sizeText(qint64 bytes) {
    constexpr qint64 Megabyte = 1024 * 1024;
    if (bytes >= Megabyte && bytes % Megabyte == 0) {
        return QStringLiteral("%1 MB").arg(bytes / Megabyte);
    }
    if (bytes >= 1024 && bytes % 1024 == 0) {
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The usual words for a status whose answer carried none.
const char* standardReason(long status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

QString statusText(long status, const QByteArray& reason) {
    const QByteArray words = reason.isEmpty() ? QByteArray(standardReason(status)) : reason;
    QString text = QStringLiteral("the server answered %1").arg(status);
    if (!words.isEmpty()) {
        text += QLatin1Char(' ') + QString::fromLatin1(words);
    }
    return text;
}

QString hostOf(CURL* curl) {
    const char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
        effective == nullptr) {
        return {};
    }
    return QUrl(QString::fromUtf8(effective)).host();
}

QString connectionFailure(CURL* curl) {
    long error = 0;
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &error) != CURLE_OK) {
        error = 0;
    }
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("the server refused the connection");
    case ENETUNREACH:
    case EHOSTUNREACH:
        return QStringLiteral("the server cannot be reached from this computer");
    default:
        return QStringLiteral("no connection could be made to the server");
    }
}

// The words for a transfer that libcurl ended with code.
QString failureText(CURLcode code, CURL* curl, const Transfer& transfer,
                    const DownloadLimits& limits, Clock::duration elapsed, const char* errorText,
                    const QString& path) {
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return QStringLiteral("it is larger than ") + sizeText(limits.maxBytes);
    }
    // libcurl refuses a header line beyond its bound as if memory had run out.
    if (transfer.headersTooLarge || (code == CURLE_OUT_OF_MEMORY && transfer.inHeaders)) {
        return QStringLiteral("the server's answer has headers of more than ") +
               sizeText(MaxHeaderBytes);
    }
    switch (code) {
    case CURLE_WRITE_ERROR:
        if (transfer.sink.error() != 0) {
            return failureReason(transfer.sink.error(), FileUse::Writing,
                                 QFileInfo(path).absolutePath());
        }
        break;
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
            return statusText(status, transfer.reason);
        }
        break;
    }
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The address itself was checked before: only a redirect can lead elsewhere.
        return QStringLiteral("the server sent it on to an address that is not http or https");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("the server sent it on more than %1 times").arg(MaxRedirects);
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("it is not a valid address");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no server is known by the name ") + quoted(hostOf(curl));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("the proxy's name is not known");
    case CURLE_COULDNT_CONNECT:
        return connectionFailure(curl);
    case CURLE_OPERATION_TIMEDOUT:
        if (limits.totalTimeoutMs > 0 &&
            elapsed >= std::chrono::milliseconds(limits.totalTimeoutMs)) {
            return QStringLiteral("it took longer than ") + durationText(limits.totalTimeoutMs);
        }
        return QStringLiteral("no connection was made to the server within ") +
               durationText(limits.connectTimeoutMs);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the server's certificate is not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the secure connection to the server failed");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection without answering");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("the connection ended before all of it came");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("the connection was broken off");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("there is not enough memory");
    default:
        break;
    }
    const char* detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    return QStringLiteral("the transfer failed (%1)").arg(QString::fromUtf8(detail));
}

// The address as libcurl takes it, all ASCII: a name in another script in IDNA form, spaces and
// other letters percent-encoded, as a browser sends them. What is not an http or https address
// with a host is refused before anything is made.
QByteArray checkedAddress(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.isValid()) {
        throw DownloadError(QStringLiteral("it is not a valid address"));
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        throw DownloadError(QStringLiteral("only http and https addresses can be fetched"));
    }
    if (url.host().isEmpty()) {
        throw DownloadError(QStringLiteral("the address names no server"));
    }
    return url.toEncoded();
}

qint64 announcedTotal(CURL* curl) {
    long status = 0;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return -1;
    }
    // A redirect's length is not the picture's.
    return status >= 200 && status < 300 && length >= 0 ? static_cast<qint64>(length) : -1;
}

} // namespace

DownloadResult downloadToFile(const QString& address, const QString& path,
                              const DownloadLimits& limits,
                              const std::function<bool(qint64, qint64)>& progress) {
    const QByteArray url = checkedAddress(address);
    if (const CURLcode code = initCurlOnce(); code != CURLE_OK) {
        throw DownloadError(QStringLiteral("the transfer cannot be set up (%1)")
                                .arg(QString::fromUtf8(curl_easy_strerror(code))));
    }

    FileSink sink(path);
    if (!sink.created()) {
        throw DownloadError(
            failureReason(sink.error(), FileUse::Writing, QFileInfo(path).absolutePath()));
    }
    // Declared before the handles, which point at them until they are cleaned up.
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer(sink, limits.maxBytes);
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        throw DownloadError(QStringLiteral("there is not enough memory"));
    }
    CURL* curl = easy.get();

    setOption(curl, CURLOPT_ERRORBUFFER, errorText);
    // Signals cannot be used for time-outs when downloads run on worker threads.
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    setOption(curl, CURLOPT_URL, url.constData());
    // A redirect to file:// would read this computer's files, one to another scheme would speak
    // a protocol the program has no business with.
    setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    // An error page is no picture: the transfer ends at its headers.
    setOption(curl, CURLOPT_FAILONERROR, 1L);
    setOption(curl, CURLOPT_USERAGENT, UserAgent);
    setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = QFile::encodeName(limits.caFile);
    if (!caFile.isEmpty()) {
        setOption(curl, CURLOPT_CAINFO, caFile.constData());
    }
    setOption(curl, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::max(limits.connectTimeoutMs, 0)));
    setOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(limits.totalTimeoutMs, 0)));
    // A declared Content-Length over the cap fails at the headers; the write function catches an
    // answer without one.
    setOption(curl, CURLOPT_MAXFILESIZE_LARGE,
              static_cast<curl_off_t>(std::max<qint64>(limits.maxBytes, 0)));
    setOption(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    setOption(curl, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(curl, CURLOPT_HEADERFUNCTION, &readHeader);
    setOption(curl, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(curl, CURLOPT_PREREQFUNCTION, &requestStarts);
    setOption(curl, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));

    const Attachment attachment(multi.get(), curl);
    if (!attachment.attached()) {
        throw DownloadError(QStringLiteral("there is not enough memory"));
    }
    // The multi interface lets this thread look at the progress function and the stall limit
    // between waits; the easy interface would call back only about once a second while idle.
    const Clock::time_point start = Clock::now();
    const auto stallLimit = std::chrono::milliseconds(limits.stallTimeoutMs);
    for (;;) {
        int running = 0;
        const CURLMcode state = curl_multi_perform(multi.get(), &running);
        if (state != CURLM_OK) {
            throw DownloadError(QStringLiteral("the transfer failed (%1)")
                                    .arg(QString::fromUtf8(curl_multi_strerror(state))));
        }
        if (progress && !progress(transfer.received, announcedTotal(curl))) {
            throw DownloadCancelled();
        }
        if (running == 0) {
            break;
        }
        if (limits.stallTimeoutMs > 0 && transfer.requestSent &&
            Clock::now() - transfer.lastByte >= stallLimit) {
            throw DownloadError(QStringLiteral("the server sent nothing for ") +
                                durationText(limits.stallTimeoutMs));
        }
        const CURLMcode waited = curl_multi_poll(multi.get(), nullptr, 0, PollIntervalMs, nullptr);
        if (waited != CURLM_OK) {
            throw DownloadError(QStringLiteral("the transfer failed (%1)")
                                    .arg(QString::fromUtf8(curl_multi_strerror(waited))));
        }
    }

    int left = 0;
    CURLcode code = CURLE_OK;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
        }
    }
    if (code != CURLE_OK) {
        throw DownloadError(
            failureText(code, curl, transfer, limits, Clock::now() - start, errorText, path));
    }
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        status = 0;
    }
    // A 3xx without a place to go, or a 1xx the server left at that, brought no picture.
    if (status < 200 || status >= 300) {
        throw DownloadError(statusText(status, transfer.reason));
    }
    if (!sink.finish()) {
        throw DownloadError(
            failureReason(sink.error(), FileUse::Writing, QFileInfo(path).absolutePath()));
    }

    DownloadResult result;
    const char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
        result.finalAddress = QString::fromUtf8(effective);
    }
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr) {
        result.contentType = contentType;
    }
    result.bytes = transfer.received;
    return result;
}

} // namespace plexmont
