#include "ui/common/accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QtGlobal>
#include <algorithm>
#include <utility>

namespace pelmora::ui {
namespace {

constexpr const char* kValueLabelProperty = "pelmora_value_label";
constexpr const char* kNamedByValueProperty = "pelmora_named_by_value";
constexpr const char* kSeparatorProperty = "pelmora_separator";

// The one attribute run of a plain text: all of it, whatever the offset.
QString WholeTextRun(int length, int* start, int* end) {
  *start = 0;
  *end = length;
  return {};
}

// A value label. Its text is read only: no caret, no selection.
class ValueLabelInterface : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ValueLabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return read();
    if (kind == QAccessible::Name && namedByValue()) return read();
    return QAccessibleWidget::text(kind);
  }

  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return read().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(read().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    return WholeTextRun(characterCount(), start, end);
  }

 private:
  bool namedByValue() const { return widget()->property(kNamedByValueProperty).toBool(); }
  // A label read by its value reads it without the blanks a record field leaves.
  QString read() const {
    const QString shown = static_cast<const QLabel*>(widget())->text();
    return namedByValue() ? shown.trimmed() : shown;
  }
};

// A line edit as Qt's own interface gives it, but with attribute runs that cover the
// text. Character places are measured from the start of the text: the line edit's
// scrolling is private, and only a long text scrolled away from its start is off.
class LineEditInterface : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
 public:
  explicit LineEditInterface(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.selectableText = true;
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return edit()->text();
    return QAccessibleWidget::text(kind);
  }
  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind != QAccessible::Value) {
      QAccessibleWidget::setText(kind, text);
      return;
    }
    if (!edit()->isReadOnly()) edit()->setText(text);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = *start + static_cast<int>(edit()->selectedText().size());
    // The boxes select their text without the blanks after it, and a matches-window
    // choice leaves the City box padded. Blanks are nothing a listener hears: a selection
    // followed by blanks only is reported to the end, so that a reader that says
    // "selected" only for a whole text (Orca 48) says it here too.
    const QString text = edit()->text();
    if (std::all_of(text.cbegin() + *end, text.cend(), [](QChar c) { return c == u' '; })) {
      *end = static_cast<int>(text.size());
    }
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
  QString text(int start, int end) const override { return edit()->text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString text = edit()->text();
    if (offset < 0 || offset >= text.size()) return {};
    const QFontMetrics metrics(edit()->font());
    const QRect inside = edit()->contentsRect().marginsRemoved(edit()->textMargins());
    const int left = inside.left() + 2 + metrics.horizontalAdvance(text.left(offset));
    const int top = inside.top() + (inside.height() - metrics.height()) / 2;
    const QRect local(left, top, metrics.horizontalAdvance(text.at(offset)), metrics.height());
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }
  QString attributes(int, int* start, int* end) const override {
    return WholeTextRun(characterCount(), start, end);
  }

  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    if (edit()->isReadOnly()) return;
    edit()->setText(edit()->text().replace(start, end - start, text));
  }

 private:
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

// What a window says through a screen reader that knows no announcements: a notification
// object of its own, which appears with the message as its name. Not one of the
// window's children, so that nothing else reads it.
class Announcer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  QString message;
};

class AnnouncerInterface : public QAccessibleObject {
 public:
  explicit AnnouncerInterface(Announcer* announcer) : QAccessibleObject(announcer) {}

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? static_cast<Announcer*>(object())->message : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }
  QRect rect() const override { return {}; }
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  if (class_name == QLatin1String(Announcer::staticMetaObject.className())) {
    return new AnnouncerInterface(static_cast<Announcer*>(object));
  }
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (object->property(kValueLabelProperty).toBool()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return new ValueLabelInterface(label);
  }
  if (object->property(kSeparatorProperty).toBool()) {
    return new QAccessibleWidget(widget, QAccessible::Separator);
  }
  if (class_name == QLatin1String("QLineEdit")) {
    return new LineEditInterface(static_cast<QLineEdit*>(widget));
  }
  return nullptr;
}

AnnouncementHandler& CurrentAnnouncementHandler() {
  static AnnouncementHandler handler;
  return handler;
}

void InstallFactoryOnce() {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}

}  // namespace

void NameValueLabel(QLabel* label, const QString& name) {
  InstallFactoryOnce();
  label->setProperty(kValueLabelProperty, true);
  label->setAccessibleName(name);
}

void MarkAsValueLabel(QLabel* label, QLabel* caption) {
  InstallFactoryOnce();
  label->setProperty(kValueLabelProperty, true);
  label->setProperty(kNamedByValueProperty, true);
  // A caption's buddy is what it labels, both ways round.
  caption->setBuddy(label);
}

void SetShownValue(QLabel* label, const QString& text) {
  const QString old = label->text();
  label->setText(text);
  if (old == text || !QAccessible::isActive()) return;
  QAccessibleTextUpdateEvent update(label, 0, old, text);
  QAccessible::updateAccessibility(&update);
  if (label->property(kNamedByValueProperty).toBool()) {
    QAccessibleEvent renamed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

void MarkAsSeparator(QWidget* widget) {
  InstallFactoryOnce();
  widget->setProperty(kSeparatorProperty, true);
}

void InstallLineEditInterface() { InstallFactoryOnce(); }

void Announce(QObject* context, const QString& message) {
  if (context == nullptr || message.isEmpty()) return;
  if (const AnnouncementHandler& handler = CurrentAnnouncementHandler()) {
    handler(context, message);
    return;
  }
  if (!QAccessible::isActive()) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QAccessibleAnnouncementEvent event(context, message);
  QAccessible::updateAccessibility(&event);
#else
  InstallFactoryOnce();
  QObject* owner = context->isWidgetType() ? static_cast<QWidget*>(context)->window() : context;
  auto* announcer = owner->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
  if (announcer == nullptr) announcer = new Announcer(owner);
  // Orca speaks a notification when it appears; it has to disappear first each time.
  QAccessibleEvent hidden(announcer, QAccessible::ObjectHide);
  QAccessible::updateAccessibility(&hidden);
  announcer->message = message;
  QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
#endif
}

AnnouncementHandler SetAnnouncementHandler(AnnouncementHandler handler) {
  return std::exchange(CurrentAnnouncementHandler(), std::move(handler));
}

}  // namespace pelmora::ui

#include "accessibility.moc"
