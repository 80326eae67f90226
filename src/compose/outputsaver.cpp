#include "outputsaver.h"

#include "bmpfile.h"
#include "converterbridge.h"
#include "extension.h"
#include "gifwriter.h"
#include "jpegwriter.h"
#include "tiffwriter.h"
#include "windowservices.h"

#include <QFile>

namespace plexmont {

namespace {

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

} // namespace

OutputSaver::OutputSaver(ConverterBridge& bridge, WindowServices& window, QString dataFolder)
    : bridge_(bridge), window_(window), dataFolder_(std::move(dataFolder)) {}

void OutputSaver::SaveCombinedBitmap(Bitmap bitmap, const QString& path, std::uint32_t backColor) {
    const QString extension = lowerCaseExtension(path);
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg")) {
        saveJpeg(bitmap, path);
    } else if (extension == QLatin1String(".webp") || extension == QLatin1String(".png")) {
        saveThroughConverter(std::move(bitmap), path, backColor);
    } else if (extension == QLatin1String(".gif")) {
        showSaving();
        writeGifFile(bitmap, path);
    } else if (extension == QLatin1String(".tif") || extension == QLatin1String(".tiff")) {
        showSaving();
        writeTiffFile(bitmap, path);
    } else {
        showSaving();
        if (backColor != 0) {
            bitmap.setPixelFormat(PixelFormat::Bgr24);
        }
        writeBmpFile(bitmap, path);
    }
}

void OutputSaver::showSaving() {
    window_.setProgressText(QStringLiteral("Saving, please wait..."));
    window_.processEvents();
}

void OutputSaver::saveJpeg(const Bitmap& bitmap, const QString& path) {
    try {
        showSaving();
        writeJpegFile(bitmap, path);
    } catch (const JpegError& error) {
        window_.showMessage(error.imageTooBig()
                                ? QStringLiteral("JPEG files cannot exceed 65,535 pixels in "
                                                 "width or height.")
                                : QString::fromStdString(error.what()),
                            QStringLiteral("ERROR"), MessageIcon::Error);
    } catch (const std::exception& error) {
        window_.showMessage(QString::fromStdString(error.what()), QStringLiteral("ERROR"),
                            MessageIcon::Error);
    }
}

void OutputSaver::saveThroughConverter(Bitmap bitmap, const QString& path,
                                       std::uint32_t backColor) {
    const QString temporary = temporaryFile();
    RemoveOnExit cleanup(temporary);
    writeBmpFile(bitmap, temporary);
    bitmap = Bitmap();
    showSaving();
    // The converter leaves an existing file alone when it fails, and an old picture must not pass
    // for the new one. The user already agreed to replace it.
    QFile::remove(path);
    bridge_.ImageMagickIleDonustur(temporary, path, backColor);
}

} // namespace plexmont
