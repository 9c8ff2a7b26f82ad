// What the scene does with each kind of the list settings: for every grid
// type its candidate places, acceptance window and link rule, for every
// colour mode how a node gets its colour, for every node shape and link
// kind its drawing. Each table holds the codes of its list of words
// (settings/kinds.h: the codes, the setup dialog's labels, the keywords),
// row for row in the same order, and a test holds the two to that; adding
// a kind is a row there and a row here.
//
// No OpenGL header here (the shapes' and links' functions take the run's
// GLU quadric, declared below) and no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/config_record.h"
#include "settings/kinds.h"

class GLUquadric;  // GLU's quadric object, as <GL/glu.h> declares it for C++

namespace quindle {

struct TPoint3D;
struct TNode;
class TGrowth;
struct TSceneSettings;

// --- grid types -------------------------------------------------------------

// How a grid's places map to whole numbers, for the map of occupied places:
// none (any point of the box), whole units on every axis, or half units in
// x on rows RowSpacing apart in y.
enum class TPlaceLayout : std::uint8_t { None, Whole, HalfColumnRows };

struct TGridGrowth {
  std::uint8_t Code;  // a code of GridTypes
  // One random candidate place, drawn from the shared random source in the
  // grid's fixed order, for a box of the settings' counts.
  TPoint3D (*Candidate)(const TSceneSettings& settings);
  // Acceptance window, grid units, both bounds strict: a candidate whose
  // nearest node lies at d is accepted when Low < d < High. An earlier node
  // at distance e is linked when Low < e < High, or, with ExactLink, when
  // e == 1.0 exactly (places on whole units).
  double Low, High;
  bool ExactLink;
  // Places in one row along x, for the run's target count.
  int (*Columns)(int xCount);
  TPlaceLayout Places;

  bool Accepts(double d) const { return Low < d && d < High; }
  bool Links(double e) const { return ExactLink ? e == 1.0 : Low < e && e < High; }
};

extern const TCodeTable<TGridGrowth> GridGrowth;

// --- colour modes -----------------------------------------------------------

struct TNodeColoring {
  std::uint8_t Code;  // a code of ColorModes
  // The colour of a new node, from the setting's colour, the run's single
  // colour and the current group colour (Random per Node draws one).
  ColorRef (*NodeColor)(ColorRef nodeColor, ColorRef runSingleColor, ColorRef groupColor);
};

extern const TCodeTable<TNodeColoring> NodeColoring;

// --- node shapes ------------------------------------------------------------

struct TShapeDrawing {
  std::uint8_t Code;  // a code of NodeShapes
  // Draws the shape of size s (grid units: the radius, or half the cube's
  // edge) with n slices about the current model-view origin; null: nothing.
  void (*Draw)(GLUquadric* quadric, double s, int n);
};

extern const TCodeTable<TShapeDrawing> ShapeDrawing;

// --- links ------------------------------------------------------------------

struct TLinkDrawing {
  std::uint8_t Code;  // a code of LinkKinds
  // Draws the links from the newest node to every node in the growth's
  // Neighbours, in model coordinates, rods of n slices; null: nothing.
  void (*Draw)(GLUquadric* quadric, const TGrowth& growth, int n);
};

extern const TCodeTable<TLinkDrawing> LinkDrawing;

}  // namespace quindle
