#include "ui/main/help_window.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/main/ui_texts.h"

namespace pelmora::ui {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QString::fromLatin1(texts::kHelpTitle));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setAccessibleName(QString::fromLatin1(texts::kHelpTitle));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(560, 620);
}

bool HelpWindow::openAtContents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // The source stays as it was, so a file that turns up later is read afresh below.
    browser_->setPlainText(QString::fromLatin1(texts::kHelpMissing));
    return false;
  }
  file.close();
  const QUrl url = QUrl::fromLocalFile(path);
  // The extension says nothing about HTML, so the type is given.
  if (browser_->source().adjusted(QUrl::RemoveFragment) == url) {
    browser_->reload();
  } else {
    browser_->setSource(url, QTextDocument::HtmlResource);
  }
  browser_->verticalScrollBar()->setValue(0);
  return true;
}

}  // namespace pelmora::ui
