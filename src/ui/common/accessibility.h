// What screen readers and other assistive tools see of the windows, beyond what Qt
// gives each widget by itself.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QObject;
class QWidget;

namespace pelmora::ui {

// A label that shows a value: read as `name`, with the shown value as its text. Set it
// before the label's text, so that the first reading already knows it.
void NameValueLabel(QLabel* label, const QString& name);

// A label that shows a value: read by that value (without the blanks around it), and
// labelled by `caption`, which becomes its label in turn. Set it before the label's text.
void MarkAsValueLabel(QLabel* label, QLabel* caption);

// Changes a value label's shown text and tells assistive tools that its name and text
// changed (a label's text change is otherwise not reported).
void SetShownValue(QLabel* label, const QString& text);

// A widget that only draws a rule: read as a separator, without a name.
void MarkAsSeparator(QWidget* widget);

// Every line edit of the program reports its text as one attribute run that covers it
// (Qt's own reports empty runs, and a screen reader then reads one character short).
// Idempotent; the windows call it when they are built.
void InstallLineEditInterface();

// Has a screen reader speak `message` once, without moving the focus. `context` is an
// object of the window the message is about.
void Announce(QObject* context, const QString& message);

// Replaces what Announce does (tests listen this way) and returns the previous
// replacement; an empty function restores the screen reader.
using AnnouncementHandler = std::function<void(QObject* context, const QString& message)>;
AnnouncementHandler SetAnnouncementHandler(AnnouncementHandler handler);

}  // namespace pelmora::ui
