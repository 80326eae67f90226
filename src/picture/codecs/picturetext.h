#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <span>

namespace plexmont {

// The values of the named text entries a picture file carries before its pixels: a PNG's tEXt,
// zTXt and iTXt, by which the desktop's thumbnail files are known. Bounded whatever the file
// holds (see pngTextValues); a key not asked for, or not found, is left out.
std::map<QString, QString> pictureTextValues(std::span<const std::uint8_t> bytes,
                                             const QStringList& keys);

} // namespace plexmont
