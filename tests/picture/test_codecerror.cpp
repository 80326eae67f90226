// The words of a reader's or writer's failure: one phrase per reason, the system's error where
// there is one, and the file named as the caller knows it.
#include "picture/codecs/codecerror.h"

#include <QSet>
#include <cerrno>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// The reasons are walked as the numbers from 0 up to LibraryFailed. This works only while
// LibraryFailed is the last enumerator and the values before it have no gaps; a reason added after
// it would not be covered.
TEST(CodecError, EveryReasonHasAPhraseOfItsOwn) {
    QSet<QString> phrases;
    const int reasons = static_cast<int>(CodecFailure::LibraryFailed) + 1;
    for (int i = 0; i < reasons; ++i) {
        const QString phrase = codecFailureText(static_cast<CodecFailure>(i));
        EXPECT_FALSE(phrase.isEmpty()) << "reason " << i;
        phrases.insert(phrase);
    }
    // The set drops duplicates, so its size equals the number of reasons only if no two of them
    // share a phrase.
    EXPECT_EQ(phrases.size(), reasons);
    EXPECT_EQ(codecFailureText(CodecFailure::Empty).toStdString(), "the picture is empty");
}

// Each row builds one error and compares its whole sentence. The words after the colon come from
// the system error where it is not 0, else from the detail, else from the phrase for the reason;
// no row sets both of the first two.
TEST(CodecError, SentencesSayTheReasonWithTheSystemsErrorAndTheFileAsShown) {
    const struct {
        const char* name;
        Codec codec;
        CodecFailure reason;
        // An errno value, or 0 for none. The PNG and WebP rows expect the system's own text, while
        // the BMP rows expect the program's words: ENOSPC gives "the disk is full" and ENOENT "it
        // does not exist".
        int systemError;
        std::string detail;
        // The name the user knows. When it is empty, as for bytes in memory, the sentence speaks
        // of "The data" and not of a file.
        QString shown;
        QString sentence;
    } cases[] = {
        {"errno in the system's words",
         Codec::Png,
         CodecFailure::CannotWrite,
         ENOSPC,
         {},
         "out.png",
         "Cannot write \"out.png\": No space left on device."},
        {"create",
         Codec::Webp,
         CodecFailure::CannotCreate,
         ENOENT,
         {},
         "x/out.webp",
         "Cannot create \"x/out.webp\": No such file or directory."},
        {"BMP's errno in the program's file words",
         Codec::Bmp,
         CodecFailure::CannotWrite,
         ENOSPC,
         {},
         "out.bmp",
         "Cannot write \"out.bmp\": the disk is full."},
        {"reading",
         Codec::BmpReader,
         CodecFailure::CannotRead,
         ENOENT,
         {},
         "a.bmp",
         "Cannot read \"a.bmp\": it does not exist."},
        {"no errno: the phrase",
         Codec::Tiff,
         CodecFailure::CannotWrite,
         0,
         {},
         "out.tif",
         "Cannot write \"out.tif\": the file cannot be written."},
        {"the phrase without words of the codec's",
         Codec::Gif,
         CodecFailure::Empty,
         0,
         {},
         "out.gif",
         "Cannot save \"out.gif\": the picture is empty."},
        {"the codec's words", Codec::Gif, CodecFailure::OutOfMemory, 0,
         "not enough memory to reduce the colours", "out.gif",
         "Cannot save \"out.gif\": not enough memory to reduce the colours."},
        {"a library's own stop is kept", Codec::Jpeg, CodecFailure::LibraryFailed, 0,
         "Output file write error --- out of disk space?", "out.jpg",
         "Cannot save \"out.jpg\": Output file write error --- out of disk space?"},
        {"a reader's memory", Codec::BmpReader, CodecFailure::OutOfMemory, 0,
         "Not enough memory for a picture of 9 x 9 pixels (1 MB).", "a.bmp",
         "Cannot read \"a.bmp\": Not enough memory for a picture of 9 x 9 pixels (1 MB)."},
        {"damaged", Codec::BmpReader, CodecFailure::Damaged, 0, "the file is empty", "a.bmp",
         "The file \"a.bmp\" is not a BMP picture it can read: the file is empty."},
        {"damaged bytes without a name", Codec::BmpReader, CodecFailure::Damaged, 0,
         "the file is empty", "", "The data is not a BMP picture it can read: the file is empty."},
        {"a side from the format table", Codec::Jpeg, CodecFailure::SideTooLong, 0,
         "Maximum supported image dimension is 65500 pixels", "out.jpg",
         "JPEG files cannot exceed 65,500 pixels in width or height."},
        {"a name's hidden characters shown",
         Codec::Png,
         CodecFailure::CannotWrite,
         EFBIG,
         {},
         QStringLiteral("a\u202egnp.png"),
         "Cannot write \"a\\u202egnp.png\": File too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path given to the error differs from the shown name in every row, so a sentence that
        // took the wrong one of the two would not match.
        const CodecError error(c.codec, c.reason, "/proc/self/fd/7", c.systemError, c.detail);
        EXPECT_EQ(error.sentence(c.shown).toStdString(), c.sentence.toStdString());
        // what() names the file the codec was given.
        if (c.reason != CodecFailure::SideTooLong) {
            // SideTooLong is left out because its sentence states the limit of the format and
            // names no file.
            EXPECT_NE(std::string(error.what()).find("\"/proc/self/fd/7\""), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
} // namespace plexmont
