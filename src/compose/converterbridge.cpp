#include "compose/converterbridge.h"

#include "platform/childprocess.h"
#include "platform/filekind.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

QString quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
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
        reason = QString::fromLocal8Bit(std::strerror(error));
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
    if (!names.unnamed.isEmpty() && message.contains(names.unnamed)) {
        message.remove(QStringLiteral(" `") + names.unnamed + QLatin1Char('\''));
        message.replace(names.unnamed, QFileInfo(names.unnamed).fileName());
        message = quoted(names.subject) + QStringLiteral(" cannot be converted: ") + message;
    }
    return message;
}

// What the converter holds of a picture: 16 bits for each of four channels. A picture whose
// pixels would not fit in the memory the converter is allowed (half the computer's, see the
// launcher) would spill to disk for minutes or fail deep inside the converter.
std::int64_t largestPicturePixels() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::int64_t(1) << 31;
    }
    return static_cast<std::int64_t>(pages) * pageSize / 2 / 8;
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

bool diskIsFull(const QString& folder) {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) {
        return false;
    }
    // root may also fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    return blocks * disk.f_frsize < 1024ull * 1024;
}

std::int64_t RegularFileSize(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::optional<int> RunCaptured(const QString& converter, const QStringList& arguments,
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

std::optional<QString> refusedPicture(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        return quoted(path) + QStringLiteral(" cannot be read as a picture: ") +
               nonRegularFileKind(info.st_mode) + QStringLiteral(".");
    }
    // Only the header is read; formats the reader does not know go to the converter unchecked.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() &&
        std::int64_t(size.width()) * std::int64_t(size.height()) > largestPicturePixels()) {
        return quoted(path) + QStringLiteral(" declares %1 x %2 pixels, more than this computer's "
                                             "memory can hold.")
                                  .arg(size.width())
                                  .arg(size.height());
    }
    return std::nullopt;
}

ConverterBridge::ConverterBridge(ConverterLocation location, WindowServices& window,
                                 ConverterLog& log)
    : location_(std::move(location)), window_(window), log_(log) {}

bool ConverterBridge::ImageMagickIleDonustur(const QString& InputFile, const QString& OutputFile,
                                             std::uint32_t BackColor,
                                             const ConversionNames& names) {
    const ConversionReport conversion =
        convert(location_, InputFile, OutputFile, BackColor, log_, names);
    report(conversion, window_);
    return conversion.succeeded;
}

ConversionReport convert(const ConverterLocation& location, const QString& InputFile,
                         const QString& OutputFile, std::uint32_t BackColor, ConverterLog& log,
                         const ConversionNames& names) {
    if (!QFileInfo(location.program).isFile()) {
        return {QStringLiteral("File not found!\r\r") + location.program +
                    QStringLiteral("\r\rPlease reinstall the software."),
                false};
    }

    const QStringList arguments = converterArguments(InputFile, OutputFile, BackColor);
    log.clear();
    log.addLine(commandRecord(location.program, arguments));
    int startError = 0;
    const std::optional<int> status =
        RunCaptured(location.program, arguments, location.workingFolder, log, &startError);

    if (status == 0 && RegularFileSize(OutputFile) > 0) {
        return {QString(), true};
    }
    ConversionReport failed;
    if (stopRequested()) {
        // The converter was ended by the stop; there is nothing to tell.
    } else if (!status) {
        failed.message = startFailure(location.program, startError);
    } else if (const QString folder = QFileInfo(OutputFile).absolutePath(); diskIsFull(folder)) {
        failed.message = QStringLiteral("The disk is full: no room is left in ") + quoted(folder) +
                         QStringLiteral(" for ") +
                         quoted(names.subject.isEmpty() ? InputFile : names.subject) +
                         QStringLiteral(".");
    } else {
        failed.message = converterMessage(location, log, names);
    }
    // Whatever a failed converter left (a truncated file, a picture from an earlier step) is no
    // result.
    QFile::remove(OutputFile);
    return failed;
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
