/*
 * Builds the converter's location and command-line arguments as plain strings, without starting
 * anything. converterArguments wraps the shared converterOptions between two absolute paths, so
 * single and group conversions treat a picture alike.
 */
#include "compose/converter/converterarguments.h"

#include <QDir>
#include <algorithm>

namespace plexmont {

QString absoluteForConverter(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

ConverterLocation ConverterLocation::besideProgram(const QString& programFolder) {
    const QString folder = QDir(programFolder).filePath(QStringLiteral("imagemagick"));
    return {QDir(folder).filePath(QStringLiteral("magick")), folder};
}

QStringList converterOptions(std::uint32_t backColor) {
    QStringList options{QStringLiteral("-auto-orient")};
    // The background colour must be set before "-alpha remove", which blends transparent pixels
    // onto it; "-alpha off" then drops the channel. Black is stored as 0x010101, so it still gets
    // flattened.
    if (backColor != 0) {
        options << QStringLiteral("-background") << colorToHex(backColor)
                << QStringLiteral("-alpha") << QStringLiteral("remove") << QStringLiteral("-alpha")
                << QStringLiteral("off");
    }
    return options;
}

QStringList converterArguments(const QString& inputFile, const QString& outputFile,
                               std::uint32_t backColor) {
    QStringList arguments{absoluteForConverter(inputFile)};
    arguments << converterOptions(backColor) << absoluteForConverter(outputFile);
    return arguments;
}

QString colorToHex(std::uint32_t color) {
    const auto channel = [color](int shift) {
        // The width of 2 with zero fill keeps small values at two digits: 5 gives "05".
        return QStringLiteral("%1").arg((color >> shift) & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    };
    // Red sits in the lowest byte, so it is taken first: 0x010203 becomes "#030201".
    return QLatin1Char('#') + channel(0) + channel(8) + channel(16);
}

bool canConvertTogether(const QString& inputFile) {
    static const QString PatternCharacters = QStringLiteral("[]*?{}");
    // One such character anywhere in the path, folders included, is enough: "shot[1].png" gives
    // false.
    return std::none_of(inputFile.begin(), inputFile.end(),
                        [](QChar c) { return PatternCharacters.contains(c); });
}

} // namespace plexmont
