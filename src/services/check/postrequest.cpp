/*
 * Sends a list of "name=value" fields as an HTTP form post and returns the reply as text.
 * sendVendorRequest builds the address and calls postRequest, first over https and, if that
 * raises, over http, turning the exceptions into messages in its result. postRequest encodes the
 * fields, sets up a fresh curl handle, lets collectBody gather the reply in a ReplyBuffer and
 * decodes it by the charset the server declared. Failures reported by curl travel as RequestError.
 */
#include "services/check/postrequest.h"

#include "services/curlsetup.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>
#include <curl/curl.h>
#include <memory>

namespace plexmont {

namespace {

// Answers of the service are a few lines; anything far larger is not an answer.
constexpr qint64 MaxReplyBytes = 4 * 1024 * 1024;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct ReplyBuffer {
    QByteArray body;
    bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<ReplyBuffer*>(user);
    const size_t bytes = size * count; // curl guarantees size == 1
    // Comparing with the room left keeps the sum from ever passing the cap: with 4194000 of
    // 4194304 bytes held, a chunk of 304 still fits and one of 305 is refused whole.
    if (static_cast<qint64>(bytes) > MaxReplyBytes - reply->body.size()) {
        reply->tooLarge = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    reply->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

void appendHeader(HeaderList& list, const char* header) {
    // Appending to a list that is not empty returns the same head, so ownership is released before
    // reset; otherwise reset would free the list it is about to hold. When the append fails, the
    // old list still belongs to the caller's pointer.
    curl_slist* grown = curl_slist_append(list.get(), header);
    if (grown == nullptr) {
        throw RequestError("Out of memory while building the request headers");
    }
    (void)list.release();
    list.reset(grown);
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects: long (hence 1L), curl_off_t or a pointer.
template <typename T> void setOption(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) {
        throw RequestError(curl_easy_strerror(code));
    }
}

// The charset parameter of a Content-Type value, or an empty text.
QByteArray declaredCharset(const char* contentType) {
    if (contentType == nullptr) {
        return {};
    }
    const QList<QByteArray> parts = QByteArray(contentType).split(';');
    // Part 0 is the media type itself. For text/html; charset="utf-8" part 1 matches, and the
    // quotes are taken off to leave utf-8.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
            QByteArray value = param.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

QString decodeBody(const QByteArray& body, const QByteArray& charset) {
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    // A charset name that Qt does not know gives an invalid decoder; the body is then read as
    // UTF-8 instead of being lost.
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
    }
    return decoder.decode(body);
}

} // namespace

QByteArray encodeFormBody(const FieldList& fields) {
    QByteArray body;
    for (const QString& line : fields) {
        // Only the first "=" separates, so "os=a=b" becomes "os=a%3Db". A line without one is sent
        // as a name with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString postRequest(const QString& address, const FieldList& fields,
                    const RequestOptions& options) {
    if (const CURLcode code = initCurlOnce(); code != CURLE_OK) {
        throw RequestError(curl_easy_strerror(code));
    }
    const bool secure = address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);

    EasyHandle handle(curl_easy_init());
    if (!handle) {
        throw RequestError("Cannot create an HTTP client");
    }
    CURL* curl = handle.get();

    const QByteArray url = address.toUtf8();
    const QByteArray body = encodeFormBody(fields);
    const QByteArray caFile = QFile::encodeName(options.caFile);
    char errorText[CURL_ERROR_SIZE] = {};
    ReplyBuffer reply;
    HeaderList headers;

    appendHeader(headers, "Content-Type: application/x-www-form-urlencoded");
    // curl would otherwise wait for "100 Continue" before sending a long feedback text.
    appendHeader(headers, "Expect:");
    if (secure) {
        appendHeader(headers, "Connection: close");
    }

    setOption(curl, CURLOPT_ERRORBUFFER, errorText);
    // Signals cannot be used for time-outs when requests run on worker threads.
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    setOption(curl, CURLOPT_URL, url.constData());
    // Each path speaks only its own scheme, so the plain attempt never turns into another one.
    setOption(curl, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
    setOption(curl, CURLOPT_POST, 1L);
    // The explicit size spares curl from measuring the body as a C string. curl does not copy the
    // body or the header list, so both must live until the transfer has ended.
    setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    setOption(curl, CURLOPT_POSTFIELDS, body.constData());
    setOption(curl, CURLOPT_HTTPHEADER, headers.get());
    // A zero or negative setting becomes 0, which to curl means no limit for the whole transfer
    // and its own default for connecting. The whole-transfer limit includes the time spent
    // connecting.
    const long timeout = options.timeoutMs > 0 ? static_cast<long>(options.timeoutMs) : 0L;
    setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    setOption(curl, CURLOPT_TIMEOUT_MS, timeout);
    // This refuses a reply whose declared length is over the cap; collectBody catches one that
    // declares none.
    setOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxReplyBytes));
    setOption(curl, CURLOPT_WRITEFUNCTION, &collectBody);
    setOption(curl, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
    if (secure) {
        setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty()) {
            setOption(curl, CURLOPT_CAINFO, caFile.constData());
        }
    } else {
        // Makes a status of 400 or above raise here. Over https the body of such a reply is
        // returned as text, so sendVendorRequest takes the attempt as answered and does not go on
        // to http.
        setOption(curl, CURLOPT_FAILONERROR, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        // The flag tells the cap apart from other write failures, since curl reports a refused
        // chunk only as a general write error.
        if (reply.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            throw RequestError("The reply of " + url.toStdString() + " is larger than " +
                               std::to_string(MaxReplyBytes) + " bytes");
        }
        throw RequestError(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    }

    // The pointer belongs to the handle and stays null when the reply has no Content-Type.
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) != CURLE_OK) {
        contentType = nullptr;
    }
    return decodeBody(reply.body, declaredCharset(contentType));
}

VendorAnswer sendVendorRequest(const QString& serviceHost, const QString& path,
                               const FieldList& fields, const RequestOptions& options) {
    VendorAnswer answer;
    const auto address = [&](const char* scheme, int port) {
        QString text = QLatin1String(scheme) + serviceHost;
        if (port > 0) {
            text += QLatin1Char(':') + QString::number(port);
        }
        return text + QLatin1Char('/') + path;
    };
    try {
        answer.text = postRequest(address("https://", options.securePort), fields, options);
        return answer;
    } catch (const std::exception& error) {
        answer.secureError = QString::fromUtf8(error.what());
    }
    // When this attempt succeeds, secureError stays set and plainError empty; checkNow recognises
    // a plain answer by that pair.
    try {
        answer.text = postRequest(address("http://", options.plainPort), fields, options);
    } catch (const std::exception& error) {
        answer.plainError = QString::fromUtf8(error.what());
    }
    return answer;
}

} // namespace plexmont
