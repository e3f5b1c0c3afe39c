// zvk predicate: predicates and expressions made through the plug-in's classes in a host, printed
// and evaluated against JSON values.
#include <gtest/gtest.h>

#include "tests/support/ZvkCommand.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The captured stdout of one zvk run and the exit code the shell reports for it.
struct CommandRun {
  std::string out;
  int status;
};

// Runs the zvk command in a process of its own; the arguments are single-quoted for the shell.
CommandRun runZvk(const std::vector<std::string>& arguments) {
  std::string command = ZVK_TOOL_PATH;
  for (const std::string& argument : arguments) {
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes, so each one closes the quote, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  int status = 0;
  // stderr is thrown away, so only stdout is compared and error text never reaches the
  // expectations.
  std::string out = zvk::testing::runShell(command + " 2>/dev/null", status);
  // WEXITSTATUS is read without checking WIFEXITED, so a run killed by a signal does not yield a
  // meaningful code here.
  return CommandRun{out, WEXITSTATUS(status)};
}

TEST(ZvkPredicateCommand, PrintsAndEvaluatesFormats) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    int status;
  } cases[] = {
      {{"predicate", "name BEGINSWITH[cd] 'ab' AND bytes > 10", "--eval", R"({"name":"Abc","bytes":11})"},
       "name BEGINSWITH[cd] \"ab\" AND bytes > 10\ntrue\n",
       0},
      {{"predicate", "#size == 3", "--eval", R"({"size":3})"}, "#size == 3\ntrue\n", 0},
      {{"predicate", "a == %@ AND b == %@", "--arg", "7", "--arg", "x y", "--eval", R"({"a":7,"b":"x y"})"},
       "a == 7 AND b == \"x y\"\ntrue\n",
       0},
      {{"predicate", "modified > %@", "--arg", "1.5", "--eval", R"({"modified":1})"}, "modified > 1.5\nfalse\n", 0},
      {{"predicate", "ANY tags == 'x'", "--eval", R"({"tags":["y",null,"x"]})"}, "ANY tags == \"x\"\ntrue\n", 0},
      {{"predicate", "when < %@", "--arg", "2", "--eval", R"({"when":"@date:not-a-date"})"}, "", 2},
      {{"predicate", "name MATCHES '('", "--eval", R"({"name":"a"})"}, "", 2},
      {{"predicate", "--expr", "1 + 2 * 3", "--eval", "null"}, "1 + (2 * 3)\n4\n7\n", 0},
      {{"predicate", "name ==", "--eval", "{}"}, "", 2},
      {{"predicate"}, "", 2},
  };
  for (const Case& c : cases) {
    // The last argument names the case in failure output, usually the --eval JSON; the bare
    // predicate case shows just "predicate".
    SCOPED_TRACE(c.arguments.back());
    CommandRun run = runZvk(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Failing cases (status 2) are checked by status only, since their stdout is not compared.
    if (c.status == 0) {
      EXPECT_EQ(run.out, c.out);
    }
  }
}

}  // namespace
