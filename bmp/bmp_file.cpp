#include "bmp/bmp_file.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace quindle {

namespace {

constexpr std::uint16_t BmpMagic = 0x4D42;  // "BM"
constexpr std::uint32_t BiRgb = 0;          // uncompressed
constexpr std::uint32_t BiBitfields = 3;    // uncompressed, with channel masks (32-bit files)
// A reader's guard against headers that promise absurd sizes.
constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 28;

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Whether the writer takes a picture of this size: at least one pixel, rows
// of at least 3 * width bytes, a file within 4 GiB.
bool Writable(int width, int height, const std::uint8_t* pixels, std::size_t rowStride) {
  if (width < 1 || height < 1 || pixels == nullptr || rowStride < static_cast<std::size_t>(width) * 3)
    return false;
  const std::uint64_t fileSize =
      BmpFileHeaderSize + BmpInfoHeaderSize + BmpRowSize(width) * static_cast<std::uint64_t>(height);
  return fileSize <= std::numeric_limits<std::uint32_t>::max();
}

// The bytes of the file in order, handed to put(bytes, count) a header or a
// row at a time, so that a file is written without a copy of the whole
// picture. Requires Writable; false when put refuses (returns false).
template <class Put>
bool EmitBmp(int width, int height, const std::uint8_t* pixels, std::size_t rowStride, bool bottomUp, Put&& put) {
  const std::uint64_t rowSize = BmpRowSize(width);
  const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(height);
  const std::uint64_t fileSize = BmpFileHeaderSize + BmpInfoHeaderSize + imageSize;

  std::uint8_t header[BmpFileHeaderSize + BmpInfoHeaderSize] = {};
  std::uint8_t* fh = header;
  Put16(fh + 0, BmpMagic);
  Put32(fh + 2, static_cast<std::uint32_t>(fileSize));
  // bytes 6..9: two reserved words, 0
  Put32(fh + 10, static_cast<std::uint32_t>(BmpFileHeaderSize + BmpInfoHeaderSize));
  std::uint8_t* ih = header + BmpFileHeaderSize;
  Put32(ih + 0, static_cast<std::uint32_t>(BmpInfoHeaderSize));
  Put32(ih + 4, static_cast<std::uint32_t>(width));
  Put32(ih + 8, static_cast<std::uint32_t>(height));  // positive: rows stored bottom-up
  Put16(ih + 12, 1);                                  // planes
  Put16(ih + 14, 24);                                 // bits per pixel
  Put32(ih + 16, BiRgb);
  Put32(ih + 20, static_cast<std::uint32_t>(imageSize));
  Put32(ih + 24, 3780);  // 96 dots per inch, in pixels per metre
  Put32(ih + 28, 3780);
  // bytes 32..39: colours used and important, 0 (no palette)

  if (!put(header, sizeof header)) return false;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowSize), 0);
  for (int stored = 0; stored < height; ++stored) {
    // File row 0 is the bottom row of the picture.
    const int fromBottom = bottomUp ? stored : height - 1 - stored;
    std::memcpy(row.data(), pixels + static_cast<std::size_t>(fromBottom) * rowStride,
                static_cast<std::size_t>(width) * 3);
    if (!put(row.data(), row.size())) return false;
  }
  return true;
}

}  // namespace

bool WriteBmpFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  std::size_t rowStride, bool bottomUp) {
  if (!Writable(width, height, pixels, rowStride)) return false;
  bool ok = false;
  {
    File out;
    out.f = std::fopen(path.c_str(), "wb");
    if (!out.f) return false;
    ok = EmitBmp(width, height, pixels, rowStride, bottomUp, [&out](const std::uint8_t* bytes, std::size_t count) {
      return std::fwrite(bytes, count, 1, out.f) == 1;
    });
    std::FILE* f = out.f;
    out.f = nullptr;
    if (std::fclose(f) != 0) ok = false;  // the last bytes may fail only here
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool WriteBmpFile(const std::string& path, const TBmpImage& image) {
  if (image.Width < 1 || image.Height < 1 ||
      image.Bgr.size() != static_cast<std::size_t>(image.Width) * image.Height * 3)
    return false;
  return WriteBmpFile(path, image.Width, image.Height, image.Bgr.data(),
                      static_cast<std::size_t>(image.Width) * 3, false);
}

bool EncodeBmp(int width, int height, const std::uint8_t* pixels, std::size_t rowStride, bool bottomUp,
               std::vector<std::uint8_t>& out) {
  out.clear();
  if (!Writable(width, height, pixels, rowStride)) return false;
  return EmitBmp(width, height, pixels, rowStride, bottomUp, [&out](const std::uint8_t* bytes, std::size_t count) {
    out.insert(out.end(), bytes, bytes + count);
    return true;
  });
}

bool ReadBmpFile(const std::string& path, TBmpImage& image) {
  File in;
  in.f = std::fopen(path.c_str(), "rb");
  if (!in.f) return false;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in.f)) > 0) data.insert(data.end(), chunk, chunk + got);
  if (std::ferror(in.f)) return false;
  return DecodeBmp(data.data(), data.size(), image);
}

bool DecodeBmp(const std::uint8_t* data, std::size_t size, TBmpImage& image) {
  if (data == nullptr || size < BmpFileHeaderSize + BmpInfoHeaderSize) return false;
  const std::uint8_t* fh = data;
  const std::uint8_t* ih = fh + BmpFileHeaderSize;
  if (Get16(fh) != BmpMagic) return false;
  const std::uint32_t offBits = Get32(fh + 10);
  const std::uint32_t infoSize = Get32(ih);
  if (infoSize < BmpInfoHeaderSize) return false;
  const auto width = static_cast<std::int32_t>(Get32(ih + 4));
  const auto rawHeight = static_cast<std::int32_t>(Get32(ih + 8));
  const std::uint16_t bits = Get16(ih + 14);
  const std::uint32_t compression = Get32(ih + 16);
  if (Get16(ih + 12) != 1 || (bits != 24 && bits != 32)) return false;
  if (!(compression == BiRgb || (bits == 32 && compression == BiBitfields))) return false;
  if (compression == BiBitfields) {
    // Masks follow a 40-byte header, or sit inside a larger one (V4, V5):
    // only the usual 8-bit B, G, R order is taken.
    if (size < BmpFileHeaderSize + BmpInfoHeaderSize + 12) return false;
    const std::uint8_t* masks = ih + BmpInfoHeaderSize;
    if (Get32(masks) != 0x00FF0000u || Get32(masks + 4) != 0x0000FF00u || Get32(masks + 8) != 0x000000FFu)
      return false;
  }
  if (width < 1 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min()) return false;
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MaxPixels) return false;

  const std::uint64_t bytesPerPixel = bits / 8;
  const std::uint64_t rowSize = (static_cast<std::uint64_t>(width) * bytesPerPixel + 3) & ~std::uint64_t{3};
  if (static_cast<std::uint64_t>(offBits) < BmpFileHeaderSize + static_cast<std::uint64_t>(infoSize)) return false;
  if (static_cast<std::uint64_t>(offBits) + rowSize * static_cast<std::uint64_t>(height) > size) return false;

  TBmpImage result;
  result.Width = width;
  result.Height = static_cast<int>(height);
  result.Bgr.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t stored = topDown ? y : height - 1 - y;
    const std::uint8_t* src = data + offBits + static_cast<std::size_t>(stored) * rowSize;
    std::uint8_t* dst = result.Bgr.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (std::int32_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
  image = std::move(result);
  return true;
}

}  // namespace quindle
