/*
 * Plans a join at full size, draws it scaled down into a box, and answers questions about the
 * result: its size as text, its warnings and the picture under a point. Nothing is kept between
 * calls; the Preview that renderPreview returns carries the plan and the factor that pictureAt
 * needs to find the same rectangles again. The plan given to previewWarnings should come from the
 * same inputs, because the sizes are scaled anew there for the memory estimate.
 */
#include "app/preview/previewrender.h"

#include "compose/job/combinejob.h"
#include "compose/job/joinedrows.h"
#include "compose/job/memorycheck.h"
#include "picture/color/backgroundcolor.h"
#include "picture/pictureformats.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace plexmont {

namespace {

// The formats whose sides are limited, in the order the preview warns of them.
std::vector<const PictureFormat*> sideLimitedFormats() {
    std::vector<const PictureFormat*> limited;
    for (const PictureFormat& format : pictureFormats()) {
        // A largestSide of 0 stands for no limit. Formats without an output are left out here,
        // which lets the sort below read output unchecked.
        if (format.output && format.output->largestSide > 0) {
            limited.push_back(&format);
        }
    }
    std::ranges::sort(limited, {}, [](const PictureFormat* format) {
        return format->output->sideWarningPosition;
    });
    return limited;
}

// Whether the output's file loses the transparency of this join: the job lays it onto black.
bool flattensOntoBlack(const PreviewInputs& inputs) {
    // While the output is not known this is false, and a transparent background is shown as
    // transparent.
    return inputs.output && inputs.options.background == TransparentColor &&
           !alphaReachesFile(*inputs.output, inputs.options.background);
}

constexpr const char* NoTransparencySentence =
    "%1 has no transparency: transparent parts become black.";

QString formatName(const PictureFormat& format) {
    return QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size()));
}

// Pictures smaller than this in the preview are drawn as a flat box: their thumbnails would not
// show, and a list of thousands would make them all.
constexpr double SmallestDrawnSide = 3;

// Order and count stay those of inputs.sizes, so an index into the result still names the same
// entry.
std::vector<PictureSize> scaledSizes(const PreviewInputs& inputs) {
    std::vector<PictureSize> sizes = inputs.sizes;
    const std::vector<std::int64_t> sides =
        commonSides(sizes, inputs.options.layout, inputs.options.perRow, inputs.options.scale);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sizes[i] = sizeAtSide(sizes[i], sides[i], inputs.options.layout);
    }
    return sizes;
}

void paintCheckerboard(QPainter& painter, const QRect& area) {
    constexpr int Square = 8;
    painter.fillRect(area, QColor(255, 255, 255));
    for (int y = area.top(); y <= area.bottom(); y += Square) {
        // Every second row of squares starts one square further right: in the row at offset 8 the
        // grey squares begin at 8, 24, 40. Squares that cross the right or bottom edge are clipped
        // to the area.
        for (int x = area.left() + ((y - area.top()) / Square % 2) * Square; x <= area.right();
             x += 2 * Square) {
            painter.fillRect(QRect(x, y, Square, Square).intersected(area), QColor(204, 204, 204));
        }
    }
}

// Left unrounded and used for both drawing and hit testing, so the two agree. At a factor of 0.25,
// a picture at x 1000 and 400 wide lies at 250 and is 100 wide.
QRectF placeRect(const JoinPlan::Place& place, double factor) {
    return {place.at.x * factor, place.at.y * factor, place.size.width * factor,
            place.size.height * factor};
}

} // namespace

