// The setup dialog's arithmetic on the stored NodeSize, apart from any
// window so that it is tested natively. No windows.h here.
#pragma once

namespace quindle {

// The position NodeSizeTB shows for a stored NodeSize: the value times 100,
// rounded to the nearest integer with halves to even, computed in extended
// precision from the stored double, then clamped into the track bar's range
// (limits::NodeSizeStepsMin..NodeSizeStepsMax). A value that is not a number
// shows as the lowest position.
int NodeSizePosition(double nodeSize);

// The NodeSize that a track bar position stands for: position / 100.
double NodeSizeOf(int position);

}  // namespace quindle
