#pragma once

#include "picture/pictureheader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plexmont {

// The most of a file's first bytes the recogniser looks at: a HEIF names its brands anywhere in
// its file type box, of which the first 4 KB are read.
inline constexpr std::size_t RecognitionBytes = 4096;

// The eight bytes every PNG file starts with, which the PNG writer writes too.
inline constexpr std::string_view PngSignature{"\x89PNG\r\n\x1a\n", 8};

// The one place where a picture's format is told from its first bytes, RecognitionBytes of them
// or the whole file where it is shorter: PNG, JPEG, BMP, GIF, TIFF (classic or BigTIFF), WebP,
// HEIF (an ISO base media "ftyp" box whose major or compatible brands are among the brands of the
// format table's HEIF rows)
// and JPEG XL (a bare codestream, or the container's signature box and file type box). Nothing for
// anything else. The header reader, the decoders, the cut-file check and the list all ask it; each
// format's reader then reads its own structure, never its signature again.
std::optional<HeaderFormat> recognisedFormat(std::span<const std::uint8_t> head);

struct PictureFormat;
// The row of the format table those bytes belong to, or null: for a HEIF file the row its major
// brand names, else the first of its kind (HEIC).
const PictureFormat* recognisedPictureFormat(std::span<const std::uint8_t> head);

} // namespace plexmont
