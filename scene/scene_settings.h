// The settings as the scene may use them: every value of a stored record
// brought into a range that the scene can grow and draw without fault,
// whatever the stored bytes hold. Made once per run (or once per saver
// window) from Config and handed down to the generator and the drawing; no
// part of the scene reads Config itself. No windows.h.
#pragma once

#include "settings/config_record.h"

namespace quindle {

struct TSceneSettings {
  int XCount, YCount, ZCount;  // limits::CountMin..CountMax
  int GridType;                // a code of GridTypes, or its RandomCode
  int NodesType;               // a code of NodeShapes, or its RandomCode
  int LinksType;               // a code of LinkKinds, or its RandomCode
  int ColorMode;               // a code of ColorModes
  ColorRef NodeColor;
  bool Wireframe, FlatShading;
  int DetailLevel;             // limits::DetailMin..DetailMax
  bool ClearScreen, SaveWallpaper, IgnoreMouse, SeparateGroups, RandomOrientation, UseFog;
  int FogDensity;              // 0..100 percent
  double NodeSize;             // finite, 0..1 grid units
};

// The one bounding rule. Counts, detail level and fog density are clamped
// into their ranges (as the setup dialog would show them); NodeSize is
// clamped into 0..1 as well, infinities included (the dialog shows +inf as
// 1.00 and stores 1.00, so a visit to the dialog does not change the
// picture), and a NaN, which is no size at all, becomes the default 0.2; a
// list code that means nothing (no kind of the list has it, and it is not
// the list's "Random") becomes the default of that setting, and a colour
// mode that means nothing becomes "Single Persistent" (which the setup
// dialog shows for such a value). Booleans: nonzero is on.
TSceneSettings Bounded(const TConfiguration& record);

}  // namespace quindle
