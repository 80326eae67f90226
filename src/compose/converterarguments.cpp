/*
 * Builds the converter's command line as separate strings: the input first, the output last and
 * the options between them, with both paths made absolute.
 */
#include "compose/converterarguments.h"

#include <QDir>
#include <algorithm>

namespace plexmont {

// The converter runs in its own folder, so a relative path is resolved here, against this
// process's current folder.
QString absoluteForConverter(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

ConverterLocation ConverterLocation::besideProgram(const QString& programFolder) {
    const QString folder = QDir(programFolder).filePath(QStringLiteral("imagemagick"));
    return {QDir(folder).filePath(QStringLiteral("magick")), folder};
}

QStringList converterOptions(std::uint32_t BackColor) {
    QStringList options{QStringLiteral("-auto-orient")};
    // Black as 0x00000000 equals no background and keeps the alpha; 0xFF000000 flattens onto
    // black, since ColorToHex drops the top byte.
    if (BackColor != 0) {
        options << QStringLiteral("-background") << ColorToHex(BackColor)
                << QStringLiteral("-alpha") << QStringLiteral("remove") << QStringLiteral("-alpha")
                << QStringLiteral("off");
    }
    return options;
}

QStringList converterArguments(const QString& InputFile, const QString& OutputFile,
                               std::uint32_t BackColor) {
    QStringList arguments{absoluteForConverter(InputFile)};
    arguments << converterOptions(BackColor) << absoluteForConverter(OutputFile);
    return arguments;
}

QString ColorToHex(std::uint32_t color) {
    const auto channel = [color](int shift) {
        return QStringLiteral("%1").arg((color >> shift) & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    };
    // The lowest byte is red: 0x000A80FF gives #FF800A, the zero fill keeping 0A at two digits.
    return QLatin1Char('#') + channel(0) + channel(8) + channel(16);
}

bool canConvertTogether(const QString& InputFile) {
    static const QString patternCharacters = QStringLiteral("[]*?{}");
    // One such character anywhere in the path, folders included, is enough.
    return std::none_of(InputFile.begin(), InputFile.end(),
                        [](QChar c) { return patternCharacters.contains(c); });
}

} // namespace plexmont
