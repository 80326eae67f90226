#pragma once

#include "compose/bitmap.h"
#include "compose/temporaryfiles.h"

#include <QString>
#include <cstdint>

namespace plexmont {

class ConverterBridge;
class WindowServices;

// Writes the finished picture in the format its lower-case extension names: JPEG, GIF and TIFF
// by the program's own encoders, PNG and WebP through the converter from a temporary BMP, BMP and
// anything else by the BMP writer. Every format is written to a new file beside the output and
// put in place only when complete, so a save that fails leaves an existing file as it was.
// JPEG, PNG and WebP failures are shown here; GIF, TIFF and BMP failures are raised.
class OutputSaver {
public:
    // dataFolder ends with a path separator.
    OutputSaver(ConverterBridge& bridge, WindowServices& window, QString dataFolder);

    // Takes the bitmap over so that the PNG and WebP paths can free it as soon as the temporary
    // BMP is written, before the converter needs its own memory for the same picture. True when
    // the new file is in place.
    bool saveCombinedBitmap(Bitmap bitmap, const QString& path, std::uint32_t backColor);

    QString temporaryFile() const { return temporaryfiles::convertedPicture(dataFolder_); }

private:
    void showSaving();
    void showError(const QString& text);
    template <typename Save> bool showingFailures(Save save);
    bool saveJpeg(const Bitmap& bitmap, const QString& path);
    bool saveThroughConverter(Bitmap bitmap, const QString& path, std::uint32_t backColor);

    ConverterBridge& bridge_;
    WindowServices& window_;
    QString dataFolder_;
};

} // namespace plexmont
