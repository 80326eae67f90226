#include "converterbridge.h"

#include "childprocess.h"
#include "windowservices.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <sys/stat.h>

namespace plexmont {

namespace {

// A relative name that starts with "-" or "@" would be taken for an option or a list of files;
// the program passes absolute paths, and this keeps it so for any caller.
QString absolute(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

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

} // namespace

ConverterLocation ConverterLocation::besideProgram(const QString& programFolder) {
    const QString folder = QDir(programFolder).filePath(QStringLiteral("imagemagick"));
    return {QDir(folder).filePath(QStringLiteral("magick")), folder};
}

QStringList converterOptions(std::uint32_t BackColor) {
    QStringList options{QStringLiteral("-auto-orient")};
    if (BackColor != 0) {
        options << QStringLiteral("-background") << ColorToHex(BackColor)
                << QStringLiteral("-alpha") << QStringLiteral("remove") << QStringLiteral("-alpha")
                << QStringLiteral("off");
    }
    return options;
}

QStringList converterArguments(const QString& InputFile, const QString& OutputFile,
                               std::uint32_t BackColor) {
    QStringList arguments{absolute(InputFile)};
    arguments << converterOptions(BackColor) << absolute(OutputFile);
    return arguments;
}

QString ColorToHex(std::uint32_t color) {
    const auto channel = [color](int shift) {
        return QStringLiteral("%1").arg((color >> shift) & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QLatin1Char('#') + channel(0) + channel(8) + channel(16);
}

std::int64_t FileSizeOf(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::optional<int> RunCaptured(const QString& converter, const QStringList& arguments,
                               const QString& workingFolder, ConverterLog& log) {
    // One decoder for the whole run: it carries an incomplete character over to the next piece.
    QStringDecoder decoder(QStringDecoder::System);
    return runWithJoinedOutput(converter, arguments, workingFolder, [&](std::string_view piece) {
        log.appendText(
            decoder.decode(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size()))));
    });
}

ConverterBridge::ConverterBridge(ConverterLocation location, WindowServices& window,
                                 ConverterLog& log)
    : location_(std::move(location)), window_(window), log_(log) {}

void ConverterBridge::ImageMagickIleDonustur(const QString& InputFile, const QString& OutputFile,
                                             std::uint32_t BackColor) {
    report(convert(location_, InputFile, OutputFile, BackColor, log_), window_);
}

ConversionReport convert(const ConverterLocation& location, const QString& InputFile,
                         const QString& OutputFile, std::uint32_t BackColor, ConverterLog& log) {
    if (!QFileInfo(location.program).isFile()) {
        return {QStringLiteral("File not found!\r\r") + location.program +
                QStringLiteral("\r\rPlease reinstall the software.")};
    }

    const QStringList arguments = converterArguments(InputFile, OutputFile, BackColor);
    log.clear();
    log.addLine(commandRecord(location.program, arguments));
    RunCaptured(location.program, arguments, location.workingFolder, log);

    if (FileSizeOf(OutputFile) > 0) {
        return {};
    }
    const QStringList lines = log.lines();
    if (lines.size() < 2) {
        return {}; // the converter failed without a word
    }
    // The converter names itself at the start of its messages: "magick: unable to open ...".
    QString message = lines.at(1);
    message.remove(QFileInfo(location.program).fileName() + QStringLiteral(": "),
                   Qt::CaseInsensitive);
    return {message};
}

bool canConvertTogether(const QString& InputFile) {
    static const QString patternCharacters = QStringLiteral("[]*?{}");
    return std::none_of(InputFile.begin(), InputFile.end(),
                        [](QChar c) { return patternCharacters.contains(c); });
}

bool convertTogether(const ConverterLocation& location, const std::vector<ConversionFiles>& files,
                     std::uint32_t BackColor, ConverterLog& log) {
    if (files.empty() || !QFileInfo(location.program).isFile()) {
        return false;
    }
    QStringList arguments{QStringLiteral("--each")};
    arguments << converterOptions(BackColor) << QStringLiteral("--");
    for (const ConversionFiles& file : files) {
        QFile::remove(file.output);
        arguments << absolute(file.input) << absolute(file.output);
    }
    log.clear();
    log.addLine(commandRecord(location.program, arguments));
    const std::optional<int> status =
        RunCaptured(location.program, arguments, location.workingFolder, log);
    const bool allWritten =
        status == 0 && std::all_of(files.begin(), files.end(), [](const ConversionFiles& file) {
            return FileSizeOf(file.output) > 0;
        });
    if (!allWritten) {
        for (const ConversionFiles& file : files) {
            QFile::remove(file.output);
        }
    }
    return allWritten;
}

void report(const ConversionReport& conversion, WindowServices& window) {
    if (!conversion.message.isEmpty()) {
        window.showMessage(conversion.message, QStringLiteral("ERROR"), MessageIcon::Error);
    }
}

} // namespace plexmont
