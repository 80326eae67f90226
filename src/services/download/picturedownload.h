#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

namespace plexmont {

// A value of 0 or less sets no limit (for connectTimeoutMs: libcurl's own, 300 seconds).
struct DownloadLimits {
    qint64 maxBytes = 256LL * 1024 * 1024; // a larger answer, declared or streamed, fails
    int connectTimeoutMs = 15000;
    int stallTimeoutMs = 30000; // no byte for this long once the request is sent: fails
    int totalTimeoutMs = 300000;
    QString caFile; // an extra certificate authority for https (a PEM file); empty: none
};

struct DownloadResult {
    QString finalAddress;   // after the redirects
    QByteArray contentType; // as the server declared it, empty when it declared none
    qint64 bytes = 0;       // written to the file
};

// A fetch that failed. what() is a lower-case fragment in UTF-8 for after
// "\"<address>\" cannot be fetched: " ("the server answered 404 Not Found").
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The caller's progress function asked to stop. No std::exception, like JobStopped, so that no
// handler of failures takes it for one.
class DownloadCancelled {};

// Fetches address into the file at path, created or emptied, and returns what came.
// - Only http and https addresses are fetched; any other is refused before a connection is made
//   and before the file is created. Redirects are followed, at most 5, and only to http or https.
// - An error status (4xx, 5xx, or a 3xx that leads nowhere), a connection that fails or breaks,
//   a time-out of limits, an answer larger than limits.maxBytes, headers of more than 100 KB and a
//   file that cannot be written raise DownloadError.
// - progress(received, total or -1) runs on the calling thread as data comes and a few times a
//   second while none does; returning false ends the transfer with DownloadCancelled. An empty
//   function never cancels.
// - On any failure or cancel the file at path is removed.
// The environment's proxy variables apply. Safe to call on any thread; nothing is shared between
// calls but libcurl's global set-up.
DownloadResult downloadToFile(const QString& address, const QString& path,
                              const DownloadLimits& limits,
                              const std::function<bool(qint64, qint64)>& progress);

} // namespace plexmont
