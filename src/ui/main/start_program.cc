#include "ui/main/start_program.h"

#include <QApplication>
#include <iostream>
#include <optional>
#include <vector>

#include "data/messages.h"
#include "system/program_directory.h"
#include "ui/common/window_metrics.h"
#include "ui/main/command_line.h"
#include "ui/main/message_box.h"

namespace pelmora::ui {

bool CheckDataFiles(const DataFiles& files) { return files.MissingRequiredFiles().empty(); }

namespace {

// The message box says only that files are missing; the system's reason for each goes
// to standard error.
void ReportUnusableFiles(const DataFiles& files) {
  std::vector<FileProblem> problems = files.RequiredFileProblems();
  std::erase_if(problems, [](const FileProblem& problem) { return problem.damaged; });
  std::cerr << "pelmora: data files missing or unusable in " << files.directory().string()
            << ": " << DescribeProblems(problems) << '\n';
}

}  // namespace

std::unique_ptr<MainWindow> StartProgram(const std::filesystem::path& program_directory,
                                         SecondaryWindows windows) {
  // First, so that the missing-files message already has its face.
  InstallFontSubstitutions();
  ProgramState state(program_directory);
  state.settings = LoadSettings(state.settings_location);
  if (!CheckDataFiles(state.files)) {
    ReportUnusableFiles(state.files);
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
  // First, while the working directory a relative argv[0] is resolved against is the
  // one the program was started in. In the system's own bytes: a name that is not valid
  // UTF-8 does not survive a QString.
  const ProgramDirectory program = FindProgramDirectory(argc > 0 ? argv[0] : nullptr);
  if (const std::optional<int> status = AnswerCommandLine(argc, argv, std::cout, std::cerr)) {
    return *status;
  }
  if (const std::optional<const char*> reason = MissingDisplayReason()) {
    std::cerr << "pelmora: cannot open a window: " << *reason << '\n';
    return 1;
  }
  std::optional<PlatformFailureGuard> guard(std::in_place);
  QApplication app(argc, argv);
  guard.reset();
  // Wayland desktops match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pelmora.Pelmora"));
  if (!program.found()) {
    std::cerr << "pelmora: cannot find the program's own directory: " << program.problem
              << '\n';
    InstallFontSubstitutions();
    ShowMessage(nullptr, MessageIcon::kExclamation,
                QString::fromLatin1(messages::kMissingDataFiles));
    return 1;
  }
  const std::unique_ptr<MainWindow> window = StartProgram(program.directory);
  if (!window) return 1;
  return QApplication::exec();
}

}  // namespace pelmora::ui
