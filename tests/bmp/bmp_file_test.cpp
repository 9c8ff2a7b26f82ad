// The BMP writer and reader against the file format's own byte layout.
#include "bmp/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quindle::TBmpImage;

// The tests check the library's output against raw bytes and feed it hand-made or damaged bytes,
// so that a mistake shared by writer and reader cannot cancel itself out. Pattern supplies the
// pictures, top row first, three bytes a pixel and no padding between rows, and U32 and U16 pick
// header fields out of a loaded file. Bytes and Write go to the disk without the library. SetUp
// gives each test an empty folder named after it, which the test's files go into and TearDown
// removes.
class BmpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          (std::string("quindle-bmp-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off never reached TearDown, so its files may still be here and have to
    // go first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The value wraps at 256 and depends on column, row and channel: pixel (1, 2), channel 1 gives 7
  // + 62 + 85 = 154. Swapped rows or channels therefore show up in a comparison.
  static TBmpImage Pattern(int w, int h) {
    TBmpImage image;
    image.Width = w;
    image.Height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) image.Bgr.push_back(static_cast<std::uint8_t>(x * 7 + y * 31 + c * 85));
    return image;
  }

  fs::path dir;
};

// Reads little-endian: 36 00 00 00 gives 54. The top byte is widened to unsigned before the shift,
// because a value of 0x80 or more would otherwise move into the sign bit of an int. The caller
// must make sure that at + 3 lies inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Odd widths need 1 to 3 bytes of padding a row; the headers must say the
// true sizes and the rows must be stored bottom-up.
TEST_F(BmpFileTest, WrittenFileHasStandardHeadersPaddedBottomUpRowsAndReadsBack) {
  // Widths 1, 2 and 3 need 1, 2 and 3 bytes of padding and width 4 needs none, so each possible
  // remainder occurs.
  for (const int w : {1, 2, 3, 4, 5, 13}) {
    SCOPED_TRACE(w);
    const int h = 3;
    const TBmpImage image = Pattern(w, h);
    const fs::path p = dir / "p.bmp";
    ASSERT_TRUE(quindle::WriteBmpFile(p.string(), image));
    const auto b = Bytes(p);
    // Rounds the row up to a multiple of 4: width 5 gives (15 + 3) / 4 * 4 = 16.
    const std::size_t row = (w * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. The test must stop here on a
    // mismatch, since the checks below index into b by this size.
    ASSERT_EQ(b.size(), 54 + row * h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());  // bfSize
    EXPECT_EQ(U32(b, 6), 0u);        // reserved
    EXPECT_EQ(U32(b, 10), 54u);      // bfOffBits
    EXPECT_EQ(U32(b, 14), 40u);      // biSize
    EXPECT_EQ(U32(b, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(U32(b, 22), static_cast<std::uint32_t>(h));  // positive: bottom-up
    EXPECT_EQ(U16(b, 26), 1);   // planes
    EXPECT_EQ(U16(b, 28), 24);  // bits per pixel
    EXPECT_EQ(U32(b, 30), 0u);  // BI_RGB
    EXPECT_EQ(U32(b, 34), row * h);
    EXPECT_EQ(U32(b, 46), 0u);  // no palette
    // The first stored row is the picture's bottom row; padding is zero.
    for (int x = 0; x < w * 3; ++x) EXPECT_EQ(b[54 + x], image.Bgr[(h - 1) * w * 3 + x]);
    for (std::size_t pad = w * 3; pad < row; ++pad) EXPECT_EQ(b[54 + pad], 0);

    TBmpImage back;
    ASSERT_TRUE(quindle::ReadBmpFile(p.string(), back));
    EXPECT_EQ(back.Width, w);
    EXPECT_EQ(back.Height, h);
    EXPECT_TRUE(back.Bgr == image.Bgr);

    // The same bytes in memory, and read from there.
    std::vector<std::uint8_t> encoded;
    // The stride is w * 3 because Pattern leaves no gap between rows, and false says that the
    // source starts with its top row.
    ASSERT_TRUE(quindle::EncodeBmp(w, h, image.Bgr.data(), w * 3, false, encoded));
    EXPECT_TRUE(encoded == b);
    TBmpImage decoded;
    ASSERT_TRUE(quindle::DecodeBmp(encoded.data(), encoded.size(), decoded));
    EXPECT_TRUE(decoded.Bgr == image.Bgr);
  }
  // Starts with a byte in it, so the check shows that a refused encode empties the output.
  std::vector<std::uint8_t> none = {1};
  EXPECT_FALSE(quindle::EncodeBmp(0, 3, Pattern(1, 1).Bgr.data(), 3, false, none));
  EXPECT_TRUE(none.empty());
}

TEST_F(BmpFileTest, BottomUpSourceWithARowStrideGivesTheSamePicture) {
  const TBmpImage image = Pattern(5, 4);
  // 15 bytes of pixels and 9 spare ones a row. The spare bytes stay 0xEE, so reading a row from
  // the wrong place would spoil the picture.
  const std::size_t stride = 5 * 3 + 9;
  std::vector<std::uint8_t> bottomUp(stride * 4, 0xEE);
  // Buffer row 0 gets picture row 3, the bottom one, and buffer row 3 gets the top one.
  for (int y = 0; y < 4; ++y)
    std::copy_n(&image.Bgr[(3 - y) * 15], 15, &bottomUp[y * stride]);
  const fs::path p = dir / "b.bmp";
  ASSERT_TRUE(quindle::WriteBmpFile(p.string(), 5, 4, bottomUp.data(), stride, true));
  TBmpImage back;
  ASSERT_TRUE(quindle::ReadBmpFile(p.string(), back));
  EXPECT_TRUE(back.Bgr == image.Bgr);
}

TEST_F(BmpFileTest, ReplacesAnOldFileAndFailsWhereItCannotWrite) {
  const fs::path p = dir / "r.bmp";
  // Much longer than the new file, so leftovers of the old one would show in the size. The new
  // rows are 6 bytes padded to 8, which makes 54 + 16 = 70 bytes.
  Write(p, std::vector<std::uint8_t>(100000, 7));
  ASSERT_TRUE(quindle::WriteBmpFile(p.string(), Pattern(2, 2)));
  EXPECT_EQ(fs::file_size(p), 54u + 8 * 2);
  EXPECT_FALSE(quindle::WriteBmpFile((dir / "missing" / "x.bmp").string(), Pattern(2, 2)));
  EXPECT_FALSE(quindle::WriteBmpFile(dir.string(), Pattern(2, 2)));  // a folder
  EXPECT_FALSE(quindle::WriteBmpFile((dir / "z.bmp").string(), TBmpImage{}));
  EXPECT_FALSE(fs::exists(dir / "z.bmp"));
}

// A hand-made 32-bit top-down file reads as the same picture.
TEST_F(BmpFileTest, ReadsThirtyTwoBitTopDownFiles) {
  // Four bytes a pixel keep each row a multiple of 4, so no padding is laid out here.
  std::vector<std::uint8_t> b(54 + 2 * 2 * 4, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, static_cast<std::uint32_t>(-2));  // top-down
  b[26] = 1;
  b[28] = 32;
  // The fourth byte of a pixel must be dropped: 16 stored bytes come back as 12.
  const std::uint8_t px[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
  for (int i = 0; i < 4; ++i) std::copy_n(px[i], 4, &b[54 + i * 4]);
  Write(dir / "t.bmp", b);
  TBmpImage back;
  ASSERT_TRUE(quindle::ReadBmpFile((dir / "t.bmp").string(), back));
  EXPECT_EQ(back.Bgr, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(BmpFileTest, RefusesFilesThatAreNotWholeBmps) {
  const fs::path good = dir / "g.bmp";
  ASSERT_TRUE(quindle::WriteBmpFile(good.string(), Pattern(3, 3)));
  const auto bytes = Bytes(good);
  // Each case spoils one thing in a good file of 54 + 12 * 3 = 90 bytes. Offset 21 is the top byte
  // of the width, so 0x7F there makes it 0x7F000003, far more than the file holds. A pixel offset
  // of 20 points into the headers.
  const struct {
    const char* name;
    std::size_t at;  // byte to change, or the length to cut to when cut
    std::uint8_t value;
    bool cut;
  } bad[] = {
      {"truncated pixels", bytes.size() - 1, 0, true},
      {"headers only", 54, 0, true},
      {"too short for headers", 20, 0, true},
      {"not BM", 0, 'X', false},
      {"8 bits per pixel", 28, 8, false},
      {"compressed", 30, 1, false},
      {"huge width", 21, 0x7F, false},
      {"pixels before the headers end", 10, 20, false},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    auto b = bytes;
    if (c.cut)
      b.resize(c.at);
    else
      b[c.at] = c.value;
    Write(dir / "bad.bmp", b);
    TBmpImage image;
    EXPECT_FALSE(quindle::ReadBmpFile((dir / "bad.bmp").string(), image));
  }
  TBmpImage image;
  EXPECT_FALSE(quindle::ReadBmpFile((dir / "none.bmp").string(), image));
}

}  // namespace
