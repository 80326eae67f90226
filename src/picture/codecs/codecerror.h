#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace plexmont {

// The reader or writer a failure comes from: the writers by their format, and the one reader that
// raises CodecError, BMP's.
enum class Codec { Bmp, BmpReader, Gif, Jpeg, Png, Tiff, Webp, Other };

// Why a picture could not be read or written.
enum class CodecFailure {
    CannotCreate,  // the file could not be made (errno)
    CannotRead,    // the system could not deliver the file's bytes (errno)
    CannotWrite,   // a write or the close failed (errno; ENOSPC is a full disk)
    Empty,         // a picture without pixels
    SideTooLong,   // a side is longer than the format holds
    TooLarge,      // more pixels or bytes than the format holds
    OutOfMemory,   // not the memory for it
    Damaged,       // the file is not one the reader takes
    LibraryFailed, // the format's library refused, in its own words
};

// The reason in a few words, as strerror() gives an errno's: "the picture is empty". A sentence
// says it when neither an errno nor the codec's own words say more.
QString codecFailureText(CodecFailure reason);

// A failure of a reader or writer: the reason, the errno behind it, and for the reasons that are
// not the system's the words that say more ("not enough memory to reduce the colours"). The file
// is named only when the sentence is made, so that the caller can name it as the user knows it:
// sentence(path). what() is the sentence for the file the reader or writer was given.
class CodecError : public std::runtime_error {
public:
    CodecError(Codec codec, CodecFailure reason, const QString& file, int systemError = 0,
               const std::string& detail = {});

    Codec codec() const { return codec_; }
    CodecFailure reason() const { return reason_; }
    int systemError() const { return systemError_; }
    const std::string& detail() const { return detail_; }
    // The sentence for the user, with the file called shownName (empty: bytes without a name).
    QString sentence(const QString& shownName) const;

private:
    Codec codec_ = Codec::Other;
    CodecFailure reason_;
    int systemError_ = 0;
    std::string detail_;
};

} // namespace plexmont
