// Any picture written as a BMP (EncodeBmp, the bytes WriteBmpFile writes)
// and read back (DecodeBmp) is the same picture: either row order of the
// source, any row stride, every width's padding. Sizes that are no picture
// (width or height below 1, rows shorter than 3 * width) are refused with
// nothing written.
// Input: width and height (16 bits each, signed), the stride's padding,
// flags (bit 0: rows bottom-up; bit 1: a stride one byte too short), then
// the pixel bytes, repeated as needed.
#include <cstdint>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// Pictures stay small enough for thousands of runs a second.
constexpr long MaxPixels = 1L << 16;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle;
  using namespace quindle::fuzz;
  TBytes in(data, size);
  const int width = static_cast<std::int16_t>(in.U16());
  const int height = static_cast<std::int16_t>(in.U16());
  const std::size_t padding = in.Byte() % 8;
  const std::uint8_t flags = in.Byte();
  const bool bottomUp = (flags & 1) != 0;
  const bool shortRows = (flags & 2) != 0 && width >= 1;
  const std::vector<std::uint8_t> source = in.Take(in.Left());
  const std::string what = "width " + std::to_string(width) + " height " + std::to_string(height);

  std::vector<std::uint8_t> file = {9};
  if (width < 1 || height < 1 || shortRows) {
    const std::uint8_t some[4] = {};
    const std::size_t stride = width >= 1 ? static_cast<std::size_t>(width) * 3 - (shortRows ? 1 : 0) : 3;
    FUZZ_CHECK(!EncodeBmp(width, height, some, stride, bottomUp, file) && file.empty(),
               "no picture, no file: " + what);
    return 0;
  }
  if (static_cast<long>(width) * height > MaxPixels) return 0;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3, stride = rowBytes + padding;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = source.empty() ? static_cast<std::uint8_t>(i * 37) : source[i % source.size()];

  FUZZ_CHECK(EncodeBmp(width, height, pixels.data(), stride, bottomUp, file), "a picture is written: " + what);
  const std::size_t rowSize = BmpRowSize(width);
  FUZZ_CHECK(file.size() == BmpFileHeaderSize + BmpInfoHeaderSize + rowSize * height, "file size: " + what);
  FUZZ_CHECK(file[0] == 'B' && file[1] == 'M' && Get32(file, 2) == file.size() && Get32(file, 10) == 54 &&
                 Get32(file, 14) == 40 && Get32(file, 18) == static_cast<std::uint32_t>(width) &&
                 Get32(file, 22) == static_cast<std::uint32_t>(height) && Get32(file, 34) == rowSize * height,
             "standard headers, rows bottom-up: " + what);
  for (int row = 0; row < height; ++row)
    for (std::size_t pad = rowBytes; pad < rowSize; ++pad)
      FUZZ_CHECK(file[54 + row * rowSize + pad] == 0, "padding is zero: " + what);

  TBmpImage back;
  FUZZ_CHECK(DecodeBmp(file.data(), file.size(), back), "a written file reads: " + what);
  FUZZ_CHECK(back.Width == width && back.Height == height, "the same size: " + what);
  for (int y = 0; y < height; ++y) {
    // Picture row y (from the top) is source row y, or height - 1 - y when
    // the source's first row is the bottom one.
    const std::uint8_t* expected = pixels.data() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
    for (std::size_t i = 0; i < rowBytes; ++i)
      FUZZ_CHECK(back.Bgr[y * rowBytes + i] == expected[i], "the same pixels: " + what + " row " + std::to_string(y));
  }
  return 0;
}
