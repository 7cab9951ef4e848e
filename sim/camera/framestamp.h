#pragma once
// The band of black and white cells at the top of every simulated picture:
// frame number, lens and a parity bit, readable back from a decoded luma plane.

#include <cstdint>

class FrameStamp
{
public:
    struct Value
    {
        bool valid = false;
        uint32_t number = 0;
        int lens = 0;
    };

    // Cell edge in pixels for a picture width (at least 8).
    static int cellSize(int width);
    // Height of the band in pixels.
    static int bandHeight(int width) { return cellSize(width); }
    static void draw(uint8_t* luma, int stride, int width, int height, uint32_t number, int lens);
    static Value read(const uint8_t* luma, int stride, int width, int height);

private:
    static constexpr int kCells = 36; // 32 number bits, lens, parity, sync 1, sync 0
};
