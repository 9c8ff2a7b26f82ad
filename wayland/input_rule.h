// What input ends the saver, as the Windows saver form has it: a key
// pressed, a button pressed (or a touch), and pointer movement beyond a
// tolerance: five moves are let pass, the sixth ends it (none counts with
// the record's IgnoreMouse). Portable: the seat's events come in as plain
// calls, so the rule is tested natively.
//
// A move is a pointer position that differs from the last one seen on the
// same surface. Where the pointer enters a surface (the surface appearing
// under it at the start, an output's surface added, or the pointer crossing
// from one output to the next) is where moves are measured from, and no
// move itself, as a cover appearing under the cursor is none on Windows.
// Keys already held when the keyboard comes to a surface end nothing; only
// a new press does.
#pragma once

namespace quindle {

class TInputRule {
 public:
  static constexpr int ToleratedMoves = 5;

  // ignoreMoves: the record's IgnoreMouse; keys and buttons still end it.
  // windowed: --window's ordinary window, which only keys, buttons and
  // its close end (the pointer over a window is no sign of a user back).
  TInputRule(bool ignoreMoves, bool windowed) : countMoves_(!ignoreMoves && !windowed) {}

  // surface: any token naming the surface (its wl_surface); positions in
  // its own units.
  void Enter(const void* surface, double x, double y);
  void Leave(const void* surface);
  void Motion(const void* surface, double x, double y);
  void KeyPressed() { ended_ = true; }
  void ButtonPressed() { ended_ = true; }

  bool Ended() const { return ended_; }
  // Moves counted so far (for --verbose).
  int Moves() const { return moves_; }

 private:
  bool countMoves_;
  bool ended_ = false;
  int moves_ = 0;
  const void* on_ = nullptr;  // the surface the pointer is over; null: none
  double x_ = 0, y_ = 0;
};

}  // namespace quindle
