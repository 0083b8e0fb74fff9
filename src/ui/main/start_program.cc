#include "ui/main/start_program.h"

#include <QApplication>

#include "data/messages.h"
#include "ui/dialogs/window_metrics.h"
#include "ui/main/message_box.h"

namespace pelmora::ui {

bool CheckDataFiles(const DataFiles& files) { return files.MissingRequiredFiles().empty(); }

std::unique_ptr<MainWindow> StartProgram(const std::filesystem::path& program_directory,
                                         SecondaryWindows windows) {
  // First, so that the missing-files message already has its face.
  InstallFontSubstitutions();
  ProgramState state(program_directory);
  state.settings = LoadSettings(state.settings_location);
  if (!CheckDataFiles(state.files)) {
    ShowMessage(nullptr, MessageIcon::kExclamation,
                QString::fromLatin1(messages::kMissingDataFiles));
    return nullptr;
  }
  state.states = LoadStateAbbreviations(state.files);
  auto window = std::make_unique<MainWindow>(std::move(state), std::move(windows));
  window->showFirstTime();
  return window;
}

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::filesystem::path directory = QCoreApplication::applicationDirPath().toStdString();
  const std::unique_ptr<MainWindow> window = StartProgram(directory);
  if (!window) return 1;
  return QApplication::exec();
}

}  // namespace pelmora::ui
