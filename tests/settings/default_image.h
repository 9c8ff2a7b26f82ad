// The settings record's default image as every earlier release stored it,
// written out byte by byte (not computed from the record's code), so that
// the tests compare the code against the stored form.
#pragma once

#include <array>
#include <cstdint>

#include "settings/config_record.h"

namespace quindle::fixtures {

using Image = std::array<std::uint8_t, ConfigurationSize>;

inline Image DefaultImage() {
  static const std::uint8_t head[80] = {
      0x0F, 0x8D, 0x40, 0x00, 0x0F, 0x8D, 0x40, 0x00, 0x0F, 0x8D, 0x40, 0x00, 0x02, 0x8D, 0x40, 0x00,
      0x01, 0x8D, 0x40, 0x00, 0x02, 0x8D, 0x40, 0x00, 0x03, 0x8D, 0x40, 0x00, 0xFF, 0x10, 0x10, 0x00,
      0x00, 0x8D, 0x40, 0x00, 0x00, 0x8D, 0x40, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x01, 0x8D, 0x40, 0x00,
      0x00, 0x8D, 0x40, 0x00, 0x00, 0x8D, 0x40, 0x00, 0x01, 0x8D, 0x40, 0x00, 0x00, 0x8D, 0x40, 0x00,
      0x00, 0x8D, 0x40, 0x00, 0x46, 0x8D, 0x40, 0x00, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xC9, 0x3F,
  };
  Image image{};  // bytes 80..335 (Reserved) are zero
  for (std::size_t i = 0; i < sizeof head; ++i) image[i] = head[i];
  return image;
}

// A stored image no release would write: out-of-range counts and codes,
// filler and Reserved bytes that differ from the defaults, a NaN NodeSize.
// A load must take it byte for byte and a save must give it back unchanged.
inline Image OddImage() {
  Image image = DefaultImage();
  // The one-byte fields; the three bytes after each are filler.
  const std::size_t byteFields[] = {0, 4, 8, 12, 16, 20, 24, 32, 36, 44, 48, 52, 56, 60, 64, 68};
  for (const std::size_t at : byteFields) {
    for (std::size_t i = at + 1; i < at + 4; ++i) image[i] = static_cast<std::uint8_t>(0xA5 ^ i);
  }
  for (std::size_t i = 80; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  image[0] = 0;     // XCount 0
  image[4] = 255;   // YCount 255
  image[12] = 9;    // GridType 9
  image[24] = 7;    // ColorMode 7
  image[32] = 2;    // Wireframe 2
  image[40] = 0xE8; image[41] = 0x03; image[42] = 0; image[43] = 0;  // DetailLevel 1000
  for (std::size_t i = 72; i < 80; ++i) image[i] = 0xFF;              // NodeSize NaN
  return image;
}

}  // namespace quindle::fixtures
