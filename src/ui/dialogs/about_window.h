// The modal "About Pelmora" window.
#pragma once

class QWidget;

namespace pelmora::ui {

// Shows the About window modally. The first call creates it, centred on the screen, with
// the figures of that moment; later calls show the same window and the same figures.
void ShowAbout(QWidget* parent);

}  // namespace pelmora::ui
