#pragma once

#include "picture/headerbytes.h"
#include "picture/pictureheader.h"

#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// What a HEIF file's boxes say of its primary picture: the canvas it decodes to, followed
// through its derivation (a grid of tiles, an overlay, an identity) and turned by irot and cut by
// clap, and how many of those pixels its coded data can hold (mostpixels.h, counted once for
// each tile however often it is referenced).
struct HeifLayout {
    std::int64_t width = 0; // 0 when contradictory made the canvas unknowable
    std::int64_t height = 0;
    std::int64_t mostPixels = 0;
    // The boxes contradict each other: a grid's tiles of unequal sizes, more or fewer of them
    // than its rows and columns, a whole row or column of tiles outside the canvas, a tile or a
    // derivation missing, a reference that leads back to itself or too deep. No decoder is
    // given such a file; mostPixels is then 0.
    bool contradictory = false;
    // The alpha item declares a size other than its colour item's.
    bool alphaOfAnotherSize = false;

    std::int64_t pixels() const { return width * height; }
    bool refused() const { return contradictory || pixels() > mostPixels; }
};

// What a contradictory layout is told as, in words that follow "it cannot be read: ".
inline constexpr const char* HeifContradiction =
    "its boxes contradict each other (a grid whose tiles do not make its canvas, or references "
    "that lead nowhere or back to themselves)";

// The layout of a file the recogniser takes for HEIC, HEIF or AVIF, read through the header
// reader's budget. Nothing for one without the boxes a decoder needs (no meta, no primary item, no
// item properties). Raises ByteRangeError where a read passes the file's end or the budget.
std::optional<HeifLayout> readHeifLayout(HeaderBytes& bytes);

// The same for bytes in memory, for the decoder; nothing where the budget or the file ends first.
std::optional<HeifLayout> readHeifLayout(std::span<const std::uint8_t> bytes);

// The layout as the header reader reports it: the canvas, with the most pixels its bytes can
// hold; a contradictory file whose canvas is known is told by its contradiction.
std::optional<PictureHeader> readHeifHeader(HeaderBytes& bytes);

} // namespace plexmont
