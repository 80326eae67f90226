#pragma once

#include "compose/layout/joinplan.h"
#include "compose/options/joinoptions.h"
#include "picture/pictureformats.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plexmont {

// What a preview is drawn from: each entry's size (0 x 0: it cannot be read and is left out),
// the join's options, as the combine job reads them, and the writer of the output where it is
// known (a format without alpha shows the join flattened onto black, as it is written).
struct PreviewInputs {
    std::vector<PictureSize> sizes;
    JoinOptions options;
    std::optional<PictureWriter> output;
};

// The joined picture drawn small: its plan (where each picture goes at full size), the factor
// from it to the image, and the image itself.
struct Preview {
    JoinPlan plan;
    double factor = 0;
    QImage image; // null for an empty plan
};

// A picture's small image for the preview, or nothing where it is not made yet; asked only for
// pictures that take more than a few pixels of the preview, with the size they are drawn at.
using PreviewThumbnail = std::function<std::optional<QImage>(int index, QSize drawn)>;

// Draws the join inside box, at most at full size: the background (a checkerboard where it is
// transparent, black where the output drops the alpha), then each picture's thumbnail in its place,
// a grey box where there is none yet.
Preview renderPreview(const PreviewInputs& inputs, QSize box, const PreviewThumbnail& thumbnail);

// "4000 x 36110 pixels (144.4 megapixels)", or empty for an empty plan.
QString previewSizeText(const JoinPlan& plan);

// What the joined picture cannot be written as, for the formats that limit a side, transparency
// that the output's format drops, and a join that the memory will not hold.
QStringList previewWarnings(const PreviewInputs& inputs, const JoinPlan& plan);

// The picture at point of the preview's image, or nothing over the background.
std::optional<int> pictureAt(const Preview& preview, QPoint point);

} // namespace plexmont
