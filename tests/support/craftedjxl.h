#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace plexmont::test {

// JPEG XL files written field by field, and real ones from cjxl changed where they please.

// A codestream's header fields; a side of 0 with a ratio takes the width from the height.
struct JxlFields {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool small = false; // both sides multiples of 8 up to 256, in 5 bits each
    int ratio = 0;      // 1 to 7: the width as a fixed ratio of the height
    int orientation = 1;
    int bitDepth = 8;
    bool floatSamples = false;
    int extraChannels = 0;     // of the kind below, each with a name
    bool alphaChannels = true; // alpha, else depth channels
    bool animated = false;
};

// The signature, size header and image metadata of a bare codestream, then padding: the start
// of a file, which the header reader needs and libjxl refuses past it.
QByteArray jxlCodestreamStart(const JxlFields& fields);

// An ISO base media box: its size, its type and content.
QByteArray jxlBox(const char* type, const QByteArray& content);
// The container's signature and file type box, then boxes.
QByteArray jxlContainer(const std::vector<QByteArray>& boxes);
// The codestream as jxlp boxes cut at the offsets given, the last one marked as such.
std::vector<QByteArray> jxlParts(const QByteArray& codestream, const std::vector<int>& cuts);

// A photo-like width x height picture (noise over gradients) coded by cjxl with its options.
// Raises std::runtime_error when cjxl fails.
QByteArray encodedJxl(int width, int height, const QStringList& options, unsigned seed = 1);

struct CraftedJxl {
    QString name;
    QByteArray bytes;
    QString lie; // what the file claims that is not so
    // Cut after its coarse image: drawn roughly and named as damaged, not left out.
    bool keptDamaged = false;
};

// Small files that lie: tiny codestreams declaring gigapixels, a real picture whose size header
// was rewritten larger, its width ratio changed, boxes that pass the file's end or stop inside
// the codestream, parts out of order, no codestream, files cut inside their header and
// their first groups, and flipped bytes in the header and the table of contents. Each must be
// named, and left out or kept as damaged, at little cost.
std::vector<CraftedJxl> craftedJxls();

// Writes craftedJxls() into folder under their names; false where a file cannot be written.
bool writeCraftedJxls(const QString& folder);

} // namespace plexmont::test
