#include "compose/job/outputsaver.h"

#include "picture/codecs/bmpwriter.h"
#include "picture/codecs/gifwriter.h"
#include "picture/codecs/jpegwriter.h"
#include "picture/codecs/pngwriter.h"
#include "picture/codecs/tiffwriter.h"
#include "picture/codecs/webpwriter.h"
#include "picture/pictureformats.h"
#include "platform/filemessages.h"
#include "platform/replacingfile.h"
#include "platform/windowservices.h"

#include <algorithm>
#include <new>

namespace plexmont {

namespace {

// The longest side a WebP file can hold.
constexpr std::int64_t LargestWebpSide = 16383;

QString notEnoughMemoryToSave(const QString& path) {
    return QStringLiteral("There is not enough memory to save ") + quoted(path) +
           QStringLiteral(".");
}

// GIF, TIFF and BMP: the writer's failure ends the job, told with the output's name.
template <typename Write> void writeReplacing(const QString& path, Write write) {
    try {
        ReplacingFile file(path);
        try {
            write(file.temporaryPath());
        } catch (const CodecError& error) {
            throw SaveFailed(error.sentence(path).toStdString());
        }
        file.commit();
    } catch (const ReplaceError& error) {
        throw SaveFailed(error.what());
    } catch (const std::bad_alloc&) {
        throw SaveFailed(notEnoughMemoryToSave(path).toStdString());
    }
}

} // namespace

OutputSaver::OutputSaver(WindowServices& window, int workers)
    : window_(window), workers_(std::max(1, workers)) {}

bool OutputSaver::saveCombinedBitmap(Bitmap bitmap, const QString& path, std::uint32_t backColor) {
    switch (outputWriterFor(path)) {
    case PictureWriter::Jpeg:
        return saveJpeg(bitmap, path);
    case PictureWriter::Png:
        return savePng(bitmap, path);
    case PictureWriter::Webp:
        return saveWebp(bitmap, path, backColor);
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
    } catch (const std::bad_alloc&) {
        showError(QStringLiteral("There is not enough memory to save the joined picture."));
        return false;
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
            writeJpegFile(bitmap, file.temporaryPath(), workers_);
        } catch (const CodecError& error) {
            showError(error.reason() == CodecFailure::SideTooLong
                          ? QStringLiteral("JPEG files cannot exceed 65,535 pixels in width or "
                                           "height.")
                          : error.sentence(path));
            return false;
        }
        file.commit();
        return true;
    });
}

// PNG and WebP: the writer's failure, with the output named as the user knows it, is shown.
template <typename Write> bool OutputSaver::savingShown(const QString& path, Write write) {
    return showingFailures([&] {
        ReplacingFile file(path);
        try {
            write(file.temporaryPath());
        } catch (const CodecError& error) {
            showError(error.sentence(path));
            return false;
        }
        file.commit();
        return true;
    });
}

bool OutputSaver::savePng(const Bitmap& bitmap, const QString& path) {
    showSaving();
    // Large pictures take seconds to compress: the bar follows the rows and the window answers
    // (a Cancel among its events ends the save at the next band).
    const auto progress = [this](std::int64_t rowsDone, std::int64_t rows) {
        window_.setProgressValue(rowsDone, rows);
        window_.processEvents();
    };
    return savingShown(path, [&](const QString& file) {
        writePngFile(bitmap, file, workers_, PngCompression{}, progress);
    });
}

bool OutputSaver::saveWebp(const Bitmap& bitmap, const QString& path, std::uint32_t backColor) {
    showSaving();
    // libwebp's own refusal names neither the limit nor the format.
    if (bitmap.width() > LargestWebpSide || bitmap.height() > LargestWebpSide) {
        showError(QStringLiteral("WebP files cannot exceed 16,383 pixels in width or height."));
        return false;
    }
    // On a colour background every pixel is opaque and the file has no alpha, as before.
    return savingShown(path,
                       [&](const QString& file) { writeWebpFile(bitmap, file, backColor == 0); });
}

} // namespace plexmont
