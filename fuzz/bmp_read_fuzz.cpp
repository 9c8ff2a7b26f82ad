// Any bytes read as a BMP file (DecodeBmp, which ReadBmpFile uses on a
// file's contents): no read outside the bytes (AddressSanitizer sees the
// input's exact extent), no undefined arithmetic on whatever the headers
// say, a refused file leaves the picture alone, and a picture taken is
// whole (width x height pixels, no more than the file could hold) and comes
// back the same when written out and read again.
// Input: a file's contents.
#include <cstdint>
#include <vector>

#include "bmp/bmp_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle;
  TBmpImage image;
  image.Width = -7;
  image.Height = -9;
  image.Bgr = {1, 2, 3};
  if (!DecodeBmp(data, size, image)) {
    FUZZ_CHECK(image.Width == -7 && image.Height == -9 && image.Bgr == (std::vector<std::uint8_t>{1, 2, 3}),
               "a refused file leaves the picture alone");
    return 0;
  }
  FUZZ_CHECK(image.Width >= 1 && image.Height >= 1, "a picture has pixels");
  const std::size_t pixels = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height);
  FUZZ_CHECK(image.Bgr.size() == pixels * 3, "three bytes a pixel, no padding");
  FUZZ_CHECK(image.Bgr.size() <= size, "no more pixels than the file holds");

  std::vector<std::uint8_t> file;
  FUZZ_CHECK(EncodeBmp(image.Width, image.Height, image.Bgr.data(), static_cast<std::size_t>(image.Width) * 3, false,
                       file),
             "a picture read can be written");
  FUZZ_CHECK(file.size() == BmpFileHeaderSize + BmpInfoHeaderSize + BmpRowSize(image.Width) * image.Height,
             "the written file has its headers and padded rows");
  TBmpImage back;
  FUZZ_CHECK(DecodeBmp(file.data(), file.size(), back), "a written file reads");
  FUZZ_CHECK(back.Width == image.Width && back.Height == image.Height && back.Bgr == image.Bgr,
             "written and read again, the same picture");
  return 0;
}
