// The --fps overlay: nodes a second and frames a second (copies to the
// screen), in a small box in the lower left corner, updated about once a
// second. It lies on the picture, not in it: where the picture is kept in a
// back buffer, the presenter (x11_presenter.h) draws the box there only for
// the moment of its own copy and keeps every other copy off its place.
//
// The text is drawn with glBitmap from a small font of its own (digits and
// the few letters it needs), which every GLX server draws alike.
#pragma once

#include <cstdint>
#include <string>

namespace quindle {

class TFpsOverlay {
 public:
  void CountNodes(std::uint64_t nodes) { nodes_ += nodes; }
  void CountFrame() { ++frames_; }

  // now: the monotonic clock, in seconds. The first call starts the count;
  // once a second or more has passed since the last text, the rates over
  // that time become the text. True when the text changed.
  bool Update(double now);
  // "12.5 nodes/s  60.0 fps"; empty until the first second has passed.
  const std::string& Text() const { return text_; }

  // The box on a window of that size, in window pixels with rows from the
  // top; the same for every text (so that a new text covers the last one
  // whole); empty (width 0) while there is no text.
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool Meets(int otherLeft, int otherTop, int otherWidth, int otherHeight) const;
    bool operator==(const Rect& o) const {
      return left == o.left && top == o.top && width == o.width && height == o.height;
    }
  };
  Rect Area(int windowWidth, int windowHeight) const;

  // Draws the box and its text into buffer (a GLenum: GL_FRONT or GL_BACK)
  // of the current context, without flushing; every OpenGL state it
  // changes is restored. Nothing while there is no text.
  void Draw(int windowWidth, int windowHeight, unsigned buffer) const;

 private:
  std::uint64_t nodes_ = 0, frames_ = 0;
  bool started_ = false;
  double since_ = 0;
  std::string text_;
};

}  // namespace quindle
