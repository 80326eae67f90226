#pragma once

#include "compose/converter/converterbridge.h"
#include "compose/layout/sizefold.h"
#include "picture/bitmap.h"
#include "picture/pictureformats.h"

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace plexmont {

struct ConverterLocation;
class ConverterLog;
struct PictureRecord;
class WindowServices;

struct LoadedPicture {
    Bitmap bitmap; // empty when the picture could not be read
    // Why the picture was left out: the converter's message, or the program's own (a picture
    // refused before decoding, one that did not fit in memory).
    ConversionReport conversion;
    bool decodedInProgram = false; // the converter was not needed
    // For a damaged picture that was joined all the same: what the user is told of it.
    QString damage;
};

// A picture left out of the join, with the message that names it: the job shows the message at
// the picture's turn and goes on with the others.
class PictureLeftOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One picture loaded alone, as the loader loads it, without showing anything, from its record:
// the program decodes the picture itself where it can; otherwise the converter writes it to
// temporary, which is read and deleted.
// A temporary BMP that cannot be read raises JobError, one too large for the memory
// PictureLeftOut.
LoadedPicture loadPicture(const ConverterLocation& converter, const PictureRecord& record,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log);
// The same for the file at path, looked at now.
LoadedPicture loadPicture(const ConverterLocation& converter, const QString& filename,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log);

// The program's own decoding of a picture file into loaded; false when the converter is to read
// it. A picture that does not fit in the memory is left out with a message naming it.
bool decodeIntoLoaded(const QString& filename, std::uint32_t backColor, LoadedPicture& loaded);
// Whether the program's own decoding may take the picture of record: not for a format that only
// the converter reads, whose file need not be read whole to learn that.
bool programMayDecode(const PictureRecord& record);

// Shows what the user is to hear of a picture at its turn: why it was left out, or that it is
// damaged. True for a damaged picture.
bool showLoadMessages(const LoadedPicture& loaded, WindowServices& window);

// Reads a converted picture from its temporary BMP and removes the file, also when reading fails
// (JobError naming the picture, never the temporary file; PictureLeftOut when the picture does
// not fit in the memory). A missing or empty file is a picture the converter could not read:
// empty bitmap.
Bitmap readConvertedPicture(const QString& filename, const QString& temporary);

// Brings the picture of filename to size for a join of pictures of a common size, in place.
// Raises PictureLeftOut naming the picture, which is then as it was, when the resampler cannot
// take it or the memory cannot hold the result; JobStopped once a stop is asked for.
void scaleForJoin(const QString& filename, Bitmap& picture, PictureSize size);

} // namespace plexmont
