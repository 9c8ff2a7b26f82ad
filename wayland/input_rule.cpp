#include "wayland/input_rule.h"

namespace quindle {

void TInputRule::Enter(const void* surface, double x, double y) {
  on_ = surface;
  x_ = x;
  y_ = y;
}

void TInputRule::Leave(const void* surface) {
  if (on_ == surface) on_ = nullptr;
}

void TInputRule::Motion(const void* surface, double x, double y) {
  if (surface != on_) {
    // Motion without an enter seen first: where it is now is the reference.
    Enter(surface, x, y);
    return;
  }
  if (x == x_ && y == y_) return;  // not a movement
  x_ = x;
  y_ = y;
  if (!countMoves_) return;
  if (++moves_ > ToleratedMoves) ended_ = true;
}

}  // namespace quindle
