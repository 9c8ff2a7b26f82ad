// The list settings as tables: for every kind of grid, node shape, link and
// colour mode, the code a settings record stores for it, the label the setup
// dialog shows for it, and what the scene does with it. The setup dialog's
// lists, quindle-grow's help and the tests' loops over kinds all come from
// here, and so do the words that name them on the Linux host's command
// line.
//
// Stored codes are frozen: a record written by any release keeps its
// meaning. The grid, shape and link lists end with "Random" in the dialog,
// whose code is RandomCode of the table (4, 5 and 3, as every release has
// stored it); a kind added later takes the next free code after the
// existing ones, goes into its table as one more row with its function, and
// shows in the dialog before "Random". A run that asks for "Random" draws
// RandomInt(row count) and takes that row.
//
// No OpenGL header here (the shapes' and links' functions take the run's
// GLU quadric, declared below) and no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/config_record.h"

class GLUquadric;  // GLU's quadric object, as <GL/glu.h> declares it for C++

namespace quindle {

struct TPoint3D;
struct TNode;
class TGrowth;
struct TSceneSettings;

// One table of kinds: rows in dialog order, each with a distinct code.
template <class Row>
struct TKindTable {
  const Row* Rows;
  std::size_t Count;
  // The code of "Random", one of the rows drawn per run; -1: the list has
  // no such item.
  int RandomCode;

  const Row* begin() const { return Rows; }
  const Row* end() const { return Rows + Count; }
  const Row& operator[](std::size_t i) const { return Rows[i]; }
  // The row of a stored code, or null.
  const Row* Find(int code) const {
    for (const Row& row : *this)
      if (row.Code == code) return &row;
    return nullptr;
  }
  // Whether a stored code means something: a row's, or "Random".
  bool Known(int code) const { return code == RandomCode || Find(code) != nullptr; }
  // The largest code the list stores.
  int MaxCode() const {
    int most = RandomCode;
    for (const Row& row : *this) most = row.Code > most ? row.Code : most;
    return most;
  }
};

inline constexpr const char* RandomLabel = "Random";
// The word that names "Random" on a command line.
inline constexpr const char* RandomKeyword = "random";

// --- grid types -------------------------------------------------------------

// How a grid's places map to whole numbers, for the map of occupied places:
// none (any point of the box), whole units on every axis, or half units in
// x on rows RowSpacing apart in y.
enum class TPlaceLayout : std::uint8_t { None, Whole, HalfColumnRows };

struct TGridType {
  std::uint8_t Code;
  const char* Label;    // in the setup dialog's list
  const char* Keyword;  // on a command line (the Linux host's options)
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

extern const TKindTable<TGridType> GridTypes;

// --- colour modes -----------------------------------------------------------

struct TColorMode {
  std::uint8_t Code;
  const char* Label;    // the radio button's caption, accelerator mark included
  const char* Keyword;  // on a command line
  // The colour of a new node, from the setting's colour, the run's single
  // colour and the current group colour (Random per Node draws one).
  ColorRef (*NodeColor)(ColorRef nodeColor, ColorRef runSingleColor, ColorRef groupColor);
};

extern const TKindTable<TColorMode> ColorModes;

// --- node shapes ------------------------------------------------------------

struct TNodeShape {
  std::uint8_t Code;
  const char* Label;
  const char* Keyword;
  // Draws the shape of size s (grid units: the radius, or half the cube's
  // edge) with n slices about the current model-view origin; null: nothing.
  void (*Draw)(GLUquadric* quadric, double s, int n);
};

extern const TKindTable<TNodeShape> NodeShapes;

// --- links ------------------------------------------------------------------

struct TLinkKind {
  std::uint8_t Code;
  const char* Label;
  const char* Keyword;
  // Draws the links from the newest node to every node in the growth's
  // Neighbours, in model coordinates, rods of n slices; null: nothing.
  void (*Draw)(GLUquadric* quadric, const TGrowth& growth, int n);
};

extern const TKindTable<TLinkKind> LinkKinds;

}  // namespace quindle
