// Start-up time of the main window: from the harness's first instruction to the first
// turn of the event loop after the window is shown, offscreen. Prints the time and ends
// without closing the window, so no settings file is written.
//
//   pelmora-bench-startup [<program directory>]   (default: the executable's directory)
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "ui/main/start_program.h"

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path directory =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  const auto window = pelmora::ui::StartProgram(directory);
  if (!window) return 1;
  QTimer::singleShot(0, [&] {
    const auto shown = std::chrono::steady_clock::now();
    std::printf("main window shown after %.3f ms\n",
                std::chrono::duration<double, std::milli>(shown - start).count());
    QApplication::exit(0);
  });
  return QApplication::exec();
}
