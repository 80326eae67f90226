#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plexmont {

// A colour of the falling letters, 8 bits per channel.
struct LetterColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const LetterColor&, const LetterColor&) = default;
};

// One falling column of letters. The drop moves one row every speed-th step.
struct MatrixDrop {
    std::int32_t column = 0;
    std::int32_t row = 0; // row of the bright head
    std::int32_t speed = 1;
    std::int32_t brightness = 0; // 0 to 99
};

// Where the letters end up: the about box paints them, the tests record them.
class LetterCanvas {
public:
    virtual ~LetterCanvas() = default;
    // Fills one cell with the background (black).
    virtual void eraseCell(std::int32_t column, std::int32_t row) = 0;
    // Draws a letter on a black cell.
    virtual void drawLetter(std::int32_t column, std::int32_t row, char letter,
                            LetterColor color) = 0;
};

// The falling-letters animation behind the about box's panel, without any painting: a grid of
// 8 x 12 pixel cells taken from the box's outer size, two drops per column, and a step that
// draws every drop and moves those whose turn it is.
class FallingLetters {
public:
    static constexpr std::int32_t CharWidth = 8;
    static constexpr std::int32_t CharHeight = 12;
    static constexpr std::size_t MaxDrops = 5000;
    // How far behind the head the eraser clears the trail.
    static constexpr std::int32_t TrailRows = 40;

    // Returns a uniformly chosen integer in [0, bound); bound is always at least 1.
    using Random = std::function<std::int32_t(std::int32_t bound)>;

    // Uses a random engine seeded by the system when random is empty.
    explicit FallingLetters(std::string letters, Random random = {});

    // Takes the grid from a size in pixels, then seeds the drops; the step counter is restarted.
    void start(std::int32_t bitmapWidth, std::int32_t bitmapHeight);
    // Seeds a new set of drops on the grid taken by start().
    void setup();
    // Two drops per column, as far as the limit allows.
    void seedDrops();
    // Adds one drop in the next column; nothing once MaxDrops exist.
    void addDrop();
    // One animation step: every drop draws a random letter, then moves if its turn has come.
    void tick(LetterCanvas& canvas);

    // The cell cleared for a drop whose head is at row: TrailRows above it, wrapping round
    // through the bottom rows for a drop that has restarted near the top.
    static std::int32_t eraserRow(std::int32_t row, std::int32_t matrixHeight);
    static LetterColor headColor(std::int32_t brightness);
    static LetterColor trailColor(std::int32_t brightness);

    std::int32_t matrixWidth() const { return matrixWidth_; }
    std::int32_t matrixHeight() const { return matrixHeight_; }
    std::int32_t frameCount() const { return frameCount_; }
    std::size_t dropCount() const { return dropCount_; }
    const MatrixDrop& drop(std::size_t index) const { return drops_.at(index); }
    // For setting up a particular drop; index must be below dropCount().
    MatrixDrop& drop(std::size_t index) { return drops_.at(index); }

private:
    void drawDrop(LetterCanvas& canvas, const MatrixDrop& drop, char letter) const;
    std::int32_t random(std::int32_t bound);

    std::string letters_;
    Random random_;
    std::int32_t bitmapWidth_ = 0;
    std::int32_t bitmapHeight_ = 0;
    std::int32_t matrixWidth_ = 0;
    std::int32_t matrixHeight_ = 0;
    std::int32_t frameCount_ = 0;
    std::array<MatrixDrop, MaxDrops> drops_{};
    std::size_t dropCount_ = 0;
};

} // namespace plexmont
