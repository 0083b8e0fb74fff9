// The modal "About Pelmora" window.
#pragma once

#include <QDialog>

#include "system/system_figures.h"

class QLabel;
class QPushButton;
class QWidget;

namespace pelmora::ui {

// Shows the About window modally. The first call creates it, centred on the screen, with
// the figures of that moment; later calls show the same window and the same figures.
void ShowAbout(QWidget* parent);

// The window itself, for the function above and for tests.
class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  // Shows the texts of `figures`; Image1 takes `parent`'s window icon when it has one.
  explicit AboutWindow(const SystemFigures& figures, QWidget* parent = nullptr);

  // Centres the window's outer frame on its screen.
  void CentreOnScreen();

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls(const AboutTexts& texts);
  void createPicture(QWidget* parent);

  QPushButton* ok_ = nullptr;
  bool closing_ = false;
};

// The one About window of this run: created (and centred) by the first call, with the
// figures gathered then; the same window afterwards.
AboutWindow* AboutWindowOnce(QWidget* parent);

}  // namespace pelmora::ui
