#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <span>

namespace plexmont {

// The values of the named text entries (tEXt, zTXt or iTXt) that a PNG carries before its image
// data, for reading the keys of a thumbnail file. Bounded whatever the file holds: only the chunks
// before the first IDAT are looked at, at most a few hundred of them, and a compressed value is
// inflated only up to a few kilobytes; a longer value is left out, as is any key not asked for.
std::map<QString, QString> pngTextValues(std::span<const std::uint8_t> bytes,
                                         const QStringList& keys);

} // namespace plexmont
