/*
 * Turns counted nodes and frames into rates about once a second and draws them as bitmap text on a
 * black box. Update closes a counting interval and writes the string; until it has, the string is
 * empty, Area gives an empty rectangle and Draw does nothing. Both take their sizes from the
 * window through Scale, so Area's rectangle is the one Draw fills for the same window size.
 */
#include "linux/fps_overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scene/gl.h"
#include "scene/pixels.h"

namespace quindle {

namespace {

// Glyphs of 5 x 7 pixels, top row first; '#' is lit.
struct TGlyph {
  char c;
  const char* rows[7];
};
// Draw looks characters up here and leaves a blank cell for one that is not listed, so a new
// letter in Update's format needs an entry. Each row needs five characters, since Bits reads that
// many.
constexpr TGlyph Font[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
};
// Advance is one more than GlyphWidth, which leaves a font pixel between characters.
constexpr int GlyphWidth = 5, GlyphHeight = 7, Advance = 6;
// The box holds this many characters whatever the text ("99999.9 nodes/s  99999.9 fps").
constexpr int BoxCharacters = 28;

// Pixels a font pixel: larger on larger windows, so that it stays legible.
int Scale(int windowWidth, int windowHeight) { return std::max(1, std::min(windowWidth, windowHeight) / 500); }

// The glyph as glBitmap takes it: rows bottom-up, each row whole bytes,
// most significant bit leftmost, every font pixel scale x scale.
std::vector<GLubyte> Bits(const TGlyph& g, int scale) {
  const int width = GlyphWidth * scale, rowBytes = (width + 7) / 8;
  std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes) * GlyphHeight * scale, 0);
  for (int y = 0; y < GlyphHeight * scale; ++y) {
    // Rows are turned over here: at scale 2, y 0 and 1 read font row 6, the lowest, and y 13 reads
    // row 0.
    const char* row = g.rows[GlyphHeight - 1 - y / scale];
    for (int x = 0; x < width; ++x)
      if (row[x / scale] == '#') bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= 0x80 >> (x % 8);
  }
  return bits;
}

}  // namespace

bool TFpsOverlay::Update(double now) {
  // Whatever was counted before the first call has no start time, so it is dropped.
  if (!started_) {
    started_ = true;
    since_ = now;
    nodes_ = frames_ = 0;
    return false;
  }
  const double elapsed = now - since_;
  // The counts stay and go on growing until a full second is over. Dividing by the real time keeps
  // a late call right: 30 frames in 1.5 seconds give 20.0 fps.
  if (elapsed < 1.0) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f nodes/s  %.1f fps", static_cast<double>(nodes_) / elapsed,
                static_cast<double>(frames_) / elapsed);
  nodes_ = frames_ = 0;
  since_ = now;
  // Compared as printed: 59.96 and 60.04 both read 60.0, which is no change.
  const bool changed = text_ != text;
  text_ = text;
  return changed;
}

// Rectangles that only touch do not meet: with left 2 and width 10, another starting at 12 is
// clear. An empty one meets nothing.
bool TFpsOverlay::Rect::Meets(int otherLeft, int otherTop, int otherWidth, int otherHeight) const {
  return width > 0 && height > 0 && otherWidth > 0 && otherHeight > 0 && otherLeft < left + width &&
         left < otherLeft + otherWidth && otherTop < top + height && top < otherTop + otherHeight;
}

TFpsOverlay::Rect TFpsOverlay::Area(int windowWidth, int windowHeight) const {
  Rect r;
  if (text_.empty()) return r;
  const int s = Scale(windowWidth, windowHeight), pad = 2 * s, margin = 2 * s;
  // The last character needs no gap after it, hence the - s. At scale 1 the box is 168 - 1 + 4 =
  // 171 wide and 11 high.
  r.width = BoxCharacters * Advance * s - s + 2 * pad;
  r.height = GlyphHeight * s + 2 * pad;
  r.left = margin;
  r.top = windowHeight - margin - r.height;
  return r;
}

void TFpsOverlay::Draw(int windowWidth, int windowHeight, unsigned buffer) const {
  if (text_.empty()) return;
  const Rect r = Area(windowWidth, windowHeight);
  const int s = Scale(windowWidth, windowHeight), pad = 2 * s;
  const int bottom = windowHeight - r.top - r.height;  // OpenGL counts rows from the bottom

  const TPixelExactScope scope(windowWidth, windowHeight);
  glDrawBuffer(buffer);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  glColor3ub(0, 0, 0);
  glRecti(r.left, bottom, r.left + r.width, bottom + r.height);
  // Bits pads rows to whole bytes only; at the default alignment of 4, glBitmap would read past
  // the end of the array at scale 1.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glColor3ub(255, 255, 255);  // the raster colour is taken at glRasterPos
  glRasterPos2i(r.left + pad, bottom + pad);
  for (const char c : text_) {
    const TGlyph* glyph = nullptr;
    for (const TGlyph& g : Font)
      if (g.c == c) glyph = &g;
    if (glyph) {
      const std::vector<GLubyte> bits = Bits(*glyph, s);
      // The advance moves the raster position, so the next glyph starts where this cell ends.
      glBitmap(GlyphWidth * s, GlyphHeight * s, 0, 0, static_cast<GLfloat>(Advance * s), 0, bits.data());
    } else {
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(Advance * s), 0, nullptr);  // a space
    }
  }
}

}  // namespace quindle
