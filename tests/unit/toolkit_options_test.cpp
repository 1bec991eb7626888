/*
 * Checks how a command line is split between the toolkit and the program, and when a style counts
 * as the user's choice. Split runs SplitCommandLine on a short argument list, and the tests
 * compare the TCommandLine it returns: the two lists, the settings read from the toolkit's
 * options, and the problem text. UserChoseStyle and the help text are checked on their own, with
 * no command line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/qt/toolkit_options.h"

namespace {

// The list is taken by value, so the program name goes in front without changing a case's own
// arguments. No null follows the last pointer, so the count alone marks the end.
TCommandLine Split(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "caselist");
  return SplitCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

using Strings = std::vector<std::string>;

// Names match whole, and a value is taken even if it starts with dashes: "--help" after
// "-qwindowtitle" is the title, not a request for help.
TEST(ToolkitOptions, HandedOnWithOneDashAndTheirValuesTheRestKept) {
  const struct {
    const char* Name;
    std::vector<const char*> Arguments;
    Strings Toolkit;
    Strings Own;
  } cases[] = {
      {"none", {}, {}, {}},
      {"value after", {"-style", "Windows"}, {"-style", "Windows"}, {}},
      {"two dashes", {"--display", ":3"}, {"-display", ":3"}, {}},
      {"value after '='", {"--style=windows"}, {"-style", "windows"}, {}},
      {"no value", {"-reverse", "--widgetcount"}, {"-reverse", "-widgetcount"}, {}},
      {"debugger's value after '='", {"-qmljsdebugger", "port:1"}, {"-qmljsdebugger=port:1"}, {}},
      {"a value that looks like an option",
       {"-qwindowtitle", "--help"},
       {"-qwindowtitle", "--help"},
       {}},
      {"own options kept in order",
       {"--help", "-platform", "xcb", "-x", "file"},
       {"-platform", "xcb"},
       {"--help", "-x", "file"}},
      {"an option with no value that is given one", {"-reverse=1"}, {}, {"-reverse=1"}},
      {"a prefix of an option", {"-sty", "x"}, {}, {"-sty", "x"}},
      {"not an option", {"style"}, {}, {"style"}},
  };
  for (const auto& c : cases) {
    const TCommandLine line = Split(c.Arguments);
    EXPECT_EQ(line.Toolkit, c.Toolkit) << c.Name;
    EXPECT_EQ(line.Own, c.Own) << c.Name;
    EXPECT_EQ(line.Problem, "") << c.Name;
  }
}

TEST(ToolkitOptions, DisplayPlatformStyleAndDirectionAreRead) {
  const TCommandLine line =
      Split({"-display", ":7", "--platform=offscreen", "-style", "Windows", "-reverse"});
  EXPECT_EQ(line.Display, ":7");
  EXPECT_EQ(line.Platform, "offscreen");
  EXPECT_EQ(line.Style, "Windows");
  EXPECT_TRUE(line.Reverse);
  EXPECT_FALSE(line.Placed);
  // Placed needs a position, not just a size: "+10+20" or "-0+0" sets it, "300x200" alone does
  // not.
  EXPECT_TRUE(Split({"-qwindowgeometry", "300x200+10+20"}).Placed);
  EXPECT_TRUE(Split({"--geometry=-0+0"}).Placed);
  EXPECT_FALSE(Split({"-qwindowgeometry", "300x200"}).Placed);
  const TCommandLine none = Split({"--version"});
  EXPECT_EQ(none.Display, "");
  EXPECT_EQ(none.Style, "");
  EXPECT_FALSE(none.Reverse);
}

TEST(ToolkitOptions, AnOptionWithoutItsValueIsAProblem) {
  // The message quotes the option as typed, with both dashes if it had two.
  EXPECT_EQ(Split({"-reverse", "-style"}).Problem, "option '-style' needs a value");
  EXPECT_EQ(Split({"--display"}).Problem, "option '--display' needs a value");
}

TEST(ToolkitOptions, TheStyleTakenIsTheUsersUnlessItIsTheFallbackAndUnnamed) {
  const struct {
    const char* Current;
    const char* Named;
    bool Chosen;
  } cases[] = {
      {"fusion", "", false},         // nothing asked for
      {"Fusion", "nope", false},     // a name the toolkit has no style for
      {"fusion", "Fusion", true},    // -style fusion
      {"windows", "Windows", true},  // -style windows
      {"Windows", "", true},         // the platform theme's (qt6ct, KDE's settings)
      {"qt6ct-style", "", true},
  };
  for (const auto& c : cases) {
    // Case is ignored: "fusion" counts only when the name given is also fusion, while any other
    // current style counts even with no name.
    EXPECT_EQ(UserChoseStyle(c.Current, c.Named), c.Chosen) << c.Current << " / " << c.Named;
  }
}

TEST(ToolkitOptions, HelpNamesEveryOptionWithAValue) {
  for (const char* option : {"-display", "-platform", "-platformtheme", "-style", "-stylesheet",
                             "-reverse", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon"}) {
    // The trailing space keeps "-style" from being found inside "-stylesheet".
    EXPECT_THAT(std::string(ToolkitOptionsHelp()), testing::HasSubstr(std::string(option) + " "))
        << option;
  }
}

}  // namespace
