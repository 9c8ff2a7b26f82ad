// The kinds of the list settings (grid types, node shapes, link kinds,
// colour modes) as words: for every kind the code a settings record stores
// for it, the label the setup dialog shows for it, and the keyword that
// names it on a command line. The setup dialog's lists, the Unix hosts'
// options, quindle-grow's help and a settings page all take their words
// from here; what the scene does with each kind is its own table, keyed by
// the same codes and rows in the same order (scene/kinds.h).
//
// Stored codes are frozen: a record written by any release keeps its
// meaning. The grid, shape and link lists end with "Random" in the dialog,
// whose code is RandomCode of the list (4, 5 and 3, as every release has
// stored it); a kind added later takes the next free code after the
// existing ones, goes into its list as one more row (and into the scene's
// table as one more row with its function), and shows in the dialog before
// "Random". A run that asks for "Random" draws RandomInt(row count) and
// takes that row.
//
// Portable: no OpenGL, no windows.h, no file I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/config_record.h"

namespace quindle {

// Rows keyed by a stored code, in the setup dialog's order, each code once.
template <class Row>
struct TCodeTable {
  const Row* Rows;
  std::size_t Count;

  const Row* begin() const { return Rows; }
  const Row* end() const { return Rows + Count; }
  const Row& operator[](std::size_t i) const { return Rows[i]; }
  // The row of a stored code, or null.
  const Row* Find(int code) const {
    for (const Row& row : *this)
      if (row.Code == code) return &row;
    return nullptr;
  }
};

// One kind of a list setting, in words.
struct TKind {
  std::uint8_t Code;
  // In the setup dialog's list, or the caption of its radio button; '&'
  // marks the accelerator key's letter (ShownLabel gives the text without).
  const char* Label;
  const char* Keyword;  // on a command line: lower case, no blanks
};

// A list setting's kinds, and its "Random".
struct TKindList : TCodeTable<TKind> {
  // The code of "Random", one of the rows drawn per run; -1: the list has
  // no such item.
  int RandomCode;

  // Whether a stored code means something: a row's, or "Random".
  bool Known(int code) const { return code == RandomCode || Find(code) != nullptr; }
  // The largest code the list stores.
  int MaxCode() const {
    int most = RandomCode;
    for (const TKind& row : *this) most = row.Code > most ? row.Code : most;
    return most;
  }
};

inline constexpr const char* RandomLabel = "Random";
// The word that names "Random" on a command line.
inline constexpr const char* RandomKeyword = "random";

extern const TKindList GridTypes;   // GridType: grid:: codes
extern const TKindList NodeShapes;  // NodesType: nodes:: codes
extern const TKindList LinkKinds;   // LinksType: links:: codes
extern const TKindList ColorModes;  // ColorMode: colors:: codes; no "Random"

// A label as it shows: without its accelerator mark ("&Random per Node" is
// "Random per Node"; "&&" is a plain '&').
std::string ShownLabel(const char* label);

}  // namespace quindle
