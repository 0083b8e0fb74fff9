#include "ui/main/start_program.h"

#include <QApplication>
#include <QFile>
#include <system_error>

#include "data/messages.h"
#include "ui/common/window_metrics.h"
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

namespace {

// The directory in the system's own bytes: a name that is not valid UTF-8 does not
// survive a QString, and the data files would seem to be missing.
std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  // Wayland desktops match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pelmora.Pelmora"));
  const std::unique_ptr<MainWindow> window = StartProgram(ProgramDirectory());
  if (!window) return 1;
  return QApplication::exec();
}

}  // namespace pelmora::ui
