#include "picture/codecs/codecerror.h"

#include "picture/pictureformats.h"
#include "platform/filemessages.h"

#include <array>
#include <optional>

namespace plexmont {

namespace {

// How a sentence about a failure starts, before the words of its reason.
enum class Opening {
    Create,      // Cannot create "a.png"
    Read,        // Cannot read "a.bmp"
    Write,       // Cannot write "a.png"
    Save,        // Cannot save "a.png", or Cannot read "a.bmp" from a reader
    NotAPicture, // The file "a.bmp" is not a BMP picture it can read
    SideLimit,   // the format's own sentence: GIF files cannot exceed 65,535 pixels ...
};

struct ReasonRow {
    CodecFailure reason;
    const char* text;
    Opening opening;
    bool system; // an errno says what went wrong
};

// One row per reason, in the enum's order.
constexpr std::array<ReasonRow, 9> Reasons{{
    {CodecFailure::CannotCreate, "the file cannot be created", Opening::Create, true},
    {CodecFailure::CannotRead, "the file cannot be read", Opening::Read, true},
    {CodecFailure::CannotWrite, "the file cannot be written", Opening::Write, true},
    {CodecFailure::Empty, "the picture is empty", Opening::Save, false},
    {CodecFailure::SideTooLong, "a side is longer than the format holds", Opening::SideLimit,
     false},
    {CodecFailure::TooLarge, "the picture is larger than the format holds", Opening::Save, false},
    {CodecFailure::OutOfMemory, "not enough memory", Opening::Save, false},
    {CodecFailure::Damaged, "the file is damaged", Opening::NotAPicture, false},
    {CodecFailure::LibraryFailed, "the format's library failed", Opening::Save, false},
}};

constexpr bool reasonsInEnumOrder() {
    for (std::size_t i = 0; i < Reasons.size(); ++i) {
        if (static_cast<std::size_t>(Reasons[i].reason) != i) {
            return false;
        }
    }
    return true;
}
static_assert(reasonsInEnumOrder() &&
                  Reasons.size() == static_cast<std::size_t>(CodecFailure::LibraryFailed) + 1,
              "every reason has its row, in order");

struct CodecRow {
    Codec codec;
    std::optional<PictureWriter> format;
    bool reads;
    // The system's errors in the program's words for files ("its folder does not exist"), as
    // the BMP reader and writer have always said them, rather than the system's own.
    bool fileWords;
};

constexpr std::array<CodecRow, 8> Codecs{{
    {Codec::Bmp, PictureWriter::Bmp, false, true},
    {Codec::BmpReader, PictureWriter::Bmp, true, true},
    {Codec::Gif, PictureWriter::Gif, false, false},
    {Codec::Jpeg, PictureWriter::Jpeg, false, false},
    {Codec::Png, PictureWriter::Png, false, false},
    {Codec::Tiff, PictureWriter::Tiff, false, false},
    {Codec::Webp, PictureWriter::Webp, false, false},
    {Codec::Other, std::nullopt, false, false},
}};

constexpr bool codecsInEnumOrder() {
    for (std::size_t i = 0; i < Codecs.size(); ++i) {
        if (static_cast<std::size_t>(Codecs[i].codec) != i) {
            return false;
        }
    }
    return true;
}
static_assert(codecsInEnumOrder() && Codecs.size() == static_cast<std::size_t>(Codec::Other) + 1,
              "every codec has its row, in order");

const CodecRow& rowOf(Codec codec) {
    return Codecs.at(static_cast<std::size_t>(codec));
}

QString formatName(PictureWriter writer) {
    const std::string_view name = writtenFormat(writer).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The words are a sentence's last; those that end with their own stop (a library's question, a
// bitmap's sentence) keep it.
QString ended(const QString& sentence) {
    return sentence.endsWith(QLatin1Char('.')) || sentence.endsWith(QLatin1Char('?')) ||
                   sentence.endsWith(QLatin1Char('!'))
               ? sentence
               : sentence + QLatin1Char('.');
}

// Filled by position in the constructor and in sentence(), so the order of the fields matters. The
// file name stays outside because sentence() may put another in its place.
struct Failure {
    Codec codec;
    CodecFailure reason;
    int systemError;
    QString detail;
};

QString compose(const Failure& failure, const QString& file) {
    const ReasonRow& reason = Reasons.at(static_cast<std::size_t>(failure.reason));
    const CodecRow& codec = rowOf(failure.codec);
    QString words = failure.detail.isEmpty() ? QString::fromLatin1(reason.text) : failure.detail;
    if (reason.system && failure.systemError != 0) {
        words = codec.fileWords ? failureReason(failure.systemError,
                                                codec.reads ? FileUse::Reading : FileUse::Writing)
                                : systemText(failure.systemError);
    }
    const QString named = file.isEmpty() ? QStringLiteral("the data") : quoted(file);
    QString opening;
    switch (reason.opening) {
    case Opening::SideLimit:
        if (codec.format && largestSide(*codec.format) > 0) {
            return sideLimitSentence(*codec.format);
        }
        [[fallthrough]];
    case Opening::Save:
        opening =
            (codec.reads ? QStringLiteral("Cannot read ") : QStringLiteral("Cannot save ")) + named;
        break;
    case Opening::Create:
        opening = QStringLiteral("Cannot create ") + named;
        break;
    case Opening::Read:
        opening = QStringLiteral("Cannot read ") + named;
        break;
    case Opening::Write:
        opening = QStringLiteral("Cannot write ") + named;
        break;
    case Opening::NotAPicture:
        opening = (file.isEmpty() ? QStringLiteral("The data")
                                  : QStringLiteral("The file ") + quoted(file)) +
                  QStringLiteral(" is not ") +
                  (codec.format ? QStringLiteral("a ") + formatName(*codec.format) +
                                      QStringLiteral(" picture")
                                : QStringLiteral("a picture")) +
                  QStringLiteral(" it can read");
        break;
    }
    return ended(opening + QStringLiteral(": ") + words);
}

} // namespace

QString codecFailureText(CodecFailure reason) {
    return QString::fromLatin1(Reasons.at(static_cast<std::size_t>(reason)).text);
}

// The base is built before the members, so compose() is given the parameters and not the fields.
CodecError::CodecError(Codec codec, CodecFailure reason, const QString& file, int systemError,
                       const std::string& detail)
    : std::runtime_error(compose({codec, reason, systemError, QString::fromStdString(detail)}, file)
                             .toStdString()),
      codec_(codec), reason_(reason), systemError_(systemError), detail_(detail) {}

QString CodecError::sentence(const QString& shownName) const {
    return compose({codec_, reason_, systemError_, QString::fromStdString(detail_)}, shownName);
}

} // namespace plexmont
