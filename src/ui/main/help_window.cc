#include "ui/main/help_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "ui/main/ui_texts.h"

namespace pelmora::ui {
namespace {

// A help file of this kind is some hundred kilobytes; more than this is not read.
constexpr qint64 kHelpReadLimit = 4 * 1024 * 1024;

// The first bytes of the help file, when it is a regular file (after symbolic links). A
// named pipe would wait for a writer and a device such as /dev/zero never ends, so the
// file is opened without waiting and looked at before anything is read.
std::optional<QByteArray> ReadHelpFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  QFile file;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  return file.read(kHelpReadLimit);
}

}  // namespace

QVariant HelpBrowser::loadResource(int, const QUrl& name) {
  // The viewer shows the help file as read above and reads nothing itself.
  if (name.adjusted(QUrl::RemoveFragment) == help_url_) return help_bytes_;
  return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QString::fromLatin1(texts::kHelpTitle));
  browser_ = new HelpBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setAccessibleName(QString::fromLatin1(texts::kHelpTitle));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(560, 620);
  for (const QKeySequence& key : CloseKeys()) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
}

QList<QKeySequence> HelpWindow::CloseKeys() {
  return {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
}

bool HelpWindow::openAtContents(const std::filesystem::path& path) {
  std::optional<QByteArray> bytes = ReadHelpFile(path);
  if (!bytes) {
    // The source stays as it was, so a file that turns up later is read afresh below.
    browser_->setPlainText(QString::fromLatin1(texts::kHelpMissing));
    return false;
  }
  const QUrl url = QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
  browser_->help_url_ = url;
  browser_->help_bytes_ = std::move(*bytes);
  // The extension says nothing about HTML, so the type is given.
  if (browser_->source().adjusted(QUrl::RemoveFragment) == url) {
    browser_->reload();
  } else {
    browser_->setSource(url, QTextDocument::HtmlResource);
  }
  browser_->verticalScrollBar()->setValue(0);
  return true;
}

void HelpWindow::showAtContents(const std::filesystem::path& path) {
  // A missing file is reported inside the viewer: the help shows no message box.
  openAtContents(path);
  QWidget* modal = QApplication::activeModalWidget();
  const bool over_modal = modal != nullptr && modal != this;
  const Qt::WindowModality modality = over_modal ? Qt::ApplicationModal : Qt::NonModal;
  if (isVisible() && windowModality() != modality) hide();
  if (!isVisible()) setWindowModality(modality);
  show();
  raise();
  activateWindow();
}

HelpKey::HelpKey(std::function<void()> open, QObject* parent)
    : QObject(parent), open_(std::move(open)) {
  qApp->installEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
      open_();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace pelmora::ui
