// zvk predicate: makes a predicate (or, with --expr, an expression) through the plug-in's classes
// in a host, prints it as the platform prints it and, with --eval, evaluates it against a JSON
// value with the same engine that searches use.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/calls/HostException.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "tools/ArgumentValues.h"
#include "tools/Commands.h"
#include "tools/ErrorText.h"
#include "tools/HostOptions.h"
#include "tools/JsonValues.h"
#include "tools/LogCapture.h"
#include "tools/OptionTable.h"
#include "tools/PredicateCheck.h"

namespace zvk::tool {
namespace {

using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

// What the command line asked for. The format is a predicate's, or an expression's when expression
// is set. withSibling is cleared by --no-sibling.
struct PredicateRequest {
  std::string format;
  bool expression = false;
  std::vector<std::string> arguments;
  std::optional<std::string> evaluateAgainst;
  bool withSibling = true;
  bool help = false;
};

// Reads the arguments in one pass and returns an error text, or an empty string on success. For
// example, ["a", "--expr", "b"] sets the format from "a", then fails with "give one format" at
// --expr. A second bare word is reported as "unexpected argument".
std::string readRequest(const Arguments& arguments, PredicateRequest& request) {
  bool haveFormat = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Advances i past the value it hands back, so the loop does not read that value again as an
    // argument. It returns null when the option is the last argument.
    auto value = [&]() -> const std::string* { return i + 1 < arguments.size() ? &arguments[++i] : nullptr; };
    if (argument == "--arg" || argument == "--eval" || argument == "--expr") {
      const std::string* given = value();
      if (!given) return argument + " needs a value";
      if (argument == "--arg") request.arguments.push_back(*given);
      if (argument == "--eval") request.evaluateAgainst = *given;
      if (argument == "--expr") {
        if (haveFormat) return "give one format";
        request.expression = haveFormat = true;
        request.format = *given;
      }
    } else if (isHelpRequest(argument)) {
      request.help = true;
    } else if (argument == "--no-sibling") {
      request.withSibling = false;
    } else if (!haveFormat && !argument.starts_with("--")) {
      request.format = argument;
      haveFormat = true;
    } else {
      return "unexpected argument '" + argument + "'";
    }
  }
  // A help request needs no format, so "-h" on its own passes.
  return haveFormat || request.help ? "" : "a format is needed";
}

// The arguments as a host array of variants, the way a host program passes them. Sets ERROR for
// one that does not read.
HostValue argumentArray(Host& host, const std::vector<std::string>& texts, std::string& error) {
  // variants keeps each host variant alive while objects, their raw handles, are put into the
  // array.
  std::vector<ObjectRef> variants;
  std::vector<REALobject> objects;
  for (const std::string& text : texts) {
    HostValue value = argumentValue(host, text, error);
    // The first text that does not read stops the loop and returns nil. ERROR already says why.
    if (!error.empty()) return HostValue();
    variants.push_back(host.newVariant(value));
    objects.push_back(variants.back().get());
  }
  return HostValue(zvk::host::ArrayRef::adopt(zvk::host::newObjectArray(objects)));
}

// Reads the host object's "Handle" property as an integer and treats it as the address of the
// platform object behind it.
template <class T>
T* handleOf(Host& host, const ObjectRef& object) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(host.get(object, "Handle").toInt64()));
}

// Both a null object and a null description print as "nil".
std::string describe(const NSObject* value) {
  if (!value) return "nil";
  NSString* text = value->description();
  return text ? text->utf8() : "nil";
}

// Why the format was refused: the platform's engine reads it again to say where it stopped.
std::string formatErrorText(const PredicateRequest& request, const zvk::host::HostException& exception) {
  // Parses the same format again with the platform's engine directly, so that any failure arrives
  // as an NSException carrying position information. If that parse succeeds, the host exception's
  // reason is given instead.
  NSString* format = NSString::stringWithUTF8(request.format);
  try {
    // Arguments only change what a conversion stands for, never whether the format parses.
    if (request.expression)
      NSExpression::expressionWithFormat(format);
    else
      NSPredicate::predicateWithFormat(format);
  } catch (NSException* platformException) {
    return parseErrorText(request.format, platformException);
  }
  return reasonOf(exception) + "\n";
}

