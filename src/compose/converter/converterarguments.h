#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace plexmont {

// Where the converter lives: imagemagick/magick beside the program, run from that folder.
struct ConverterLocation {
    QString program;
    QString workingFolder;

    static ConverterLocation besideProgram(const QString& programFolder);
};

// A path as the converter is given it: absolute, so that a relative name starting with "-" or "@"
// cannot pass for an option or a list of files.
QString absoluteForConverter(const QString& path);

// The converter's arguments for one conversion: the input, "-auto-orient", the flattening options
// when backColor is a colour (0 keeps the alpha), and the output last.
QStringList converterArguments(const QString& inputFile, const QString& outputFile,
                               std::uint32_t backColor);

// The options between input and output: "-auto-orient", then the flattening options when
// backColor is a colour.
QStringList converterOptions(std::uint32_t backColor);

// "#RRGGBB" of a colour value 0x00BBGGRR, upper-case digits.
QString colorToHex(std::uint32_t color);

// Whether a picture can be converted together with others in one converter process: names that
// ImageMagick could read as a pattern are converted alone.
bool canConvertTogether(const QString& inputFile);

} // namespace plexmont
