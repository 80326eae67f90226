/*
 * Moves drops of letters down a grid of cells and hands the changed cells to a LetterCanvas.
 * start() turns a pixel size into a grid and seeds the drops; each tick() then draws every drop
 * before moving those that are due. A drop that has left the bottom restarts in its own column
 * with a new speed and brightness.
 */
#include "services/about/fallingletters.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

namespace plexmont {

namespace {

// Green carries the full level and the others a share of it: level 127 gives red 74, green 127,
// blue 49.
LetterColor shade(std::int32_t level) {
    return {static_cast<std::uint8_t>(level * 150 / 255), static_cast<std::uint8_t>(level),
            static_cast<std::uint8_t>(level * 100 / 255)};
}

std::int32_t level(std::int32_t brightness) {
    return std::clamp(brightness, 0, 99) * 255 / 100;
}

} // namespace

FallingLetters::FallingLetters(std::string letters, Random random)
    : letters_(std::move(letters)), random_(std::move(random)) {
    if (letters_.empty()) {
        throw std::invalid_argument("the falling letters need at least one letter");
    }
    if (!random_) {
        // Shared because std::function copies what it holds; copies of the function then draw from
        // one engine.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        random_ = [engine](std::int32_t bound) {
            return std::uniform_int_distribution<std::int32_t>(0, bound - 1)(*engine);
        };
    }
}

std::int32_t FallingLetters::random(std::int32_t bound) {
    if (bound <= 1) {
        return 0;
    }
    // A caller's own function may stray outside the range, and tick() uses the result as an index.
    return std::clamp(random_(bound), 0, bound - 1);
}

void FallingLetters::start(std::int32_t bitmapWidth, std::int32_t bitmapHeight) {
    frameCount_ = 0;
    bitmapWidth_ = std::max(bitmapWidth, 0);
    bitmapHeight_ = std::max(bitmapHeight, 0);
    setup();
}

void FallingLetters::setup() {
    matrixWidth_ = bitmapWidth_ / CharWidth;
    matrixHeight_ = bitmapHeight_ / CharHeight;
    seedDrops();
}

void FallingLetters::seedDrops() {
    dropCount_ = 0;
    // Counted in 64 bits: a very wide grid must still stop at the limit, not wrap round.
    const std::int64_t wanted = std::int64_t{2} * matrixWidth_;
    for (std::int64_t i = 0; i < wanted && dropCount_ < MaxDrops; ++i) {
        addDrop();
    }
}

void FallingLetters::addDrop() {
    if (dropCount_ >= MaxDrops || matrixWidth_ <= 0) {
        return;
    }
    MatrixDrop& drop = drops_[dropCount_];
    // With 55 columns, drop 55 goes back to column 0. With 3000 columns the limit of 5000 leaves
    // the last 1000 with one drop each.
    drop.column = static_cast<std::int32_t>(dropCount_ % static_cast<std::size_t>(matrixWidth_));
    drop.row = random(matrixHeight_);
    drop.speed = 1 + random(3);
    drop.brightness = random(100);
    ++dropCount_;
}

void FallingLetters::tick(LetterCanvas& canvas) {
    const auto letterCount = static_cast<std::int32_t>(letters_.size());
    for (std::size_t i = 0; i < dropCount_; ++i) {
        MatrixDrop& drop = drops_[i];
        drawDrop(canvas, drop, letters_[static_cast<std::size_t>(random(letterCount))]);
        // Speed 1 moves at every step, speed 3 at every third. max() prevents a division by zero
        // if drop() was used to set a speed of 0.
        if (frameCount_ % std::max(drop.speed, 1) == 0) {
            ++drop.row;
            if (drop.row > matrixHeight_ + 1) {
                drop.row = 0;
                drop.speed = 1 + random(3);
                drop.brightness = random(100);
            }
        }
    }
    // Wraps to 0 rather than overflowing after about three years of an open box.
    frameCount_ = frameCount_ == INT32_MAX ? 0 : frameCount_ + 1;
}

std::int32_t FallingLetters::eraserRow(std::int32_t row, std::int32_t matrixHeight) {
    std::int32_t erased = row - TrailRows;
    if (erased < 0) {
        const std::int32_t period = std::max(matrixHeight + 1, 1);
        // C++ remainders keep the sign, hence the second step: row 5 on 31 rows gives -35, then
        // -3, then row 29.
        erased = ((erased % period) + period) % period;
    }
    return erased;
}

LetterColor FallingLetters::headColor(std::int32_t brightness) {
    return shade(level(brightness));
}

LetterColor FallingLetters::trailColor(std::int32_t brightness) {
    return shade(level(brightness) / 3);
}

void FallingLetters::drawDrop(LetterCanvas& canvas, const MatrixDrop& drop, char letter) const {
    // Erasing comes first, so that it cannot wipe a letter drawn in this step.
    canvas.eraseCell(drop.column, eraserRow(drop.row, matrixHeight_));
    if (drop.row > 0) {
        canvas.drawLetter(drop.column, drop.row - 1, letter, trailColor(drop.brightness));
    }
    canvas.drawLetter(drop.column, drop.row, letter, headColor(drop.brightness));
}

} // namespace plexmont
