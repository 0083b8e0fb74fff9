/*
 * Builds the sentences for the screen reader as plain strings from the texts passed in, without
 * touching any widget.
 */
#include "ui/main/announcements.h"

#include "ui/common/qt_text.h"

namespace pelmora::ui {

QString ResultAnnouncement(const QString& city, const QString& state, const QString& zip,
                           const QString& area_code_caption, const QString& county) {
  QString sentence =
      TrimBlanks(city) + QStringLiteral(", ") + TrimBlanks(state) + u' ' + TrimBlanks(zip);
  QString area = TrimBlanks(area_code_caption);
  // The brackets go only as a pair: "(217)" becomes "217". The second trim then empties a caption
  // such as "( )", which leaves the area code out.
  if (area.startsWith(u'(') && area.endsWith(u')')) area = area.mid(1, area.size() - 2);
  area = TrimBlanks(area);
  if (!area.isEmpty()) sentence += QStringLiteral(", area code ") + area;
  const QString county_name = TrimBlanks(county);
  if (!county_name.isEmpty()) sentence += QStringLiteral(", county ") + county_name;
  return sentence;
}

QString CopyConfirmation(const QString& copied) {
  // The three-line layout is read as one line.
  return QStringLiteral("Copied: ") + copied.simplified();
}

}  // namespace pelmora::ui
