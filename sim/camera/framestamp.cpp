/*
 * Writes a 32-bit number and a one-bit flag into a luma plane as a row of 36 black or white cells,
 * and reads them back. Row 0 carries the frame number and lens, rows 1 and 2 the recorded second
 * and the epoch. Drawing and reading take cell size and bit layout from the same helpers, so a row
 * written here is found again from the picture's width and height alone.
 */
#include "framestamp.h"

#include <algorithm>

namespace {
// Cell 33 makes the count of ones in cells 0 to 33 even: number 5 with lens 1 has three ones, so
// it is white. Cell 34 is always white and 35 always black.
bool bitOf(uint32_t number, int lens, int i)
{
    if (i < 32)
        return (number >> i) & 1u;
    if (i == 32)
        return lens & 1;
    if (i == 33) {
        int ones = __builtin_popcount(number) + (lens & 1);
        return ones & 1;
    }
    return i == 34;
}
} // namespace

int FrameStamp::cellSize(int width)
{
    return std::max(8, width / 40);
}

void FrameStamp::drawRow(uint8_t* luma, int stride, int width, int height, int row, uint32_t value, int flag)
{
    // At width 640 a cell is 16 pixels and the row 576. Below width 288 even 8-pixel cells do not
    // fit, and the picture stays unmarked.
    const int cell = cellSize(width);
    if (cell * kCells > width || cell * (row + 1) > height)
        return;
    uint8_t* top = luma + row * cell * stride;
    for (int i = 0; i < kCells; ++i) {
        const uint8_t v = bitOf(value, flag, i) ? 235 : 16;
        for (int y = 0; y < cell; ++y)
            std::fill(top + y * stride + i * cell, top + y * stride + (i + 1) * cell, v);
    }
}

bool FrameStamp::readRow(const uint8_t* luma, int stride, int width, int height, int row, uint32_t* value, int* flag)
{
    const int cell = cellSize(width);
    if (!luma || cell * kCells > width || cell * (row + 1) > height)
        return false;
    const uint8_t* top = luma + row * cell * stride;
    bool bits[kCells];
    for (int i = 0; i < kCells; ++i) {
        // Average the inner half of the cell, away from its edges.
        int sum = 0, n = 0;
        for (int y = cell / 4; y < cell - cell / 4; ++y)
            for (int x = i * cell + cell / 4; x < (i + 1) * cell - cell / 4; ++x) {
                sum += top[y * stride + x];
                ++n;
            }
        // 126 is about midway between the drawn levels 16 and 235, which leaves room for coding
        // noise either way.
        bits[i] = n && sum / n >= 126;
    }
    // Plain black fails the first sync cell, plain white the second.
    if (!bits[34] || bits[35])
        return false;
    uint32_t number = 0;
    for (int i = 0; i < 32; ++i)
        number |= uint32_t(bits[i]) << i;
    const int f = bits[32] ? 1 : 0;
    if (bits[33] != bitOf(number, f, 33))
        return false;
    *value = number;
    *flag = f;
    return true;
}

void FrameStamp::draw(uint8_t* luma, int stride, int width, int height, uint32_t number, int lens)
{
    drawRow(luma, stride, width, height, 0, number, lens);
}

FrameStamp::Value FrameStamp::read(const uint8_t* luma, int stride, int width, int height)
{
    Value v;
    uint32_t number = 0;
    int lens = 0;
    if (!readRow(luma, stride, width, height, 0, &number, &lens))
        return v;
    v.valid = true;
    v.number = number;
    v.lens = lens;
    return v;
}

// The second row carries flag 0, the third flag 1, so the rows cannot pass for each other.
void FrameStamp::drawCard(uint8_t* luma, int stride, int width, int height, uint32_t second, uint32_t epoch)
{
    drawRow(luma, stride, width, height, 1, second, 0);
    drawRow(luma, stride, width, height, 2, epoch, 1);
}

FrameStamp::Card FrameStamp::readCard(const uint8_t* luma, int stride, int width, int height)
{
    Card c;
    int flag1 = -1, flag2 = -1;
    // A fresh Card is returned on failure because the first row may already have filled c.second.
    if (!readRow(luma, stride, width, height, 1, &c.second, &flag1)
        || !readRow(luma, stride, width, height, 2, &c.epoch, &flag2) || flag1 != 0 || flag2 != 1)
        return Card();
    c.valid = true;
    return c;
}
