/*
 * Handles what comes before the first window: it answers the command line, checks the environment
 * for a display, and turns a fatal Qt message into one line and exit status 1. The guard's
 * constructor, its destructor and the message handler share file-level state: the earlier handler,
 * a duplicate of standard error and the temporary file standing in for it. Only one guard may
 * exist at a time, since a second would overwrite that state.
 */
#include "ui/main/command_line.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pelmora::ui {
namespace {

constexpr std::string_view kProgram = "pelmora";
constexpr std::string_view kUsage = "usage: pelmora [--help | --version]\n";
constexpr std::string_view kHelp =
    "Opens the Pelmora window, which looks up US ZIP codes, places, telephone area\n"
    "codes and counties in the data files next to the program.\n"
    "\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "The window needs a graphical display (DISPLAY or WAYLAND_DISPLAY). F1 in the\n"
    "window opens its help; pelmora-lookup(1) answers the same questions in a terminal.\n"
    "\n"
    "Exit status: 0 the window was closed or the text written, 1 no window could be\n"
    "opened, a required data file is missing, or the text could not be written,\n"
    "2 usage error.\n";

bool WriteOut(std::ostream& out, std::string_view text, std::ostream& err) {
  out << text;
  // Flushed before the test, so that a write error still waiting in the buffer also gives exit
  // status 1.
  out.flush();
  if (out) return true;
  err << kProgram << ": cannot write the output\n";
  return false;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view option = argv[1];
  if (argc == 2 && (option == "--help" || option == "-h")) {
    return WriteOut(out, std::string(kUsage) + '\n' + std::string(kHelp), err) ? 0 : 1;
  }
  if (argc == 2 && option == "--version") {
    return WriteOut(out, std::string(kProgram) + " (Pelmora) " PELMORA_VERSION "\n", err) ? 0 : 1;
  }
  // `pelmora --help x` comes this far because argc is 3, and is answered with "unexpected argument
  // 'x'".
  const std::string_view extra = argc == 2 ? option : std::string_view(argv[2]);
  err << kProgram << ": "
      << (option == "--help" || option == "-h" || option == "--version" ? "unexpected argument '"
                                                                        : "unknown option '")
      << extra << "'\n"
      << kUsage;
  return 2;
}

std::optional<const char*> MissingDisplayReason() {
  // Tested first because a chosen platform such as "offscreen" needs no display; a variable set to
  // nothing counts as unset.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return std::nullopt;
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "no DISPLAY or WAYLAND_DISPLAY is set";
}

namespace {

QtMessageHandler previous_handler = nullptr;
int saved_stderr = -1;
std::FILE* captured_stderr = nullptr;
// The platform plugin's own words, kept until Qt gives up on it.
QByteArray& PlatformReason() {
  static QByteArray reason;
  return reason;
}

void OnPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    QByteArray reason = PlatformReason();
    // With no earlier platform warning, the first line of the fatal message itself serves as the
    // reason.
    if (reason.isEmpty()) reason = text.section(u'\n', 0, 0).toLocal8Bit();
    const QByteArray line = "pelmora: cannot open a window: " + reason + '\n';
    // While the guard holds, descriptor 2 leads to the temporary file, so the line must go to the
    // saved duplicate to be seen.
    const int fd = saved_stderr >= 0 ? saved_stderr : STDERR_FILENO;
    // The process ends here: a short write has nobody left to tell.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), line.size());
    // Returning would let Qt abort; _Exit also skips static destructors and exit handlers.
    std::_Exit(1);
  }
  const bool from_platform =
      context.category != nullptr && std::string_view(context.category).starts_with("qt.qpa");
  if (from_platform) {
    // Only the first warning or worse is kept; later platform messages are swallowed without
    // replacing it.
    if (PlatformReason().isEmpty() && type != QtInfoMsg && type != QtDebugMsg) {
      PlatformReason() = text.trimmed().toLocal8Bit();
    }
    return;
  }
  if (previous_handler != nullptr) previous_handler(type, context, text);
}

}  // namespace

PlatformFailureGuard::PlatformFailureGuard() {
  PlatformReason().clear();
  previous_handler = qInstallMessageHandler(&OnPlatformMessage);
  // Display libraries print their own complaints straight to the file: they are held
  // back, shown only when the window opens after all.
  std::fflush(stderr);
  captured_stderr = std::tmpfile();
  // Without a temporary file standard error stays as it is, and the null pointer tells the
  // destructor to restore nothing.
  if (captured_stderr != nullptr) {
    saved_stderr = ::dup(STDERR_FILENO);
    if (saved_stderr < 0 || ::dup2(::fileno(captured_stderr), STDERR_FILENO) < 0) {
      if (saved_stderr >= 0) ::close(saved_stderr);
      saved_stderr = -1;
      std::fclose(captured_stderr);
      captured_stderr = nullptr;
    }
  }
}

PlatformFailureGuard::~PlatformFailureGuard() {
  qInstallMessageHandler(previous_handler);
  previous_handler = nullptr;
  if (captured_stderr == nullptr) return;
  // Text still buffered belongs in the temporary file, so it is flushed before descriptor 2 is
  // switched back.
  std::fflush(stderr);
  ::dup2(saved_stderr, STDERR_FILENO);
  ::close(saved_stderr);
  saved_stderr = -1;
  // The writes left the shared file position at the end; reading must start from the top.
  std::rewind(captured_stderr);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, captured_stderr)) > 0;) {
    std::fwrite(buffer, 1, n, stderr);
  }
  std::fclose(captured_stderr);
  captured_stderr = nullptr;
}

}  // namespace pelmora::ui
