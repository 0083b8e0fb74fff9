// The program's own help viewer: one window showing "plm.hlp" (HTML) at its contents.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace pelmora::ui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Loads `path` and shows it from its contents (its top). When the file cannot be read
  // the window says so in place of the help and the result is false.
  bool openAtContents(const QString& path);

  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace pelmora::ui
