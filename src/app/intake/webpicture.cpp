/*
 * Downloads a picture from a web address on a worker thread while the calling thread polls it,
 * then judges the finished file before giving it its final name. The two threads share three
 * atomics: two carry the progress out to the caller's callback, one carries a cancel back in. Once
 * the transfer has ended, the file is checked for a missing end, then for a known format, then for
 * its declared size. A failed check discards the reserved file and throws PasteError; a file that
 * passes is renamed onto a second reserved name.
 */
#include "app/intake/webpicture.h"

#include "picture/formatrecognition.h"
#include "picture/pictureend.h"
#include "picture/pictureformats.h"
#include "picture/pictureheader.h"
#include "platform/filemessages.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <thread>

namespace plexmont {

namespace {

constexpr char CutShortReason[] =
    "what it sent is cut short: the picture's data ends before its end";

// The extension of the picture the file holds, its row's first, or nothing when it is no picture
// the program reads.
std::optional<QString> contentExtension(const QString& path) {
    QFile file(path);
    // The header is read by path, so this handle still stands at the start and the read below gets
    // the file's first bytes.
    if (!file.open(QIODevice::ReadOnly) || !readPictureHeader(path)) {
        return std::nullopt;
    }
    const QByteArray head = file.read(RecognitionBytes);
    const PictureFormat* format =
        recognisedPictureFormat({reinterpret_cast<const std::uint8_t*>(head.constData()),
                                 static_cast<std::size_t>(head.size())});
    if (!format || format->extensions.empty()) {
        return std::nullopt;
    }
    // Drops the leading dot (".jpg" becomes "jpg"), since the caller joins name and extension with
    // its own.
    const std::string_view extension = format->extensions.front().substr(1);
    return QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
}

// Empty means no objection. A file without a readable header gives that too, but fetchWebPicture
// has already turned such a file away through contentExtension.
QString sizeRefusal(const QString& path, std::int64_t largestPicture) {
    const std::optional<PictureHeader> header = readPictureHeader(path);
    if (!header) {
        return {};
    }
    const std::optional<SizeRefusal> refusal = refuseDeclaredSize(*header, largestPicture);
    if (!refusal) {
        return {};
    }
    return *refusal == SizeRefusal::NotInFile
               ? QStringLiteral("it declares more pixels than its bytes can hold")
               : QStringLiteral("it is larger than the largest picture allowed (%1 megapixels)")
                     .arg(largestPicture / 1'000'000);
}

} // namespace

std::optional<QString> fetchWebPicture(const QUrl& address, PastedPictures& pasted,
                                       const DownloadLimits& limits, std::int64_t largestPicture,
                                       const std::function<bool(qint64, qint64)>& waiting) {
    const QString path = pasted.reserveFile(QFileInfo(address.fileName()).completeBaseName());
    // The worker uses these locals by reference, so no path may leave the function before the
    // transfer has ended.
    std::atomic<qint64> received = 0;
    std::atomic<qint64> total = -1;
    std::atomic<bool> cancelled = false;
    auto transfer = std::async(std::launch::async, [&] {
        downloadToFile(address.toString(QUrl::FullyEncoded), path, limits,
                       [&](qint64 done, qint64 expected) {
                           received = done;
                           total = expected;
                           return !cancelled.load();
                       });
    });
    try {
        while (transfer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            // After a cancel the callback is not asked again, but the loop runs on until the
            // worker has stopped.
            if (!cancelled && !waiting(received.load(), total.load())) {
                cancelled = true;
            }
        }
    } catch (...) {
        // The transfer ends at its next progress call, before its future lets this go on.
        cancelled = true;
        transfer.wait();
        pasted.discard(path);
        throw;
    }
    try {
        transfer.get();
    } catch (const DownloadCancelled&) {
        // Caught ahead of the general handler, so that a cancel gives an empty result and not an
        // error.
        pasted.discard(path);
        return std::nullopt;
    } catch (const std::exception& error) {
        pasted.discard(path);
        throw PasteError(error.what());
    }
    // A cancel that comes after the last progress call cannot stop the transfer, which then ends
    // normally; it still counts here.
    if (cancelled) {
        pasted.discard(path);
        return std::nullopt;
    }
    // A server whose declared length is shorter than the picture ends the transfer as complete.
    if (pictureEndsEarly(path)) {
        pasted.discard(path);
        throw PasteError(CutShortReason);
    }
    const std::optional<QString> extension = contentExtension(path);
    if (!extension) {
        pasted.discard(path);
        throw PasteError("what it sent is no picture");
    }
    if (const QString refusal = sizeRefusal(path, largestPicture); !refusal.isEmpty()) {
        pasted.discard(path);
        throw PasteError(refusal.toStdString());
    }
    // The file takes the extension of what it holds; its reserved name without one goes.
    const QString named = pasted.reserveFile(QFileInfo(path).fileName() + '.' + *extension);
    // The rename replaces the empty file that the reservation made under the new name.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(named).constData()) != 0) {
        pasted.discard(named);
        pasted.discard(path);
        throw PasteError(
            ("the picture cannot be kept in " + quoted(pasted.folder())).toStdString());
    }
    // Nothing lies under the old name any more; this only ends the run's claim to it, while the
    // picture stays the run's under its new name.
    pasted.discard(path);
    return named;
}

} // namespace plexmont