int run(Host& host, const PredicateRequest& request) {
  // The format always comes first. An array of variants follows only when --arg was given, so the
  // factory is called with one argument or two.
  std::vector<HostValue> callArguments{HostValue(request.format)};
  if (!request.arguments.empty()) {
    std::string error;
    callArguments.push_back(argumentArray(host, request.arguments, error));
    if (!error.empty()) {
      std::fprintf(stderr, "zvk predicate: --arg: %s\n", error.c_str());
      return 2;
    }
  }
  // --expr picks the plug-in's expression class and factory; otherwise the predicate ones are
  // used.
  const char* className = request.expression ? "NSExpressionZVK" : "NSPredicateZVK";
  const char* factory = request.expression ? "expressionWithFormat" : "predicateWithFormat";
  HostValue made;
  std::vector<std::string> logged;
  {
    // The plug-in logs the exception it raises; the command says it once, in its own words.
    LogCapture capture(logged);
    // On failure, the captured lines are dropped and only the command's own text is printed.
    try {
      made = host.callShared(className, factory, callArguments);
    } catch (const zvk::host::HostException& exception) {
      std::fprintf(stderr, "zvk predicate: %s", formatErrorText(request, exception).c_str());
      return 2;
    }
  }
  // When the call succeeded, what the plug-in logged is printed only now, after the capture has
  // ended.
  for (const std::string& line : logged) std::fprintf(stderr, "%s\n", line.c_str());
  if (made.isNil()) {
    std::fprintf(stderr,
                 "zvk predicate: the plug-in made no %s (without the sibling plug-in, errors are only logged)\n",
                 request.expression ? "expression" : "predicate");
    return 2;
  }
  // Stays null without --eval, and is read only when --eval was given.
  NSObject* against = nullptr;
  if (request.evaluateAgainst) {
    std::string error;
    against = platformObjectFromJSON(*request.evaluateAgainst, error);
    if (!error.empty()) {
      std::fprintf(stderr, "zvk predicate: --eval: %s\n", error.c_str());
      return 2;
    }
  }
  try {
    if (request.expression) {
      auto* expression = handleOf<NSExpression>(host, made.objectRef());
      // Prints the description, then expressionType as an integer, then, with --eval, the value
      // computed for the JSON object.
      std::cout << describe(expression) << "\n" << host.call(made.objectRef(), "expressionType").toInt64() << "\n";
      if (request.evaluateAgainst)
        std::cout << describe(expression->expressionValueWithObject(against, nullptr)) << "\n";
    } else {
      // The text is the plug-in's predicateFormat. Evaluation goes through the platform predicate
      // behind the host object.
      std::cout << host.call(made.objectRef(), "predicateFormat").string() << "\n";
      if (request.evaluateAgainst)
        std::cout << (handleOf<NSPredicate>(host, made.objectRef())->evaluateWithObject(against) ? "true" : "false")
                  << "\n";
    }
  } catch (NSException* exception) {
    // The reason of an NSException raised by the evaluation, or an empty line when it has none.
    std::fprintf(stderr, "zvk predicate: %s\n", exception->reason() ? exception->reason()->UTF8String() : "");
    return 2;
  }
  return 0;
}

}  // namespace

// Host options are read first, then the rest as the request. Bad usage exits 2, a host that cannot
// be made or loaded exits 1, and otherwise run's status is returned.
int predicateCommand(const Arguments& arguments) {
  HostOptions options;
  Arguments rest;
  PredicateRequest request;
  std::string error = parseHostOptions(arguments, options, rest);
  if (error.empty()) error = readRequest(rest, request);
  if (!error.empty()) {
    std::fprintf(stderr, "zvk predicate: %s\n(zvk predicate -h for help)\n", error.c_str());
    return 2;
  }
  if (request.help) {
    std::fputs(commandUsage(*commandEntry("predicate")).c_str(), stdout);
    return 0;
  }
  std::unique_ptr<Host> host;
  try {
    host = std::make_unique<Host>(options.version, options.missing);
    // The sibling is loaded before the plug-in, unless --no-sibling was given or siblingPath is
    // empty.
    if (std::string sibling = siblingPath(); request.withSibling && !sibling.empty()) host->load(sibling);
    host->load(pluginPath());
  } catch (const zvk::host::HostError& failure) {
    std::fprintf(stderr, "zvk predicate: %s\n", failure.what());
    return 1;
  }
  // The exception carries a host object: it must be gone before the host is.
  try {
    // The pool lives inside the try, so what it holds is released while unwinding. The host
    // outlives it until the function returns.
    AutoreleasePool pool;
    return run(*host, request);
  } catch (const zvk::host::HostException& exception) {
    std::fprintf(stderr, "zvk predicate: %s\n", reasonOf(exception).c_str());
    return 2;
  } catch (const zvk::host::HostError& failure) {
    std::fprintf(stderr, "zvk predicate: %s\n", failure.what());
    return 1;
  }
}

}  // namespace zvk::tool
