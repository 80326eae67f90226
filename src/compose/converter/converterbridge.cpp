#include "compose/converter/converterbridge.h"

#include "platform/childprocess.h"
#include "platform/filemessages.h"
#include "platform/filestatus.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>

namespace plexmont {

namespace {

QString quotedForRecord(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString commandRecord(const QString& program, const QStringList& arguments) {
    QStringList parts{quotedForRecord(program)};
    for (const QString& argument : arguments) {
        parts << quotedForRecord(argument);
    }
    return parts.join(QLatin1Char(' '));
}

// Why the converter could not be started, for the box that also says how to mend it.
QString startFailure(const QString& program, int error) {
    QString reason;
    switch (error) {
    case EACCES:
    case EPERM:
        reason = QStringLiteral("it may not be run (permission denied)");
        break;
    case ENOEXEC:
        reason = QStringLiteral("it is not a program this computer can run");
        break;
    case ENOENT:
    case ENOTDIR:
        // The file exists, so what is missing is the interpreter its "#!" line names.
        reason = QStringLiteral("the interpreter named on its first line cannot be found");
        break;
    default:
        reason = systemText(error);
        break;
    }
    return QStringLiteral("The converter cannot be started: ") + reason + QStringLiteral(".\r\r") +
           program + QStringLiteral("\r\rPlease reinstall the software.");
}

// The converter's own first line, without the name it gives itself, with temporary files named
// as the user knows them.
QString converterMessage(const ConverterLocation& location, const ConverterLog& log,
                         const ConversionNames& names) {
    const QStringList lines = log.lines();
    if (lines.size() < 2) {
        return {}; // the converter failed without a word
    }
    // The converter names itself at the start of its messages: "magick: unable to open ...".
    QString message = lines.at(1);
    message.remove(QFileInfo(location.program).fileName() + QStringLiteral(": "),
                   Qt::CaseInsensitive);
    for (const auto& [temporary, shown] : names.shown) {
        message.replace(temporary, shown);
    }
    if (names.unnamed.isEmpty()) {
        return message;
    }
    // A picture's conversion: a message about its copy, or one that names no file at all ("no
    // decode delegate for this image format `JXL'"), is told as the picture's.
    if (message.contains(names.unnamed)) {
        message.remove(QStringLiteral(" `") + names.unnamed + QLatin1Char('\''));
        message.replace(names.unnamed, QFileInfo(names.unnamed).fileName());
    } else if (names.subject.isEmpty() || message.contains(names.subject)) {
        return message;
    }
    return quoted(names.subject) + QStringLiteral(" cannot be converted: ") + message;
}

} // namespace

std::optional<int> runCaptured(const QString& converter, const QStringList& arguments,
                               const QString& workingFolder, ConverterLog& log, int* startError) {
    // One decoder for the whole run: it carries an incomplete character over to the next piece.
    QStringDecoder decoder(QStringDecoder::System);
    return runWithJoinedOutput(
        converter, arguments, workingFolder,
        [&](std::string_view piece) {
            log.appendText(
                decoder.decode(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size()))));
        },
        255, startError);
}

ConverterBridge::ConverterBridge(ConverterLocation location, WindowServices& window,
                                 ConverterLog& log)
    : location_(std::move(location)), window_(window), log_(log) {}

bool ConverterBridge::convertAndReport(const QString& inputFile, const QString& outputFile,
                                       std::uint32_t backColor, const ConversionNames& names) {
    const ConversionReport conversion =
        convertPicture(location_, inputFile, outputFile, backColor, log_, names);
    showConversionMessage(conversion, window_);
    return conversion.succeeded;
}

ConversionReport convertPicture(const ConverterLocation& location, const QString& inputFile,
                                const QString& outputFile, std::uint32_t backColor,
                                ConverterLog& log, const ConversionNames& names) {
    if (!QFileInfo(location.program).isFile()) {
        return {QStringLiteral("File not found!\r\r") + location.program +
                    QStringLiteral("\r\rPlease reinstall the software."),
                false};
    }

    const QStringList arguments = converterArguments(inputFile, outputFile, backColor);
    log.clear();
    log.addLine(commandRecord(location.program, arguments));
    int startError = 0;
    const std::optional<int> status =
        runCaptured(location.program, arguments, location.workingFolder, log, &startError);

    if (status == 0 && regularFileSize(outputFile) > 0) {
        return {QString(), true};
    }
    ConversionReport failed;
    if (stopRequested()) {
        // The converter was ended by the stop; there is nothing to tell.
    } else if (!status) {
        failed.message = startFailure(location.program, startError);
    } else if (const QString folder = QFileInfo(outputFile).absolutePath(); diskIsFull(folder)) {
        failed.message = QStringLiteral("The disk is full: no room is left in ") + quoted(folder) +
                         QStringLiteral(" for ") +
                         quoted(names.subject.isEmpty() ? inputFile : names.subject) +
                         QStringLiteral(".");
    } else {
        failed.message = converterMessage(location, log, names);
    }
    // Whatever a failed converter left (a truncated file, a picture from an earlier step) is no
    // result.
    QFile::remove(outputFile);
    return failed;
}

bool convertTogether(const ConverterLocation& location, const std::vector<ConversionFiles>& files,
                     std::uint32_t backColor, ConverterLog& log) {
    if (files.empty() || !QFileInfo(location.program).isFile()) {
        return false;
    }
    QStringList arguments{QStringLiteral("--each")};
    arguments << converterOptions(backColor) << QStringLiteral("--");
    for (const ConversionFiles& file : files) {
        QFile::remove(file.output);
        arguments << absoluteForConverter(file.input) << absoluteForConverter(file.output);
    }
    log.clear();
    log.addLine(commandRecord(location.program, arguments));
    const std::optional<int> status =
        runCaptured(location.program, arguments, location.workingFolder, log);
    const bool allWritten =
        status == 0 && std::all_of(files.begin(), files.end(), [](const ConversionFiles& file) {
            return fileSizeOf(file.output) > 0;
        });
    if (!allWritten) {
        for (const ConversionFiles& file : files) {
            QFile::remove(file.output);
        }
    }
    return allWritten;
}

void showConversionMessage(const ConversionReport& conversion, WindowServices& window) {
    if (!conversion.message.isEmpty()) {
        window.prompts().showMessage(conversion.message, QStringLiteral("ERROR"),
                                     MessageIcon::Error);
    }
}

} // namespace plexmont
