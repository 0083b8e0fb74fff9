// What screen readers and other assistive tools see of the windows, beyond what Qt
// gives each widget by itself.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace pelmora::ui {

// A label that shows a value: read as `name`, with the shown value as its text. Set it
// before the label's text, so that the first reading already knows it.
void NameValueLabel(QLabel* label, const QString& name);

// Changes a value label's shown text and tells assistive tools that its text changed
// (a named label's text change is otherwise not reported).
void SetShownValue(QLabel* label, const QString& text);

// A widget that only draws a rule: read as a separator, without a name.
void MarkAsSeparator(QWidget* widget);

}  // namespace pelmora::ui
