// scripts/gallery as a user runs it, at a small size: one tile for every
// row of the grid, node and link tables, each row's tiles telling its kinds
// apart, under the dialog's words; a gallery picture that holds them; and
// a looping animation of the asked size.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "settings/kinds.h"

namespace quindle {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Tile {
  std::string table;
  int code;
  std::string label;
};

void AddRows(std::vector<Tile>& tiles, const char* table, const TKindList& rows) {
  for (const TKind& row : rows) tiles.push_back({table, row.Code, ShownLabel(row.Label)});
}

std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

unsigned LittleEndian16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// The delay of every frame of a GIF, in centiseconds, in order (from the
// graphic control extension before each image); empty when the file does
// not read as a GIF to its trailer.
std::vector<unsigned> GifDelays(const std::string& gif) {
  std::vector<unsigned> delays;
  auto skipSubBlocks = [&](std::size_t& at) {
    while (at < gif.size() && gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
    ++at;
  };
  auto colourTable = [](unsigned char flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0u; };
  if (gif.size() < 13) return {};
  std::size_t at = 13 + colourTable(static_cast<unsigned char>(gif[10]));
  unsigned delay = 0;
  while (at < gif.size()) {
    const unsigned char block = static_cast<unsigned char>(gif[at]);
    if (block == 0x3B) return delays;
    if (block == 0x21 && at + 1 < gif.size()) {
      if (static_cast<unsigned char>(gif[at + 1]) == 0xF9 && at + 6 < gif.size()) delay = LittleEndian16(gif, at + 4);
      at += 2;
      skipSubBlocks(at);
    } else if (block == 0x2C && at + 10 < gif.size()) {
      at += 10 + colourTable(static_cast<unsigned char>(gif[at + 9]));
      ++at;  // the LZW code size
      skipSubBlocks(at);
      delays.push_back(delay);
      delay = 0;
    } else {
      return {};
    }
  }
  return {};
}

class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp ? tmp : "/tmp") / ("quindle-gallery-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The script's status, run in dir; its standard output in out.
  int Run(const std::string& args, std::string& out) {
    const fs::path log = dir / "stdout", err = dir / "stderr";
    const std::string command = "cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 '" QUINDLE_SOURCE_DIR
                                "/scripts/gallery' --tool '" QUINDLE_GROW "' " + args + " >'" + log.string() + "' 2>'" +
                                err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    out = Slurp(log);
    errors = Slurp(err);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  fs::path dir;
  std::string errors;
};

TEST_F(GalleryTest, ATileForEveryKindAndBothPictures) {
  const int tileW = 48, tileH = 36, movieW = 80, movieH = 60;
  // Folders named relative to where the script is run.
  const fs::path out = dir / "docs", tiles = dir / "tiles";
  std::string printed;
  ASSERT_EQ(Run("--out docs --tiles tiles --tile " + std::to_string(tileW) + "x" +
                    std::to_string(tileH) + " --movie " + std::to_string(movieW) + "x" + std::to_string(movieH),
                printed),
            0)
      << errors;

  std::vector<Tile> expected;
  AddRows(expected, "grid", GridTypes);
  AddRows(expected, "nodes", NodeShapes);
  AddRows(expected, "links", LinkKinds);
  std::vector<std::string> tileLines;
  for (const std::string& line : Lines(printed))
    if (line.rfind("tile ", 0) == 0) tileLines.push_back(line);
  ASSERT_EQ(tileLines.size(), expected.size()) << printed;

  // Each tile under its kind's words, drawn with that kind: within one
  // table no two tiles are the same picture.
  std::size_t widestRow = 0, row = 0;
  std::vector<TBmpImage> rowImages;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Tile& t = expected[i];
    SCOPED_TRACE(t.table + " " + t.label);
    EXPECT_EQ(tileLines[i], "tile " + t.table + " " + std::to_string(t.code) + " " + t.label);
    if (i > 0 && expected[i - 1].table != t.table) rowImages.clear(), row = 0;
    TBmpImage image;
    ASSERT_TRUE(ReadBmpFile((tiles / (t.table + "-" + std::to_string(t.code) + ".bmp")).string(), image));
    EXPECT_EQ(image.Width, tileW);
    EXPECT_EQ(image.Height, tileH);
    for (const TBmpImage& other : rowImages) EXPECT_NE(image.Bgr, other.Bgr) << "two kinds drawn alike";
    rowImages.push_back(image);
    widestRow = std::max(widestRow, ++row);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tiles), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(expected.size()));

  // gallery.png: a PNG with room for the widest row and the three rows.
  const std::string png = Slurp(out / "gallery.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GE(BigEndian32(png, 16), widestRow * tileW);
  EXPECT_GE(BigEndian32(png, 20), 3u * tileH);

  // growing.gif: the asked size, looping, within the README's budget.
  const std::string gif = Slurp(out / "growing.gif");
  ASSERT_GT(gif.size(), 10u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(LittleEndian16(gif, 6), static_cast<unsigned>(movieW));
  EXPECT_EQ(LittleEndian16(gif, 8), static_cast<unsigned>(movieH));
  EXPECT_NE(gif.find("NETSCAPE2.0"), std::string::npos) << "loops";
  // Every growing frame a tenth of a second, the finished picture held 2 s
  // before the loop starts again; as many frames as the script says.
  const std::vector<unsigned> delays = GifDelays(gif);
  ASSERT_GE(delays.size(), 2u) << "no frames read";
  for (std::size_t i = 0; i + 1 < delays.size(); ++i) EXPECT_EQ(delays[i], 10u) << "frame " << i;
  EXPECT_EQ(delays.back(), 200u) << "the last frame's hold";
  std::string movieLine;
  for (const std::string& line : Lines(printed))
    if (line.find("growing.gif") != std::string::npos) movieLine = line;
  EXPECT_NE(movieLine.find(" " + std::to_string(delays.size()) + " frames "), std::string::npos) << movieLine;
  EXPECT_LE(gif.size(), 4u * 1024 * 1024);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << "the two pictures only";
}

TEST_F(GalleryTest, RefusesBadOptionsBeforeWritingAnything) {
  const fs::path out = dir / "docs";
  const struct {
    std::string args, message;
  } cases[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"--tile", "--tile needs a value"},
      {"--tile 0x10 --out '" + out.string() + "'", "bad size '0x10'"},
      {"--movie 640 --out '" + out.string() + "'", "bad size '640'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string printed;
    EXPECT_EQ(Run(c.args, printed), 2);
    EXPECT_NE(errors.find("gallery: " + c.message), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace quindle
