// The main window's eight colour schemes, as numbers of the 16-colour VGA palette.
#pragma once

#include <array>
#include <cstdint>

namespace pelmora {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard VGA palette; n outside 0-15 gives black.
Rgb PaletteColour(int n);

struct ColourScheme {
  int background = 0;    // palette number of the window background
  int caption_text = 0;  // palette number of the five caption labels
};

inline constexpr int kColourSchemeCount = 8;
inline constexpr std::array<ColourScheme, kColourSchemeCount> ColourSchemeTable = {{
    {0, 15},  // black, white captions
    {15, 0},  // white, black captions
    {2, 14},  // green, yellow captions (the default)
    {3, 14},  // cyan
    {5, 15},  // magenta, white captions
    {7, 14},  // light grey
    {8, 14},  // dark grey
    {9, 14},  // bright blue
}};

struct SchemeColours {
  Rgb background;
  Rgb caption_text;
  Rgb line;
};

// The colours of scheme `index`. An index with no row (8 or 9 from a damaged settings
// file) gives black captions on black.
SchemeColours ColoursOfScheme(int index);

// The scheme after `index`, in a ring of eight.
constexpr int NextSchemeIndex(int index) { return index + 1 >= kColourSchemeCount ? 0 : index + 1; }

}  // namespace pelmora
