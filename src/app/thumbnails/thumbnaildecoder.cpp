#include "app/thumbnails/thumbnaildecoder.h"

#include "compose/converter/picturecheck.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/color/colorprofile.h"
#include "picture/orientation.h"
#include "picture/pictureheader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <new>
#include <vector>

namespace plexmont {

namespace {

// A thumbnail decodes at most this many pixels: a PNG or BMP is decoded whole before it is
// shrunk, and several workers decode at once. A larger picture gets the broken mark in the list;
// the join still reads it through the converter.
constexpr std::int64_t MostThumbnailPixels = 100'000'000;
constexpr DecodeLimits ThumbnailLimits{1'000'000, MostThumbnailPixels};

QSize fitted(QSize size, int box) {
    if (size.width() <= box && size.height() <= box) {
        return size;
    }
    const QSize inside = size.scaled(box, box, Qt::KeepAspectRatio);
    return {std::max(inside.width(), 1), std::max(inside.height(), 1)};
}

QImage shrunk(const QImage& image, int box) {
    const QSize size = fitted(image.size(), box);
    if (size == image.size()) {
        return image;
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Each thumbnail pixel the mean of the block of picture pixels it covers, colours weighted by
// their alpha, so that transparent pixels lend no colour. It works on the decoded bitmap itself,
// a row at a time: a large PNG is not copied again to be shrunk.
Bitmap shrunk(const Bitmap& picture, QSize size) {
    const int channels = picture.bytesPerPixel();
    const bool alpha = picture.format() == PixelFormat::Bgra32;
    const std::int64_t width = picture.width();
    const std::int64_t height = picture.height();
    Bitmap small(size.width(), size.height(), picture.format());
    // Where each thumbnail column starts in the picture.
    std::vector<std::int64_t> columnStart(static_cast<std::size_t>(size.width()) + 1);
    for (int x = 0; x <= size.width(); ++x) {
        columnStart[static_cast<std::size_t>(x)] = x * width / size.width();
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(size.width()) * 4);
    for (int y = 0; y < size.height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::int64_t top = y * height / size.height();
        const std::int64_t bottom = (y + 1) * height / size.height();
        for (std::int64_t sy = top; sy < bottom; ++sy) {
            const std::uint8_t* pixel = picture.row(sy);
            for (int x = 0; x < size.width(); ++x) {
                std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 4];
                const std::int64_t end = columnStart[static_cast<std::size_t>(x) + 1];
                for (std::int64_t sx = columnStart[static_cast<std::size_t>(x)]; sx < end;
                     ++sx, pixel += channels) {
                    const std::uint64_t weight = alpha ? pixel[3] : 1;
                    sum[0] += pixel[0] * weight;
                    sum[1] += pixel[1] * weight;
                    sum[2] += pixel[2] * weight;
                    sum[3] += weight;
                }
            }
        }
        std::uint8_t* out = small.row(y);
        for (int x = 0; x < size.width(); ++x, out += channels) {
            const std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 4];
            const std::uint64_t count =
                static_cast<std::uint64_t>(bottom - top) *
                static_cast<std::uint64_t>(columnStart[static_cast<std::size_t>(x) + 1] -
                                           columnStart[static_cast<std::size_t>(x)]);
            for (int c = 0; c < 3; ++c) {
                out[c] =
                    sum[3] == 0 ? 0 : static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
            }
            if (alpha) {
                out[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
            }
        }
    }
    return small;
}

// The bitmap's pixels copied into an image Qt paints quickly; straight alpha becomes
// premultiplied.
QImage toImage(const Bitmap& bitmap) {
    const int width = static_cast<int>(bitmap.width());
    const int height = static_cast<int>(bitmap.height());
    const auto stride = static_cast<qsizetype>(bitmap.stride());
    if (bitmap.format() == PixelFormat::Bgr24) {
        return QImage(bitmap.data(), width, height, stride, QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    }
    // Bgra32 is Format_ARGB32 in a little-endian machine's memory.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    return QImage(bitmap.data(), width, height, stride, QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture is shrunk first, then turned and brought into sRGB, where that costs almost
// nothing.
ThumbnailPicture finishThumbnail(DecodedPicture decoded, int box) {
    ThumbnailPicture thumbnail;
    thumbnail.decodedSize =
        QSize(static_cast<int>(decoded.bitmap.width()), static_cast<int>(decoded.bitmap.height()));
    const QSize size = fitted(thumbnail.decodedSize, box);
    Bitmap pixels =
        size == thumbnail.decodedSize ? std::move(decoded.bitmap) : shrunk(decoded.bitmap, size);
    if (!decoded.iccProfile.empty()) {
        // A profile that cannot be used leaves the pixels as they are, which is still the picture.
        convertToSrgb(pixels, decoded.iccProfile);
    }
    thumbnail.image = toImage(orientUpright(std::move(pixels), decoded.orientation));
    thumbnail.damaged = decoded.damage != Damage::None;
    return thumbnail;
}

ThumbnailPicture readThroughQt(std::span<const std::uint8_t> bytes, int box) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || std::int64_t(size.width()) * size.height() > MostThumbnailPixels) {
        return {};
    }
    // Formats that can decode at a smaller size do; the others decode whole and Qt shrinks.
    reader.setScaledSize(fitted(size, box));
    ThumbnailPicture thumbnail;
    thumbnail.image = reader.read();
    if (thumbnail.image.isNull()) {
        return {};
    }
    thumbnail.decodedSize = size;
    thumbnail.image =
        shrunk(thumbnail.image, box)
            .convertToFormat(thumbnail.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    return thumbnail;
}

} // namespace

ThumbnailPicture decodeThumbnail(std::span<const std::uint8_t> bytes, int box) {
    box = std::max(box, 1);
    // A JPEG is decoded at an eighth of its size where that covers the box, so only the job's
    // own limit holds for it; every other format is decoded whole.
    const std::optional<PictureHeader> header = readPictureHeader(bytes);
    if (header &&
        refuseDeclaredSize(*header, header->format == HeaderFormat::Jpeg ? largestPicture()
                                                                         : MostThumbnailPixels)) {
        return {};
    }
    try {
        std::optional<DecodedPicture> decoded = decodePicture(bytes, ThumbnailLimits, box);
        if (decoded) {
            return finishThumbnail(std::move(*decoded), box);
        }
    } catch (const BitmapError&) {
        return {};
    } catch (const PictureRefused&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Qt's PNG reader collects every text chunk a file carries, inflated: a PNG is the program's
    // decoder's alone. So is a HEIF, whose boxes only the program's decoder checks.
    if (header && (header->format == HeaderFormat::Png || header->format == HeaderFormat::Heif)) {
        return {};
    }
    // CMYK JPEG, GIF, TIFF, WebP and whatever else Qt's readers know.
    return readThroughQt(bytes, box);
}

ThumbnailPicture decodeThumbnailFile(const QString& path, int box) {
    const std::optional<std::vector<std::uint8_t>> bytes = readPictureFile(path);
    if (!bytes) {
        return {};
    }
    return decodeThumbnail(*bytes, box);
}

} // namespace plexmont
