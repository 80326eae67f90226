#include "compose/job/imageloader.h"

#include "compose/converter/converterbridge.h"
#include "compose/converter/picturecheck.h"
#include "compose/job/joberror.h"
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/codecerror.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/color/colorprofile.h"
#include "picture/decodedpicture.h"
#include "picture/pictureformats.h"
#include "picture/picturerecord.h"
#include "picture/scaling.h"
#include "platform/filemessages.h"
#include "platform/filestatus.h"
#include "platform/prompts.h"
#include "platform/windowservices.h"

#include <QFile>
#include <QFileInfo>
#include <new>

namespace plexmont {

namespace {

QString notEnoughMemory(const QString& filename) {
    return quoted(filename) +
           QStringLiteral(" cannot be read: there is not enough memory to hold the picture.");
}

// What failed in reading back a picture's converted copy, in words that name no file: the user
// knows the picture, not its copy in the folder for temporary files.
QString convertedCopyFailure(const CodecError& error) {
    QString detail = QString::fromStdString(error.detail());
    if (detail.endsWith(QLatin1Char('.'))) {
        detail.chop(1);
    }
    if (error.reason() == CodecFailure::Damaged) {
        return QStringLiteral("its converted copy is not a BMP picture it can read: ") + detail +
               QStringLiteral(".");
    }
    QString why = detail;
    if (error.systemError() != 0) {
        why = failureReason(error.systemError(), FileUse::Reading);
    } else if (why.isEmpty()) {
        why = codecFailureText(error.reason());
    }
    return QStringLiteral("its converted copy cannot be read: ") + why + QStringLiteral(".");
}

} // namespace

bool showLoadMessages(const LoadedPicture& loaded, WindowServices& window) {
    showConversionMessage(loaded.conversion, window);
    if (loaded.damage.isEmpty() || loaded.bitmap.isEmpty()) {
        return false;
    }
    window.prompts().showMessage(loaded.damage, QStringLiteral("Warning"), MessageIcon::Warning);
    return true;
}

bool decodeIntoLoaded(const QString& filename, std::uint32_t backColor, LoadedPicture& loaded) {
    try {
        std::optional<ProgramPicture> picture = decodeInProgram(filename, backColor);
        if (!picture) {
            return false;
        }
        loaded.bitmap = std::move(picture->bitmap);
        loaded.damage = damageMessage(filename, picture->damage, picture->pixelsMissing);
    } catch (const std::bad_alloc&) {
        loaded.conversion.message = notEnoughMemory(filename);
    } catch (const BitmapError&) {
        loaded.conversion.message = notEnoughMemory(filename);
    } catch (const PictureRefused& refused) {
        // The converter would read it as it is: it is left out here.
        loaded.conversion.message = quoted(filename) + QStringLiteral(" cannot be read: ") +
                                    QString::fromStdString(refused.what()) + QStringLiteral(".");
    }
    loaded.decodedInProgram = true;
    return true;
}

bool programMayDecode(const PictureRecord& record) {
    return !record.header || inputTraits(record.header->format).reader == PictureReader::Program;
}

Bitmap readConvertedPicture(const QString& filename, const QString& temporary) {
    // The converter may leave an empty file behind when it fails; that is no picture either.
    if (fileSizeOf(temporary) <= 0) {
        QFile::remove(temporary);
        return {};
    }
    try {
        // The converter copies a picture's colour profile into its BMP without converting the
        // pixels; they are brought into sRGB here, as the program's own decoding does.
        std::vector<std::uint8_t> profile;
        Bitmap bitmap = readBmpFile(temporary, &profile);
        if (!profile.empty()) {
            convertToSrgb(bitmap, profile);
        }
        bitmap.setPixelFormat(pixelFormatForFile(filename));
        QFile::remove(temporary);
        return bitmap;
    } catch (const std::bad_alloc&) {
        QFile::remove(temporary);
        throw PictureLeftOut(notEnoughMemory(filename).toStdString());
    } catch (const BitmapError&) {
        QFile::remove(temporary);
        throw PictureLeftOut(notEnoughMemory(filename).toStdString());
    } catch (const CodecError& error) {
        if (error.reason() == CodecFailure::OutOfMemory) {
            QFile::remove(temporary);
            throw PictureLeftOut(notEnoughMemory(filename).toStdString());
        }
        // The converter may end well after a write that did not reach the disk; the user hears
        // of the picture and of the disk, not of a temporary file.
        const QString folder = QFileInfo(temporary).absolutePath();
        const bool full = diskIsFull(folder);
        QFile::remove(temporary);
        if (full) {
            throw JobError(noRoomSentence(folder, QStringLiteral("the converted picture of ") +
                                                      quoted(filename)));
        }
        throw JobError(quoted(filename) + QStringLiteral(" could not be converted: ") +
                       convertedCopyFailure(error));
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

void scaleForJoin(const QString& filename, Bitmap& picture, PictureSize size) {
    if (picture.isEmpty() || size == PictureSize{picture.width(), picture.height()}) {
        return;
    }
    const auto leftOut = [&](const QString& why) {
        return PictureLeftOut(
            (quoted(filename) + QStringLiteral(" cannot be scaled: ") + why + QStringLiteral("."))
                .toStdString());
    };
    const QString noMemory = QStringLiteral("there is not enough memory to hold the picture");
    try {
        picture = scaledPicture(picture, size.width, size.height);
    } catch (const ScalingRefused& refused) {
        throw leftOut(QString::fromStdString(refused.what()));
    } catch (const std::bad_alloc&) {
        throw leftOut(noMemory);
    } catch (const BitmapError&) {
        throw leftOut(noMemory);
    }
}

namespace {

// The converter names the temporary file in its messages; the user knows the picture.
ConversionNames namesFor(const QString& picture, const QString& temporary) {
    return {picture, {}, temporary};
}

} // namespace

LoadedPicture loadPicture(const ConverterLocation& converter, const PictureRecord& record,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log) {
    const QString& filename = record.path;
    // A file left by an earlier run would pass for this picture when the converter fails.
    QFile::remove(temporary);
    LoadedPicture loaded;
    if (std::optional<QString> refusal = refusedPicture(record)) {
        loaded.conversion.message = *refusal;
        return loaded;
    }
    if (programMayDecode(record) && decodeIntoLoaded(filename, backColor, loaded)) {
        return loaded;
    }
    loaded.conversion = convertPicture(converter, filename, temporary, backColor, log,
                                       namesFor(filename, temporary));
    loaded.bitmap = readConvertedPicture(filename, temporary);
    return loaded;
}

LoadedPicture loadPicture(const ConverterLocation& converter, const QString& filename,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log) {
    return loadPicture(converter, readPictureRecord(filename), temporary, backColor, log);
}

} // namespace plexmont
