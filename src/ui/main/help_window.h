// The program's own help viewer: one window showing "plm.hlp" (HTML) at its contents.
#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>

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

  // Reads `path` and shows it from its contents (its top). The path keeps the system's
  // bytes, so a folder name that is not UTF-8 still finds its file. Only a regular file
  // is read, and only its first few MiB. When it cannot be read the window says so in
  // place of the help and the result is false.
  bool openAtContents(const std::filesystem::path& path);

  // Opens `path` at its contents and brings the window to the front. Over a modal window
  // the viewer would be blocked, so it is modal itself then, and not modal otherwise.
  void showAtContents(const std::filesystem::path& path);

  QTextBrowser* browser() const { return browser_; }

  // The keys that close the window (besides the window's own close button).
  static QList<QKeySequence> CloseKeys();

 private:
  HelpBrowser* browser_ = nullptr;
};

// F1 pressed in any window of the program, modal ones included, runs `open`; the key
// goes no further. Lives as long as its parent.
class HelpKey : public QObject {
 public:
  HelpKey(std::function<void()> open, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> open_;
};

}  // namespace pelmora::ui
