#include "ui/common/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace pelmora::ui {
namespace {

constexpr const char* kValueLabelProperty = "pelmora_value_label";
constexpr const char* kSeparatorProperty = "pelmora_separator";

// A value label: its name is the caption it stands for, its text the value shown.
class ValueLabelInterface : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ValueLabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return shown();
    return QAccessibleWidget::text(kind);
  }

  // The text interface: read only, no caret, no selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return shown().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  QString shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (object->property(kValueLabelProperty).toBool()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return new ValueLabelInterface(label);
  }
  if (object->property(kSeparatorProperty).toBool()) {
    return new QAccessibleWidget(widget, QAccessible::Separator);
  }
  return nullptr;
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

void SetShownValue(QLabel* label, const QString& text) {
  const QString old = label->text();
  label->setText(text);
  if (old != text && QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(label, 0, old, text);
    QAccessible::updateAccessibility(&event);
  }
}

void MarkAsSeparator(QWidget* widget) {
  InstallFactoryOnce();
  widget->setProperty(kSeparatorProperty, true);
}

}  // namespace pelmora::ui
