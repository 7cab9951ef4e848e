#pragma once
// The band of black and white cells at the top of every simulated picture:
// frame number, lens and a parity bit, readable back from a decoded luma plane.
// Memory-card pictures add two rows of the same cells below it: the recorded
// second and the stream epoch.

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

    struct Card
    {
        bool valid = false;
        uint32_t second = 0; // recorded time, seconds since the epoch
        uint32_t epoch = 0;  // raised at each start, seek and speed change
    };

    // Cell edge in pixels for a picture width (at least 8).
    static int cellSize(int width);
    // Height of the band in pixels.
    static int bandHeight(int width) { return cellSize(width); }
    static void draw(uint8_t* luma, int stride, int width, int height, uint32_t number, int lens);
    static Value read(const uint8_t* luma, int stride, int width, int height);
    // The card rows, directly below the band.
    static void drawCard(uint8_t* luma, int stride, int width, int height, uint32_t second, uint32_t epoch);
    static Card readCard(const uint8_t* luma, int stride, int width, int height);

private:
    static void drawRow(uint8_t* luma, int stride, int width, int height, int row, uint32_t value, int flag);
    static bool readRow(const uint8_t* luma, int stride, int width, int height, int row, uint32_t* value, int* flag);
    static constexpr int kCells = 36; // 32 number bits, lens, parity, sync 1, sync 0
};
