/*
 * Turns a scheme index into RGB values by way of palette numbers: the table row names two of them,
 * and PaletteColour converts each.
 */
#include "settings/colour_schemes.h"

namespace pelmora {

Rgb PaletteColour(int n) {
  static constexpr std::array<Rgb, 16> kVga = {{
      {0, 0, 0},
      {0, 0, 128},
      {0, 128, 0},
      {0, 128, 128},
      {128, 0, 0},
      {128, 0, 128},
      {128, 128, 0},
      {192, 192, 192},
      {128, 128, 128},
      {0, 0, 255},
      {0, 255, 0},
      {0, 255, 255},
      {255, 0, 0},
      {255, 0, 255},
      {255, 255, 0},
      {255, 255, 255},
  }};
  if (n < 0 || n >= static_cast<int>(kVga.size())) return Rgb{};
  return kVga[static_cast<std::size_t>(n)];
}

SchemeColours ColoursOfScheme(int index) {
  SchemeColours colours;
  // Scheme 1 has a white background, so its line is black. Other indexes get a white line, even
  // those without a table row, because this is set before the range check.
  colours.line = PaletteColour(index == 1 ? 0 : 15);
  if (index >= 0 && index < kColourSchemeCount) {
    const ColourScheme& row = ColourSchemeTable[static_cast<std::size_t>(index)];
    colours.background = PaletteColour(row.background);
    colours.caption_text = PaletteColour(row.caption_text);
  } else {
    colours.background = PaletteColour(0);
    colours.caption_text = PaletteColour(0);
  }
  return colours;
}

}  // namespace pelmora
