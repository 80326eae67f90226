#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace plexmont::test {

// HEIF files put together box by box around real coded pictures that heif-enc made (photo-like
// noise), to say what their boxes please: grids, overlays, identities, sizes and alpha items.

// A real single picture of side x side pixels as heif-enc codes it, split into the parts a file
// is built from: the coding's configuration property (hvcC or av1C, the whole box) and the coded
// data; with alpha, the alpha item's too.
struct CodedPicture {
    bool av1 = false;
    int side = 0;
    QByteArray config;
    QByteArray data;
    QByteArray alphaConfig;
    QByteArray alphaData;
};
// Raises std::runtime_error when heif-enc fails.
CodedPicture encodedPicture(int side, bool av1, bool alpha, unsigned seed);

// A grid of columns x rows distinct tiles of tileSide pixels, its canvas width x height, all of
// it true: what an encoder that tiles writes, with an ispe on the grid or (withExtent false)
// without, its description alone giving its size.
QByteArray gridHeif(int columns, int rows, int tileSide, int width, int height,
                    bool withExtent = true);

// A grid of columns x rows cells that all refer to one tile of tileSide pixels, its canvas
// width x height: a few kilobytes that decode to the whole canvas, one tile at a time.
QByteArray aliasGridHeif(int columns, int rows, int tileSide, int width, int height);

struct CraftedHeif {
    QString name; // with the extension of its coding, .heic or .avif
    QByteArray bytes;
    QString lie; // what the file claims that is not so
};

// Files whose boxes lie, each small: grid canvases the tiles cannot cover, a tile referenced
// thousands of times, thousands of tiles located at one tile's data, tiles of unequal sizes or too
// many of them, an ispe far larger or smaller than the coded picture, an overlay canvas of 400
// megapixels, identities that lead back to themselves, alpha of another size than the colour, a
// flipped byte in a grid's canvas, a grid cut short. None should cost more than its true pixels,
// and each must be named.
std::vector<CraftedHeif> craftedHeifs();

// Writes craftedHeifs() into folder under their names; false where a file cannot be written.
bool writeCraftedHeifs(const QString& folder);

} // namespace plexmont::test
