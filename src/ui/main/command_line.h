// What the window program does before it opens a window: --help and --version, and a
// plain one-line answer when no window can be opened.
#pragma once

#include <optional>
#include <ostream>

namespace pelmora::ui {

// Answers the command line when it asks for no window: --help or --version prints its
// text and gives 0 (1 when the text cannot be written), anything else is a usage error
// (2). nullopt for a bare `pelmora`, which opens the window.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

// Why no window can be opened with this environment, or nullopt when one may be:
// without a platform chosen by QT_QPA_PLATFORM, Qt needs DISPLAY or WAYLAND_DISPLAY.
std::optional<const char*> MissingDisplayReason();

// Until the returned guard ends, a failure of Qt's platform plugin ends the program with
// one line on standard error naming the plugin's reason and exit status 1, in place of
// Qt's abort.
class PlatformFailureGuard {
 public:
  PlatformFailureGuard();
  ~PlatformFailureGuard();
  PlatformFailureGuard(const PlatformFailureGuard&) = delete;
  PlatformFailureGuard& operator=(const PlatformFailureGuard&) = delete;
};

}  // namespace pelmora::ui
