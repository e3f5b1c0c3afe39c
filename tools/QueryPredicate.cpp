// zvk query's predicate: its parts made through the plug-in, checked as the search will read them.
#include "tools/QueryPredicate.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/calls/HostException.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/NSException.h"
#include "tools/ArgumentValues.h"
#include "tools/ErrorText.h"
#include "tools/HostCollections.h"
#include "tools/LogCapture.h"
#include "tools/PredicateCheck.h"
#include "tools/QueryFailure.h"

namespace zvk::tool {
namespace {
// Seconds between 1970 and the platform's reference date (2001-01-01T00:00:00Z).
constexpr double kReferenceDateSince1970 = 978307200;
}  // namespace

using zvk::host::HostValue;
using zvk::host::ObjectRef;

// Reports the findings on a predicate the search's engine made from FORMAT: unknown keys are
// warned about, mistakes that hold for every file fail.
void QueryPredicateBuilder::reportFindings(const NSPredicate* parsed) {
  PredicateFindings findings = checkPredicate(parsed);
  for (const std::string& warning : findings.warnings)
    std::fprintf(stderr, "zvk query: warning: %s\n", warning.c_str());
  if (!findings.errors.empty()) {
    std::string message;
    for (const std::string& error : findings.errors) message += (message.empty() ? "" : "\nzvk query: ") + error;
    throw QueryFailure{message};
  }
}

// The predicate as the search's engine reads FORMAT, checked before the search: a parse error
// points at its place. Nothing when FORMAT does not parse but is a bare word (a name to search for).
std::optional<std::string> QueryPredicateBuilder::checkFormat(const std::string& format) {
  NSPredicate* parsed = nullptr;
  try {
    parsed = NSPredicate::predicateWithFormat(NSString::stringWithUTF8(format));
  } catch (NSException* exception) {
    if (isBareWord(format)) return format;
    throw QueryFailure{"bad predicate: " + parseErrorText(format, exception)};
  }
  reportFindings(parsed);
  return std::nullopt;
}

ObjectRef QueryPredicateBuilder::predicateFromFormat(const std::string& format, std::vector<HostValue> arguments) {
  std::vector<HostValue> callArguments{HostValue(format)};
  std::vector<ObjectRef> variants;
  for (const HostValue& argument : arguments) variants.push_back(host_.newVariant(argument));
  if (!variants.empty()) callArguments.push_back(objectArray(variants));
  HostValue made;
  std::vector<std::string> logged;
  {
    // The plug-in logs the exception it raises; the command says it once, in its own words.
    LogCapture capture(logged);
    try {
      made = host_.callShared("NSPredicateZVK", "predicateWithFormat", callArguments);
    } catch (const zvk::host::HostException& exception) {
      throw QueryFailure{"bad predicate: " + reasonOf(exception)};
    }
  }
  // Without the sibling plug-in, format errors are only logged.
  if (made.isNil()) throw QueryFailure{"bad predicate: " + format};
  for (const std::string& line : logged) std::fprintf(stderr, "%s\n", line.c_str());
  return made.objectRef();
}

// The predicate format with its -arg values: made through the plug-in as a host program would,
// then checked as the plug-in prints it back (the values in place).
ObjectRef QueryPredicateBuilder::predicateWithArguments(const std::string& format) {
  std::vector<HostValue> arguments;
  for (const std::string& text : request_.arguments) {
    std::string error;
    arguments.push_back(argumentValue(host_, text, error));
    if (!error.empty()) throw QueryFailure{"-arg: " + error};
  }
  ObjectRef made = predicateFromFormat(format, arguments);
  std::string printed = host_.call(made, "predicateFormat").string();
  try {
    reportFindings(NSPredicate::predicateWithFormat(NSString::stringWithUTF8(printed)));
  } catch (NSException*) {
    // A value with no format of its own (printed as its description) cannot be read back; the
    // search itself still has it.
  }
  return made;
}

ObjectRef QueryPredicateBuilder::build() {
  std::vector<ObjectRef> parts;
  std::vector<std::string> names = request_.names;
  if (request_.predicate && !request_.arguments.empty()) {
    parts.push_back(predicateWithArguments(*request_.predicate));
  } else if (request_.predicate) {
    if (std::optional<std::string> word = checkFormat(*request_.predicate))
      names.push_back(*word);
    else
      parts.push_back(predicateFromFormat(*request_.predicate, {}));
  }
  // The text goes in as an argument, so quotes and backslashes in it are plain characters.
  for (const std::string& name : names)
    parts.push_back(predicateFromFormat("kMDItemFSName CONTAINS[c] %@", {HostValue(name)}));
  if (request_.modifiedAfter)
    parts.push_back(predicateFromFormat("kMDItemFSContentChangeDate > CAST(%@, \"NSDate\")",
                                        {HostValue(*request_.modifiedAfter - kReferenceDateSince1970)}));
  if (parts.size() == 1) return parts.front();
  constexpr int kAndPredicateType = 1;
  return host_.newInstance("NSCompoundPredicateZVK", {kAndPredicateType, objectArray(parts)});
}

}  // namespace zvk::tool
