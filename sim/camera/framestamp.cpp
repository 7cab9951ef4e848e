/*
 * Writes a frame number and lens as a row of black and white cells into a luma plane and reads
 * them back. Both directions derive the cell size from the width and share bitOf for the parity,
 * so they must change together. Pictures too small for 36 cells get no stamp and read as invalid.
 */
#include "framestamp.h"

#include <algorithm>

namespace {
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
    // Width 640 gives 16-pixel cells, 576 pixels in all. Below 320 the minimum of 8 applies, so
    // the narrowest picture that holds the stamp is 288 wide.
    return std::max(8, width / 40);
}

void FrameStamp::draw(uint8_t* luma, int stride, int width, int height, uint32_t number, int lens)
{
    const int cell = cellSize(width);
    if (cell * kCells > width || cell > height)
        return;
    for (int i = 0; i < kCells; ++i) {
        const uint8_t v = bitOf(number, lens, i) ? 235 : 16;
        for (int y = 0; y < cell; ++y)
            std::fill(luma + y * stride + i * cell, luma + y * stride + (i + 1) * cell, v);
    }
}

FrameStamp::Value FrameStamp::read(const uint8_t* luma, int stride, int width, int height)
{
    Value v;
    const int cell = cellSize(width);
    if (!luma || cell * kCells > width || cell > height)
        return v;
    bool bits[kCells];
    for (int i = 0; i < kCells; ++i) {
        // Average the inner half of the cell, away from its edges.
        int sum = 0, n = 0;
        for (int y = cell / 4; y < cell - cell / 4; ++y)
            for (int x = i * cell + cell / 4; x < (i + 1) * cell - cell / 4; ++x) {
                sum += luma[y * stride + x];
                ++n;
            }
        // 126 lies midway between the drawn levels 16 and 235, which leaves room for coding
        // losses.
        bits[i] = n && sum / n >= 126;
    }
    // The last two cells must read white then black, so an evenly bright or dark band is rejected
    // before parity is checked.
    if (!bits[34] || bits[35])
        return v;
    uint32_t number = 0;
    for (int i = 0; i < 32; ++i)
        number |= uint32_t(bits[i]) << i;
    const int lens = bits[32] ? 1 : 0;
    if (bits[33] != bitOf(number, lens, 33))
        return v;
    v.valid = true;
    v.number = number;
    v.lens = lens;
    return v;
}
