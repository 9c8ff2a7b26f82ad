// The Windows BMP file format, written and read without windows.h: the
// saver's wallpaper file, quindle-grow --image and the tests all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace classlib {

// A picture of 24-bit pixels, rows top-down, each pixel B, G, R.
struct BmpImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgr;  // Width * Height * 3 bytes, no row padding
};

// Writes a standard 24-bit BMP (BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up
// rows padded to 4 bytes), replacing any file of that name. pixels points to
// the first byte of the top row when bottomUp is false, of the bottom row
// when true; rows are rowStride bytes apart. Returns false when the file
// cannot be written (nothing is left behind but what the system kept).
bool WriteBmpFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  std::size_t rowStride, bool bottomUp);

// Reads a 24- or 32-bit uncompressed BMP (either row order). False when the
// file is missing or not such a BMP.
bool ReadBmpFile(const std::string& path, BmpImage& image);

}  // namespace classlib
