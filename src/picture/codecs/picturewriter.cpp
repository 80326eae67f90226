/*
 * Sends a save to the one encoder its format calls for, handing over just the settings that
 * encoder takes.
 */
#include "picture/codecs/picturewriter.h"

#include "picture/codecs/bmpwriter.h"
#include "picture/codecs/gifwriter.h"
#include "picture/codecs/jpegwriter.h"
#include "picture/codecs/pngwriter.h"
#include "picture/codecs/tiffwriter.h"
#include "picture/codecs/webpwriter.h"

namespace plexmont {

void writePictureFile(PictureWriter writer, const RowSource& rows, const QString& path,
                      const WriteSettings& settings) {
    // Called in the JPEG and WebP branches alone, so the table is not asked for a quality on
    // behalf of the other formats.
    const auto quality = [&] {
        return settings.quality.value_or(defaultOption(writer, "quality"));
    };
    switch (writer) {
    case PictureWriter::Jpeg:
        // The table holds the default chroma as a plain number, so its values must match those of
        // ChromaSampling.
        writeJpegFile(rows, path,
                      JpegEncoding{quality(), settings.chroma.value_or(static_cast<ChromaSampling>(
                                                  defaultOption(writer, "chroma")))},
                      settings.workers, settings.progress);
        return;
    case PictureWriter::Png:
        writePngFile(rows, path, settings.workers, PngCompression{}, settings.progress);
        return;
    case PictureWriter::Tiff:
        writeTiffFile(rows, path, settings.workers, settings.progress);
        return;
    case PictureWriter::Bmp:
        writeBmpFile(rows, path, settings.workers, settings.progress);
        return;
    case PictureWriter::Gif:
        // Neither GIF nor WebP is given workers or progress, so settings.progress hears nothing
        // from these two saves.
        writeGifFile(rows, path);
        return;
    case PictureWriter::Webp:
        writeWebpFile(rows, path, quality(), settings.lossless);
        return;
    }
}

} // namespace plexmont
