// The program's own help viewer: one window showing "plm.hlp" (HTML) at its contents.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace pelmora::ui {

// The viewer's page: it shows the bytes its window read and loads nothing by itself.
class HelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  friend class HelpWindow;
  QUrl help_url_;
  QByteArray help_bytes_;
};

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Reads `path` and shows it from its contents (its top). Only a regular file is read,
  // and only its first few MiB. When it cannot be read the window says so in place of
  // the help and the result is false.
  bool openAtContents(const QString& path);

  QTextBrowser* browser() const { return browser_; }

 private:
  HelpBrowser* browser_ = nullptr;
};

}  // namespace pelmora::ui
