// Geometry and fonts shared by the two windows.
#pragma once

#include <QFont>
#include <QRect>

#include "ui/common/twips.h"

namespace pelmora::ui {

constexpr int Px(int twips) { return twips::ToPixels(twips); }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return twips::Rect(left, top, width, height);
}

// The window design names faces this platform lacks; each is mapped once to an installed
// face of the same kind and metrics, so that no other installed font can take its place.
//   "Courier"       -> Liberation Mono (8 px per character at 9.75 points bold)
//   "MS Sans Serif" -> Liberation Sans (metric-compatible)
//   "System"        -> Liberation Sans Narrow: a bold proportional face narrow enough
//                      for the About window's figures of a machine with gigabytes free
void InstallFontSubstitutions();

// `family` at `points`, bold or not, after InstallFontSubstitutions.
QFont DesignFont(const char* family, double points, bool bold);

}  // namespace pelmora::ui
