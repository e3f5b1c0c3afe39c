// Every option of every zvk command in one table: the parsers read option names from it, and the
// usage texts, the manual page and the shell completions are generated from it, so they cannot
// drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zvk::tool {

// What an option's value is, for help texts and for what a shell offers to complete.
enum class ValueKind { None, Folder, Attribute, SortKey, Number, Text, Date, Duration, Json, Version, Names };

struct OptionEntry {
  std::string_view name;  // as typed: "-onlyin", "--arg"
  ValueKind value;
  std::string_view placeholder;  // "DIR"; empty for flags
  std::string_view help;
  bool repeats = false;
};

struct CommandEntry {
  std::string_view name;
  std::string_view operands;  // what follows the options in the synopsis, e.g. "[PREDICATE]"
  std::string_view summary;
  std::span<const OptionEntry> options;
  std::string_view details;   // paragraphs after the options
  std::string_view examples;  // one "command  # what it does" a line
};

std::span<const CommandEntry> commandEntries();
const CommandEntry* commandEntry(std::string_view name);
// The option named NAME of COMMAND (the query also takes its single-dash options with two dashes).
const OptionEntry* optionEntry(const CommandEntry& command, std::string_view name);
bool isHelpRequest(std::string_view argument);

// Generated texts.
std::string commandUsage(const CommandEntry& command);  // synopsis, options, details, examples
std::string manualPage();                               // roff for man(1)
std::string completionScript(std::string_view shell);   // bash, zsh or fish; empty for others

}  // namespace zvk::tool
