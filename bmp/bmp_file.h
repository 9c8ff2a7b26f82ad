// The Windows BMP file format, written and read without windows.h: the
// saver's wallpaper file, quindle-grow --image and the tests all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quindle {

// A picture of 24-bit pixels, rows top-down, each pixel B, G, R.
struct TBmpImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgr;  // Width * Height * 3 bytes, no row padding
};

// Sizes of the two headers in front of the pixels of every file written here.
inline constexpr std::size_t BmpFileHeaderSize = 14;  // BITMAPFILEHEADER
inline constexpr std::size_t BmpInfoHeaderSize = 40;  // BITMAPINFOHEADER

// Bytes of one stored 24-bit row: 3 per pixel, padded up to a multiple of 4.
inline constexpr std::size_t BmpRowSize(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

// Writes a standard 24-bit BMP (BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up
// rows padded to 4 bytes), replacing any file of that name. Every pixel is
// 3 bytes, B, G, R. pixels points to the first byte of the top row when
// bottomUp is false, of the bottom row when true; rows are rowStride bytes
// apart (at least 3 * width). Returns false when the file cannot be written
// or the size is not a picture (width or height below 1, or a file beyond
// 4 GiB); a file that failed half-way is removed.
bool WriteBmpFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  std::size_t rowStride, bool bottomUp);

// The same for a TBmpImage.
bool WriteBmpFile(const std::string& path, const TBmpImage& image);

// The bytes WriteBmpFile writes, into out (replacing what it held); false,
// with out empty, where WriteBmpFile refuses the size.
bool EncodeBmp(int width, int height, const std::uint8_t* pixels, std::size_t rowStride, bool bottomUp,
               std::vector<std::uint8_t>& out);

// Reads a 24- or 32-bit uncompressed BMP (either row order). False when the
// file is missing or not such a BMP, including files whose headers promise
// more pixels than the file holds.
bool ReadBmpFile(const std::string& path, TBmpImage& image);

// The same for the size bytes at data, a whole file's contents: never reads
// outside them, whatever the headers say. image is untouched on false.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, TBmpImage& image);

}  // namespace quindle
