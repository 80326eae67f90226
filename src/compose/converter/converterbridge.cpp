#include "compose/converter/converterbridge.h"

#include "platform/childprocess.h"
#include "platform/filemessages.h"
#include "platform/filestatus.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>

namespace plexmont {

namespace {

// Each argument in quotes, with quotes and control characters escaped: the record stays one line
// whatever the names hold, so the converter's own words always start on the next.
QString quotedForRecord(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return quoted(inner);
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

// What the converter printed, after the record of the command.
QString printedText(const ConverterLog& log) {
    const QString& text = log.text();
    const qsizetype recordEnd = text.indexOf(QLatin1Char('\n'));
    return recordEnd < 0 ? QString() : text.mid(recordEnd + 1);
}

// The converter's own first line, without the name it gives itself, with temporary files named
// as the user knows them and every name quoted. The names are found in all that it printed before
// it is cut into lines, since a name may hold a line break.
QString converterMessage(const ConverterLocation& location, const ConverterLog& log,
                         const ConversionNames& names) {
    QString printed = printedText(log);
    // Each name the converter may print stands as a character of the private use area until
    // the line is cut and escaped.
    constexpr char16_t SubjectMark = 0xe000;
    constexpr char16_t UnnamedMark = 0xe001;
    constexpr char16_t FirstShownMark = 0xe002;
    const auto mark = [&printed](const QString& name, QChar marker) {
        if (name.isEmpty()) {
            return;
        }
        // The converter was given the name made absolute.
        for (const QString& form : {absoluteForConverter(name), name}) {
            printed.replace(form, marker);
        }
    };
    for (std::size_t k = 0; k < names.shown.size() && k < 0x1000; ++k) {
        mark(names.shown[k].first, QChar(static_cast<char16_t>(FirstShownMark + k)));
    }
    mark(names.unnamed, QChar(UnnamedMark));
    mark(names.subject, QChar(SubjectMark));

    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\n|\r"));
    if (printed.isEmpty()) {
        return {}; // the converter failed without a word
    }
    QString message = printed.section(LineBreak, 0, 0);
    // The converter names itself at the start of its messages: "magick: unable to open ...".
    message.remove(QFileInfo(location.program).fileName() + QStringLiteral(": "),
                   Qt::CaseInsensitive);
    message = escaped(message);
    for (std::size_t k = 0; k < names.shown.size() && k < 0x1000; ++k) {
        message.replace(QChar(static_cast<char16_t>(FirstShownMark + k)),
                        escaped(names.shown[k].second));
    }
    const bool namesSubject = message.contains(QChar(SubjectMark));
    message.replace(QChar(SubjectMark), escaped(names.subject));
    if (names.unnamed.isEmpty()) {
        return message;
    }
    // A picture's conversion: a message about its copy, or one that names no file at all ("no
    // decode delegate for this image format `JXL'"), is told as the picture's.
    if (message.contains(QChar(UnnamedMark))) {
        message.remove(QStringLiteral(" `") + QChar(UnnamedMark) + QLatin1Char('\''));
        message.replace(QChar(UnnamedMark), QFileInfo(names.unnamed).fileName());
    } else if (names.subject.isEmpty() || namesSubject) {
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
        failed.message =
            noRoomSentence(folder, quoted(names.subject.isEmpty() ? inputFile : names.subject));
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
