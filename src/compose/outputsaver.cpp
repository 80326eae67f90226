#include "compose/outputsaver.h"

#include "compose/bmpwriter.h"
#include "compose/converterbridge.h"
#include "compose/gifwriter.h"
#include "compose/jpegwriter.h"
#include "compose/pictureformats.h"
#include "compose/tiffwriter.h"
#include "platform/replacingfile.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QFile>

namespace plexmont {

namespace {

// The longest side a WebP file can hold.
constexpr std::int64_t LargestWebpSide = 16383;

bool isWebp(const QString& path) {
    return pictureFormatOf(path) == pictureFormatForExtension(u".webp");
}

// Removes a file when the scope ends, on every path out.
class RemoveOnExit {
public:
    explicit RemoveOnExit(QString path) : path_(std::move(path)) {}
    ~RemoveOnExit() { QFile::remove(path_); }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    QString path_;
};

// A writer's message names the file it wrote, which the user never sees under that name.
QString namedAsOutput(const char* message, const ReplacingFile& file, const QString& path) {
    return QString::fromLocal8Bit(message).replace(file.temporaryPath(), path);
}

// GIF, TIFF and BMP: the writer's error ends the job, with the output named as the user knows it.
template <typename Write> void writeReplacing(const QString& path, Write write) {
    ReplacingFile file(path);
    try {
        write(file.temporaryPath());
    } catch (const JobStopped&) {
        throw;
    } catch (const std::exception& error) {
        throw EncoderError(namedAsOutput(error.what(), file, path).toStdString());
    }
    file.commit();
}

} // namespace

OutputSaver::OutputSaver(ConverterBridge& bridge, WindowServices& window, QString dataFolder)
    : bridge_(bridge), window_(window), dataFolder_(std::move(dataFolder)) {}

bool OutputSaver::saveCombinedBitmap(Bitmap bitmap, const QString& path, std::uint32_t backColor) {
    switch (outputWriterFor(path)) {
    case PictureWriter::Jpeg:
        return saveJpeg(bitmap, path);
    case PictureWriter::Converter:
        return saveThroughConverter(std::move(bitmap), path, backColor);
    case PictureWriter::Gif:
        showSaving();
        writeReplacing(path, [&](const QString& file) { writeGifFile(bitmap, file); });
        break;
    case PictureWriter::Tiff:
        showSaving();
        writeReplacing(path, [&](const QString& file) { writeTiffFile(bitmap, file); });
        break;
    case PictureWriter::Bmp:
        showSaving();
        if (backColor != 0) {
            bitmap.setPixelFormat(PixelFormat::Bgr24);
        }
        writeReplacing(path, [&](const QString& file) { writeBmpFile(bitmap, file); });
        break;
    }
    return true;
}

void OutputSaver::showSaving() {
    window_.setProgressText(QStringLiteral("Saving, please wait..."));
    window_.processEvents();
}

void OutputSaver::showError(const QString& text) {
    window_.prompts().showMessage(text, QStringLiteral("ERROR"), MessageIcon::Error);
}

// JPEG, PNG and WebP: a save that fails is shown, and the job goes on to its report.
template <typename Save> bool OutputSaver::showingFailures(Save save) {
    try {
        return save();
    } catch (const JobStopped&) {
        throw;
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

bool OutputSaver::saveJpeg(const Bitmap& bitmap, const QString& path) {
    return showingFailures([&] {
        showSaving();
        ReplacingFile file(path);
        try {
            writeJpegFile(bitmap, file.temporaryPath());
        } catch (const JpegError& error) {
            showError(error.imageTooBig()
                          ? QStringLiteral("JPEG files cannot exceed 65,535 pixels in width or "
                                           "height.")
                          : namedAsOutput(error.what(), file, path));
            return false;
        }
        file.commit();
        return true;
    });
}

bool OutputSaver::saveThroughConverter(Bitmap bitmap, const QString& path,
                                       std::uint32_t backColor) {
    // The converter's own words for this ("width or height exceeds limit") name neither the limit
    // nor the format, and it would first get a whole BMP of the picture.
    if (isWebp(path) && (bitmap.width() > LargestWebpSide || bitmap.height() > LargestWebpSide)) {
        showSaving();
        showError(QStringLiteral("WebP files cannot exceed 16,383 pixels in width or height."));
        return false;
    }
    const QString temporary = temporaryFile();
    RemoveOnExit cleanup(temporary);
    writeBmpFile(bitmap, temporary);
    bitmap = Bitmap();
    showSaving();
    return showingFailures([&] {
        ReplacingFile file(path);
        const ConversionNames names{path, {{file.temporaryPath(), path}}, {}};
        if (!bridge_.convertAndReport(temporary, file.temporaryPath(), backColor, names)) {
            return false;
        }
        file.commit();
        return true;
    });
}

} // namespace plexmont