Preview renderPreview(const PreviewInputs& inputs, QSize box, const PreviewThumbnail& thumbnail) {
    Preview preview;
    // An empty list has nothing to plan; the settings are taken as the job takes them.
    if (inputs.sizes.empty()) {
        return preview;
    }
    // A negative gap counts as 0 and a row holds at least one picture, whatever the options say.
    preview.plan = planJoin(scaledSizes(inputs), inputs.options.layout,
                            std::max<std::int64_t>(0, inputs.options.gap),
                            std::max<std::int64_t>(1, inputs.options.perRow));
    const JoinPlan& plan = preview.plan;
    // With a box that has no area the plan is still returned, but the factor stays 0 and the image
    // null; pictureAt then finds nothing.
    if (plan.isEmpty() || box.width() <= 0 || box.height() <= 0) {
        return preview;
    }
    // The tighter side decides, and 1.0 keeps small joins from being enlarged. A plan of 4000 x
    // 36110 in a box of 800 x 600 gives min(1, 0.2, 0.0166), so the image is 66 x 600.
    preview.factor = std::min({1.0, double(box.width()) / double(plan.width),
                               double(box.height()) / double(plan.height)});
    // A very long, thin join could round to a side of 0, which would make a null image; at least
    // one pixel is kept.
    const QSize size(std::max(1, int(std::lround(plan.width * preview.factor))),
                     std::max(1, int(std::lround(plan.height * preview.factor))));
    // A new QImage has undefined pixels, so one of the fills below must cover all of it before any
    // picture is drawn.
    preview.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&preview.image);
    const Bgra back = backgroundPixel(inputs.options.background);
    if (flattensOntoBlack(inputs)) {
        painter.fillRect(preview.image.rect(), QColor(0, 0, 0));
    } else if (plan.firstAsLoaded || back.a != 255) {
        paintCheckerboard(painter, preview.image.rect());
    }
    // The exact opposite of the checkerboard's condition, so the background is filled in every
    // case.
    if (!plan.firstAsLoaded && back.a == 255) {
        painter.fillRect(preview.image.rect(), QColor(back.r, back.g, back.b));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const JoinPlan::Place& place : plan.places) {
        const QRectF target = placeRect(place, preview.factor);
        std::optional<QImage> small;
        // The longer side decides: a strip of 2 x 40 still gets its thumbnail, a picture of 2 x 2
        // does not.
        if (std::max(target.width(), target.height()) >= SmallestDrawnSide) {
            // Rounded up, so that the size asked for is not below the drawn one; drawImage fits
            // the thumbnail to the exact target.
            small = thumbnail(place.picture, QSize(int(std::ceil(target.width())),
                                                   int(std::ceil(target.height()))));
        }
        if (small && !small->isNull()) {
            painter.drawImage(target, *small);
        } else {
            painter.fillRect(target, QColor(160, 160, 160));
        }
    }
    return preview;
}

QString previewSizeText(const JoinPlan& plan) {
    if (plan.isEmpty()) {
        return {};
    }
    // Fixed to English so that the decimal point does not change with the user's locale.
    const QLocale english(QLocale::English);
    // The product is taken in floating point, so that large sides cannot overflow an integer: 4000
    // x 36110 is 144,440,000, shown as 144.4.
    return QStringLiteral("%1 x %2 pixels (%3 megapixels)")
        .arg(plan.width)
        .arg(plan.height)
        .arg(english.toString(double(plan.width) * double(plan.height) / 1e6, 'f', 1));
}

QStringList previewWarnings(const PreviewInputs& inputs, const JoinPlan& plan) {
    QStringList warnings;
    if (plan.isEmpty()) {
        return warnings;
    }
    const QLocale english(QLocale::English);
    for (const PictureFormat* format : sideLimitedFormats()) {
        const std::int64_t side = format->output->largestSide;
        // A side equal to the limit still passes; either side beyond it is enough for the format's
        // one warning.
        if (plan.width > side || plan.height > side) {
            warnings << QStringLiteral("Too large for %1: at most %2 pixels a side.")
                            .arg(formatName(*format), english.toString(qlonglong(side)));
        }
    }
    // When this is true the output is known, which is why it can be read without a check below.
    if (flattensOntoBlack(inputs)) {
        warnings << QString::fromLatin1(NoTransparencySentence)
                        .arg(formatName(writtenFormat(*inputs.output)));
    }
    // A join refused for its size gets no memory estimate; the warnings gathered so far are still
    // returned with this one.
    if (const std::optional<QString> tooLarge = joinTooLarge(plan)) {
        warnings << *tooLarge;
        return warnings;
    }
    // Read once, so that the estimate and the comparison rest on the same figure.
    const std::int64_t available = memoryAvailable();
    if (const std::optional<QString> shortfall =
            memoryShortfall(joinMemoryNeed(scaledSizes(inputs), plan, PictureWriter::Png,
                                           CombineJob::defaultConverterWorkers(), available),
                            available)) {
        warnings << *shortfall;
    }
    return warnings;
}

std::optional<int> pictureAt(const Preview& preview, QPoint point) {
    for (const JoinPlan::Place& place : preview.plan.places) {
        // Tests the pixel's centre: a place that ends at 66.4 does not claim pixel 66, whose
        // centre is 66.5. Points in a gap or on the background match no place.
        if (placeRect(place, preview.factor).contains(QPointF(point) + QPointF(0.5, 0.5))) {
            return place.picture;
        }
    }
    return std::nullopt;
}

} // namespace plexmont
