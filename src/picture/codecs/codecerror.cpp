#include "picture/codecs/codecerror.h"

#include "picture/pictureformats.h"
#include "platform/filemessages.h"

#include <optional>

namespace plexmont {

namespace {

struct Failure {
    Codec codec;
    CodecFailure reason;
    int systemError;
    QString detail;
};

bool isSystemFailure(CodecFailure reason) {
    return reason == CodecFailure::CannotCreate || reason == CodecFailure::CannotRead ||
           reason == CodecFailure::CannotWrite;
}

// The BMP reader is also given bytes in memory, which have no name.
QString bmpSentence(const Failure& failure, const QString& file) {
    const QString named = QStringLiteral("The file ") + quoted(file);
    switch (failure.reason) {
    case CodecFailure::CannotRead:
        return named + QStringLiteral(" cannot be read: ") +
               failureReason(failure.systemError, FileUse::Reading) + QStringLiteral(".");
    case CodecFailure::Damaged:
        return (file.isEmpty() ? QStringLiteral("The data") : named) +
               QStringLiteral(" is not a BMP picture it can read: ") + failure.detail +
               QStringLiteral(".");
    case CodecFailure::OutOfMemory:
    case CodecFailure::TooLarge:
        // The bitmap's own words end with their full stop.
        return (file.isEmpty() ? QStringLiteral("The BMP picture") : named) +
               QStringLiteral(" cannot be read: ") + failure.detail;
    default:
        return named + QStringLiteral(" cannot be written: ") +
               (isSystemFailure(failure.reason)
                    ? failureReason(failure.systemError, FileUse::Writing)
                    : failure.detail) +
               QStringLiteral(".");
    }
}

// The writers of the formats that limit their sides.
std::optional<PictureWriter> sideLimitedWriter(Codec codec) {
    switch (codec) {
    case Codec::Gif:
        return PictureWriter::Gif;
    case Codec::Jpeg:
        return PictureWriter::Jpeg;
    case Codec::Webp:
        return PictureWriter::Webp;
    default:
        return std::nullopt;
    }
}

QString compose(const Failure& failure, const QString& file) {
    if (failure.reason == CodecFailure::Described) {
        return failure.detail;
    }
    if (const std::optional<PictureWriter> writer = sideLimitedWriter(failure.codec);
        writer && failure.reason == CodecFailure::SideTooLong) {
        return sideLimitSentence(*writer);
    }
    if (failure.codec == Codec::Bmp) {
        return bmpSentence(failure, file);
    }
    const QString words =
        isSystemFailure(failure.reason) ? systemText(failure.systemError) : failure.detail;
    const bool creating = failure.reason == CodecFailure::CannotCreate;
    const QString named = quoted(file) + QStringLiteral(": ") + words + QStringLiteral(".");
    switch (failure.codec) {
    case Codec::Gif:
    case Codec::Tiff:
        return (creating ? QStringLiteral("Cannot create ") : QStringLiteral("Cannot save ")) +
               named;
    case Codec::Png:
        if (failure.reason == CodecFailure::CannotCreate) {
            return QStringLiteral("Cannot create ") + named;
        }
        return (failure.reason == CodecFailure::CannotWrite ? QStringLiteral("Cannot write ")
                                                            : QStringLiteral("Cannot save ")) +
               named;
    case Codec::Jpeg:
        // libjpeg's own messages say nothing of the file.
        if (!isSystemFailure(failure.reason)) {
            return failure.detail;
        }
        return (creating ? QStringLiteral("Cannot create ") : QStringLiteral("Cannot write ")) +
               named;
    default:
        return QStringLiteral("Cannot write ") + named;
    }
}

} // namespace

CodecError::CodecError(Codec codec, CodecFailure reason, const QString& file, int systemError,
                       const std::string& detail)
    : std::runtime_error(compose({codec, reason, systemError, QString::fromStdString(detail)}, file)
                             .toStdString()),
      codec_(codec), reason_(reason), systemError_(systemError), detail_(detail) {}

CodecError::CodecError(const std::string& sentence)
    : std::runtime_error(sentence), detail_(sentence) {}

QString CodecError::sentence(const QString& shownName) const {
    return compose({codec_, reason_, systemError_, QString::fromStdString(detail_)}, shownName);
}

} // namespace plexmont
