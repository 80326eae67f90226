#pragma once

// What the BMP reader and writer share: the header's sizes, compressions and colour masks.
#include <cstdint>

namespace plexmont::bmp {

constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitfields = 3;
constexpr std::uint32_t BiJpeg = 4;
constexpr std::uint32_t BiPng = 5;
constexpr std::uint32_t BiAlphaBitfields = 6;

constexpr std::int64_t FileHeaderSize = 14;
constexpr std::int64_t MasksOffset = FileHeaderSize + 40;
constexpr std::int64_t V5HeaderSize = 124;

constexpr std::uint32_t RedMask = 0x00ff0000;
constexpr std::uint32_t GreenMask = 0x0000ff00;
constexpr std::uint32_t BlueMask = 0x000000ff;
constexpr std::uint32_t AlphaMask = 0xff000000;

} // namespace plexmont::bmp
