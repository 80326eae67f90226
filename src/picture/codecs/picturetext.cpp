/*
 * Passes the bytes and the wanted keys unchanged to the PNG text reader.
 */
#include "picture/codecs/picturetext.h"

#include "picture/codecs/pngtext.h"

namespace plexmont {

std::map<QString, QString> pictureTextValues(std::span<const std::uint8_t> bytes,
                                             const QStringList& keys) {
    return pngTextValues(bytes, keys);
}

} // namespace plexmont
