// The window layouts are given in twips; Qt works in logical pixels. 15 twips are one
// pixel at 96 dpi, and this is the only place that knows it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pelmora::ui::twips {

inline constexpr int kTwipsPerPixel = 15;

// Rounded to the nearest pixel (the layouts use non-negative values only).
constexpr int ToPixels(int twips) { return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel); }

inline QPoint Point(int left, int top) { return {ToPixels(left), ToPixels(top)}; }
inline QSize Size(int width, int height) { return {ToPixels(width), ToPixels(height)}; }
inline QRect Rect(int left, int top, int width, int height) {
  return {Point(left, top), Size(width, height)};
}

}  // namespace pelmora::ui::twips
