/*
 * Builds fonts by design family name, registering the substitutes first.
 */
#include "ui/common/window_metrics.h"

namespace pelmora::ui {

void InstallFontSubstitutions() {
  // insertSubstitution ignores a pair it already has.
  QFont::insertSubstitution("Courier", "Liberation Mono");
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  QFont::insertSubstitution("System", "Liberation Sans Narrow");
}

QFont DesignFont(const char* family, double points, bool bold) {
  InstallFontSubstitutions();
  // The font keeps the requested family name; Qt applies the substitute when it matches a face.
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace pelmora::ui
