// The window program's command line, answered before any window: the options, their
// texts and exit statuses, usage errors, and the check for a display.
#include "ui/main/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pelmora::ui {
namespace {

// Checks how the program answers its command line before any window exists. Answered passes the
// arguments to AnswerCommandLine with string streams in place of the standard ones and packs the
// exit status and both texts into an Answer. An empty status means the window should open, while
// 0, 1 and 2 end the program after a printed answer, a failed write or a usage error. The display
// test works differently: its input is the process environment, which it sets before each call of
// MissingDisplayReason.
struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Puts the program name in front, so args holds just what a user types after it: Answered({"-h"})
// passes a count of 2. With out_override the output goes to that stream and Answer.out stays
// empty.
Answer Answered(std::vector<const char*> args, std::ostream* out_override = nullptr) {
  args.insert(args.begin(), "pelmora");
  std::ostringstream out;
  std::ostringstream err;
  Answer answer;
  answer.status = AnswerCommandLine(static_cast<int>(args.size()), args.data(),
                                    out_override != nullptr ? *out_override : out, err);
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

TEST(CommandLineTest, BareCommandOpensTheWindow) {
  const Answer answer = Answered({});
  EXPECT_EQ(answer.status, std::nullopt);
  EXPECT_EQ(answer.out, "");
  EXPECT_EQ(answer.err, "");
}

TEST(CommandLineTest, HelpAndVersionPrintAndEnd) {
  const Answer help = Answered({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: pelmora [--help | --version]\n")) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Answered({"-h"}).out, help.out);

  const Answer version = Answered({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pelmora (Pelmora) " PELMORA_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // An argument after a complete option is an error even if it is a valid option itself, as in
  // "--version --help". Options match as a whole, so "--versions" is unknown.
  const Case cases[] = {
      {{"-x"}, "pelmora: unknown option '-x'\n"},
      {{"62701"}, "pelmora: unknown option '62701'\n"},
      {{"--help", "more"}, "pelmora: unexpected argument 'more'\n"},
      {{"--version", "--help"}, "pelmora: unexpected argument '--help'\n"},
      {{"--versions"}, "pelmora: unknown option '--versions'\n"},
  };
  for (const Case& c : cases) {
    const Answer answer = Answered(c.args);
    EXPECT_EQ(answer.status, 2) << c.message;
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, std::string(c.message) + "usage: pelmora [--help | --version]\n");
  }
}

TEST(CommandLineTest, UnwritableOutputIsExitOne) {
  std::ostringstream broken;
  // A stream with badbit set refuses all writes, so printing fails without a full disk or a closed
  // pipe.
  broken.setstate(std::ios::badbit);
  for (const char* option : {"--help", "--version"}) {
    const Answer answer = Answered({option}, &broken);
    EXPECT_EQ(answer.status, 1) << option;
    EXPECT_EQ(answer.err, "pelmora: cannot write the output\n");
  }
}

TEST(CommandLineTest, DisplayIsNeededOnlyWithoutAChosenPlatform) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool missing;
  };
  // An empty variable counts as unset, so both cases in the first row lack a display. A chosen
  // platform such as offscreen needs none.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true},      {"", "", "", true},
      {nullptr, ":0", nullptr, false},        {nullptr, nullptr, "wayland-0", false},
      {"offscreen", nullptr, nullptr, false},
  };
  // Null removes the variable and "" sets it to an empty text. The loop sets all three for each
  // case, so no value carries over from the case before.
  const auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    set("QT_QPA_PLATFORM", c.platform);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    const std::optional<const char*> reason = MissingDisplayReason();
    EXPECT_EQ(reason.has_value(), c.missing) << (c.display ? c.display : "(no DISPLAY)");
    if (reason) {
      EXPECT_STREQ(*reason, "no DISPLAY or WAYLAND_DISPLAY is set");
    }
  }
}

}  // namespace
}  // namespace pelmora::ui
