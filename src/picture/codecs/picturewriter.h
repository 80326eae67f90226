#pragma once

#include "picture/pictureformats.h"
#include "picture/rowsource.h"

#include <QString>
#include <optional>

namespace plexmont {

// What a save asks of a writer beside the rows and the file.
struct WriteSettings {
    // Threads that paint and encode bands, where the writer takes bands.
    int workers = 1;
    // The format's "quality" option (JPEG, WebP); nothing: the format table's default.
    std::optional<int> quality;
    // Told after each band, on the calling thread.
    RowProgress progress;
    // JPEG's "chroma" option; nothing: the format table's default.
    std::optional<ChromaSampling> chroma;
    // WebP's "lossless" option: the pixels kept exactly, the quality then the effort spent on
    // making the file small.
    bool lossless = false;
};

// The one door to the program's writers: writes rows to path in the format of writer, as the
// format table says that writer takes them (by bands from the top or in any order, or whole). The
// rows come in the pixel format the table asks the join for; what is not written of them (alpha)
// is left out here by no writer. Throws CodecError naming path, and what paintRows throws as it
// is. What a failure leaves at path is the writer's (see each): the caller writes to a file of
// its own.
void writePictureFile(PictureWriter writer, const RowSource& rows, const QString& path,
                      const WriteSettings& settings);

} // namespace plexmont
