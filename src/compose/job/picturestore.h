#pragma once

#include "compose/job/laterpicture.h"
#include "compose/layout/sizefold.h"
#include "picture/bitmap.h"
#include "picture/pixelneeds.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace plexmont {

// The pictures of a join between their loading and the painting of the result. The first ones
// stay in memory up to a budget; the others are parked as files of raw rows in the data folder,
// so that the memory a join takes does not grow with the number or the size of its pictures.
// A parked file has no name from the moment it is opened: however the program ends, nothing is
// left behind.
//
// Pictures are added on one thread; once all are in, any number of threads may paint from them.
class PictureStore {
public:
    // dataFolder ends with a path separator. With needsKnown, each picture's PixelNeeds are
    // found as it is added (a PNG output is written in the smallest colour type that holds
    // them).
    PictureStore(QString dataFolder, std::int64_t memoryBudget, bool needsKnown, int workers);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Takes picture `index` over: indexes are added in increasing order, each once, an empty
    // picture (one that could not be read) too. Raises JobError naming the data folder
    // when a picture cannot be parked (a full disk).
    void add(int index, Bitmap picture);

    // Takes picture `index` as a file to decode by rows while the result is painted: nothing of
    // it is held until then. The writer must ask for its rows from the top down.
    void addLater(int index, LaterPicture picture);

    int count() const { return static_cast<int>(pictures_.size()); }
    PictureSize size(int index) const;
    PixelFormat format(int index) const { return pictures_.at(index).format; }
    PixelNeeds needs(int index) const { return pictures_.at(index).needs; }

    // Paints picture `index` into band, with its top-left corner at (x, y) in band's own
    // coordinates, as Bitmap::drawRows does: only the rows and columns that land in the band.
    void paintInto(int index, Bitmap& band, std::int64_t x, std::int64_t y) const;
    // The writer gives up on its bands: bands waiting for the rows of pictures decoded later give
    // up.
    void abandonPainting() const;
    // Painting a band that crosses picture `index` failed: the bands below that wait for the rows
    // this one was to decode of it give up, and the bands above, which never wait for it, go on,
    // so that the failure told is the first one, of its own picture.
    void abandonPainting(int index) const;

    // A picture decoded while it was painted whose data turned out damaged.
    struct LaterDamage {
        int index = 0;
        QString path;
        Damage damage = Damage::None;
        bool pixelsMissing = false;
    };
    // Once every row is painted, in the order of the pictures.
    std::vector<LaterDamage> laterDamage() const;

private:
    struct Stored {
        std::int64_t width = 0;
        std::int64_t height = 0;
        PixelFormat format = PixelFormat::Bgra32;
        PixelNeeds needs;
        Bitmap inMemory; // empty when parked or without pixels
        int parked = -1; // the descriptor of its unnamed file
        std::unique_ptr<LaterRows> later;
    };

    int park(const Bitmap& picture) const;

    QString dataFolder_;
    std::int64_t budget_;
    bool needsKnown_;
    int workers_;
    std::int64_t held_ = 0;
    std::vector<Stored> pictures_;
};

} // namespace plexmont
