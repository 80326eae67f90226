#include "compose/job/outputsaver.h"

#include "picture/codecs/bmpwriter.h"
#include "picture/codecs/gifwriter.h"
#include "picture/codecs/jpegwriter.h"
#include "picture/codecs/pngwriter.h"
#include "picture/codecs/tiffwriter.h"
#include "picture/codecs/webpwriter.h"
#include "picture/pictureformats.h"
#include "platform/filemessages.h"
#include "platform/jobhold.h"
#include "platform/replacingfile.h"
#include "platform/windowservices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plexmont {

namespace {

// The longest side a WebP file can hold.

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

// A picture's rows at 24 bits, its alpha dropped.
class RowsWithoutAlpha final : public RowSource {
public:
    explicit RowsWithoutAlpha(const RowSource& rows) : rows_(rows) {}

    std::int64_t width() const override { return rows_.width(); }
    std::int64_t height() const override { return rows_.height(); }
    PixelFormat format() const override { return PixelFormat::Bgr24; }
    void paintRows(std::int64_t top, Bitmap& band) const override {
        if (rows_.format() == PixelFormat::Bgr24) {
            rows_.paintRows(top, band);
            return;
        }
        Bitmap full(band.width(), band.height(), rows_.format());
        rows_.paintRows(top, full);
        full.setPixelFormat(PixelFormat::Bgr24);
        std::memcpy(band.data(), full.data(), static_cast<std::size_t>(band.byteSize()));
    }

private:
    const RowSource& rows_;
};

} // namespace

OutputSaver::OutputSaver(WindowServices& window, int workers)
    : window_(window), workers_(std::max(1, workers)) {}

bool OutputSaver::saveJoined(const RowSource& rows, PngColorType pngType, const QString& path,
                             std::uint32_t backColor) {
    switch (outputWriterFor(path)) {
    case PictureWriter::Jpeg:
        return saveJpeg(rows, path);
    case PictureWriter::Png:
        return savePng(rows, pngType, path);
    case PictureWriter::Webp:
        return saveWebp(rows, path, backColor);
    case PictureWriter::Gif:
        showSaving();
        writeReplacing(path, [&](const QString& file) { writeGifFile(rows, file); });
        break;
    case PictureWriter::Tiff:
        showSaving();
        writeReplacing(path,
                       [&](const QString& file) { writeTiffFile(rows, file, progressShown()); });
        break;
    case PictureWriter::Bmp: {
        showSaving();
        // On a colour background every pixel is opaque: the file has no alpha.
        const RowsWithoutAlpha opaque(rows);
        const RowSource& written = backColor != 0 ? opaque : rows;
        writeReplacing(path,
                       [&](const QString& file) { writeBmpFile(written, file, progressShown()); });
        break;
    }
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

bool OutputSaver::saveJpeg(const RowSource& rows, const QString& path) {
    return showingFailures([&] {
        showSaving();
        ReplacingFile file(path);
        try {
            writeJpegFile(rows, file.temporaryPath(), workers_, progressShown());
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

// Large pictures take seconds to write: the bar follows the rows and the window answers (a
// Cancel among its events ends the save at the next band).
RowProgress OutputSaver::progressShown() {
    return [this](std::int64_t rowsDone, std::int64_t rows) {
        window_.setProgressValue(rowsDone, rows);
        window_.processEvents();
        holdAt(JobStep::Writing, [this] { window_.processEvents(); });
    };
}

bool OutputSaver::savePng(const RowSource& rows, PngColorType type, const QString& path) {
    showSaving();
    return savingShown(path, [&](const QString& file) {
        writePngFile(rows, type, file, workers_, PngCompression{}, progressShown());
    });
}

bool OutputSaver::saveWebp(const RowSource& rows, const QString& path, std::uint32_t backColor) {
    showSaving();
    // libwebp's own refusal names neither the limit nor the format.
    const std::int64_t largest = largestSide(PictureWriter::Webp);
    if (rows.width() > largest || rows.height() > largest) {
        showError(QStringLiteral("WebP files cannot exceed 16,383 pixels in width or height."));
        return false;
    }
    // On a colour background every pixel is opaque and the file has no alpha, as before.
    return savingShown(
        path, [&](const QString& file) { writeWebpFile(paintWhole(rows), file, backColor == 0); });
}

} // namespace plexmont
