// The commands and their options, and the help, manual page and completions made from them.
#include "tools/OptionTable.h"

#include "tools/AttributeCatalogue.h"

namespace zvk::tool {
namespace {

using enum ValueKind;

// The predicate and classes tables copy these entries by index, so reordering this array changes
// which option lands where in those tables.
constexpr OptionEntry kHostOptions[] = {
    {"--host-version", Version, "V", "play a host of release V (e.g. 2013.04), or none for the oldest records"},
    {"--missing", Names, "NAME[,NAME...]", "play a host without these entry points"},
    {"--no-sibling", None, "", "load the plug-in without its sibling"},
};

// Query options keep a single dash; entries marked true may repeat, and the synopsis shows them
// with a trailing "...".
constexpr OptionEntry kQueryOptions[] = {
    {"-onlyin", Folder, "DIR", "search in DIR (default: the current folder); a missing one is reported", true},
    {"-name", Text, "TEXT", "the file name contains TEXT, ignoring case; repeated: all of them", true},
    {"-newer", Date, "DATE", "modified after DATE (2024-01-31, 2024-01-31T12:00:00Z or a file's path)"},
    {"-changed-within", Duration, "AGE", "modified within AGE: a number with s, m, h, d or w (7d)"},
    {"-attr", Attribute, "KEY", "print KEY's value after the path, tab-separated", true},
    {"-sort", SortKey, "KEY[:desc]", "sort the results by KEY, ascending unless :desc", true},
    {"-group", Attribute, "KEY", "print the results in groups by KEY's value; repeated: subgroups", true},
    {"-count", None, "", "print only the number of results (with -group: of each group)"},
    {"-json", None, "", "print one JSON object a line"},
    {"-0", None, "", "end each path with a NUL byte instead of a newline (for xargs -0)"},
    {"-live", None, "", "after the results, print changes (+ added, ~ changed, - removed) until stopped"},
    {"-arg", Text, "VALUE", "a %@ argument: an integer, a double, true/false, @date:ISO-8601, or text", true},
    {"-localtime", None, "", "print dates in the local time zone, with its offset (default: UTC)"},
    {"-interval", Number, "SECONDS", "batch notifications over SECONDS (default: 0; with -live 0.2)"},
    {"-fail-on-empty", None, "", "exit 1 when nothing matches"},
    {"-h", None, "", "print this help"},
};

// Indices 0 to 2 bring in --host-version, --missing and --no-sibling, after the predicate's own
// options.
constexpr OptionEntry kPredicateOptions[] = {
    {"--arg", Text, "VALUE", "a %@ argument: an integer, a double, true/false, @date:ISO-8601, or text", true},
    {"--eval", Json, "JSON", "evaluate against this JSON value (a string \"@date:...\" is a date)"},
    {"--expr", Text, "FORMAT", "make an expression instead of a predicate"},
    kHostOptions[0],
    kHostOptions[1],
    kHostOptions[2],
    {"-h", None, "", "print this help"},
};

constexpr OptionEntry kClassesOptions[] = {
    kHostOptions[0],
    kHostOptions[1],
    kHostOptions[2],
    {"-h", None, "", "print this help"},
};

// With -h skipped and no operands, the synopsis comes out as just "zvk attributes".
constexpr OptionEntry kAttributesOptions[] = {
    {"-h", None, "", "print this help"},
};

// The order here is the order used by the manual page, the first-word completions and
// commandEntry's search. Every details and examples text ends in a newline, which the manual page
// needs so that the request after it starts on a line of its own.
constexpr CommandEntry kCommands[] = {
    {"query", "[PREDICATE | WORD]", "search files by metadata", kQueryOptions,
     "PREDICATE is a predicate format over the attributes 'zvk attributes' lists; each %@ in it takes\n"
     "the next -arg. A single WORD that is not a predicate searches names, as -name WORD does. Dates\n"
     "are printed in ISO 8601, UTC (with -localtime, local time and its offset).\n"
     "-live batches changes over 0.2 s unless -interval says otherwise; a folder searched that goes\n"
     "away is warned about, and searched again when it comes back.\n"
     "Exit status: 0 success; 1 when a folder or entry could not be read or searched, the search\n"
     "ended early, output failed, or (with -fail-on-empty) nothing matched; 2 for bad usage, a bad\n"
     "predicate or attribute; 130 after Ctrl-C, 143 after SIGTERM.\n",
     "zvk query readme                                   # names containing \"readme\"\n"
     "zvk query -onlyin /usr/share \"kMDItemFSName LIKE[c] '*.txt'\"\n"
     "zvk query -attr kMDItemFSSize -sort kMDItemFSSize:desc \"kMDItemFSSize > 1000000\"\n"
     "zvk query -changed-within 7d -name .log -count     # logs written this week\n"
     "zvk query -0 -name .tmp | xargs -0 rm              # paths that may hold spaces\n"
     "zvk query -group kMDItemContentType -json \"kMDItemFSName LIKE '*.md'\"\n"
     "zvk query -group kMDItemContentType -group kMDItemFSOwnerUserID -count TRUEPREDICATE\n"
     "zvk query -arg @date:2024-01-31T12:00:00Z \"kMDItemFSContentChangeDate > %@\"\n"
     "zvk query -live -name .log                         # then changes until Ctrl-C\n"},
    {"predicate", "FORMAT | --expr FORMAT", "make a predicate through the plug-in, print it, and evaluate it",
     kPredicateOptions, "A parse error shows the format with a caret under the place it stopped, and exits 2.\n",
     "zvk predicate \"name BEGINSWITH[cd] 'ab' AND bytes > 10\" --eval '{\"name\":\"Abc\",\"bytes\":11}'\n"
     "zvk predicate \"a == %@\" --arg 5\n"
     "zvk predicate --expr \"1 + 2 * 3\" --eval null\n"},
    {"classes", "", "load the plug-in (after its sibling) into a host and list the classes registered", kClassesOptions,
     "",
     "zvk classes --no-sibling\n"
     "zvk classes --host-version 2011.0\n"},
    {"attributes", "", "list the attributes a search knows: name, type, whether decided without reading the file",
     kAttributesOptions,
     "Columns: name, type, \"listing\" when a comparison is decided from the folder listing and the\n"
     "file's status alone (\"file\" when the file or its extended attributes are read), meaning.\n",
     "zvk attributes\n"},
};

std::string_view placeholderFor(const OptionEntry& option) { return option.placeholder; }

// Every option but -h goes in brackets, with its placeholder when it takes a value and "..." when
// it repeats, followed by the operands; for example -attr gives " [-attr KEY]...".
std::string synopsis(const CommandEntry& command) {
  std::string out = "zvk " + std::string(command.name);
  for (const OptionEntry& option : command.options) {
    if (option.name == "-h") continue;
    out += " [" + std::string(option.name);
    if (option.value != None) out += " " + std::string(placeholderFor(option));
    out += option.repeats ? "]..." : "]";
  }
  if (!command.operands.empty()) out += " " + std::string(command.operands);
  return out;
}

// Roff text: a backslash and a leading dot or quote must not be read as requests.
std::string roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // \& is roff's zero-width character; putting it first makes such a line plain text. lineStart
    // begins true, so the very first character counts as a line start.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // \e prints a backslash and \- a minus sign, the form man pages use for the dashes of options.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Only a newline makes the next character a line start, so a dot in the middle of a line stays
    // unescaped.
    lineStart = c == '\n';
  }
  return out;
}

// The space-separated names of every catalogued attribute, offered as completions wherever a KEY
// is expected.
std::string attributeWords() {
  std::string words;
  for (const AttributeInfo& info : attributeCatalogue()) words += (words.empty() ? "" : " ") + std::string(info.name);
  return words;
}

// Each command name followed by a space, then --help and --version: the words offered as the first
// argument.
std::string commandWords() {
  std::string words;
  for (const CommandEntry& command : kCommands) words += std::string(command.name) + " ";
  return words + "--help --version";
}

// The command's option names plus --help; -h is already among them because it sits in each table.
std::string optionWords(const CommandEntry& command) {
  std::string words;
  for (const OptionEntry& option : command.options) words += (words.empty() ? "" : " ") + std::string(option.name);
  return words + " --help";
}

// The first word completes to the command words. After that, a case on "subcommand previous-word"
// picks what to offer for an option's value, and when no pattern there returns, the second case
// offers the subcommand's option names.
std::string bashCompletion() {
  std::string out =
      "# bash completion for zvk (generated by zvk completions bash)\n"
      "_zvk() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      commandWords() +
      "' -- \"$cur\")); return\n"
      "  fi\n"
      "  case \"${COMP_WORDS[1]} $prev\" in\n";
  for (const CommandEntry& command : kCommands)
    for (const OptionEntry& option : command.options) {
      std::string pattern = "    \"" + std::string(command.name) + " " + std::string(option.name) + "\")";
      // Folders complete to directories, keys to the catalogue's names (without the :desc suffix),
      // and dates to any file, since -newer also takes a path. Other values return with nothing,
      // so no option names are offered in a value's place; flags get no pattern at all.
      if (option.value == Folder)
        out += pattern + " COMPREPLY=($(compgen -d -- \"$cur\")); return;;\n";
      else if (option.value == Attribute || option.value == SortKey)
        out += pattern + " COMPREPLY=($(compgen -W '" + attributeWords() + "' -- \"$cur\")); return;;\n";
      else if (option.value == Date)
        out += pattern + " COMPREPLY=($(compgen -f -- \"$cur\")); return;;\n";
      else if (option.value != None)
        out += pattern + " return;;\n";
    }
  // Reached only when no value pattern returned: the current word completes from the subcommand's
  // option names.
  out += "  esac\n  case \"${COMP_WORDS[1]}\" in\n";
  for (const CommandEntry& command : kCommands)
    out += "    " + std::string(command.name) + ") COMPREPLY=($(compgen -W '" + optionWords(command) +
           "' -- \"$cur\"));;\n";
  out += "  esac\n}\ncomplete -F _zvk zvk\n";
  return out;
}

// Text inside single quotes for zsh and fish: a quote ends it, so quotes become the closing,
// an escaped quote and a new opening.
std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  // For example, it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The action part of a zsh _arguments spec: directories for folders, files for dates and a
// parenthesised word list for keys. Other values get a single space, so zsh expects an argument
// but offers no completions.
std::string zshAction(ValueKind kind) {
  switch (kind) {
    case Folder: return "_files -/";
    case Date: return "_files";
    case Attribute:
    case SortKey: return "(" + attributeWords() + ")";
    default: return " ";
  }
}

// At the second word zsh is offered the command words; after that, each subcommand gets one
// _arguments call whose specs are built from its option table.
std::string zshCompletion() {
  std::string out =
      "#compdef zvk\n# zsh completion for zvk (generated by zvk completions zsh)\n_zvk() {\n"
      "  if (( CURRENT == 2 )); then\n    compadd -- " +
      commandWords() +
      "\n    return\n  fi\n"
      "  case $words[2] in\n";
  for (const CommandEntry& command : kCommands) {
    out += "    " + std::string(command.name) + ")\n      _arguments";
    for (const OptionEntry& option : command.options) {
      // The help text sits in brackets: brackets and colons in it would end the field.
      std::string help;
      // For example "(default: 0; with -live 0.2)" becomes "(default  0; with -live 0.2)".
      for (char c : option.help) help += c == '[' || c == ']' || c == ':' ? ' ' : c;
      // A leading * lets zsh offer a repeating option again, so a spec reads like *-onlyin[search
      // in DIR ...]:DIR:_files -/.
      std::string zshOption = std::string(option.repeats ? "*" : "") + std::string(option.name) + "[" + help + "]";
      if (option.value != None) zshOption += ":" + std::string(option.placeholder) + ":" + zshAction(option.value);
      out += " \\\n        " + singleQuoted(zshOption);
    }
    // This final spec accepts any further words as arguments and offers nothing for them.
    out += " \\\n        '*:argument: ';;\n";
  }
  out += "  esac\n}\n_zvk \"$@\"\n";
  return out;
}

// complete -f turns off file completion by default. Subcommands are offered with their summaries
// until one has been typed, and each option is tied to its own subcommand through
// __fish_seen_subcommand_from.
std::string fishCompletion() {
  std::string out =
      "# fish completion for zvk (generated by zvk completions fish)\n"
      "complete -c zvk -f\n";
  for (const CommandEntry& command : kCommands)
    out += "complete -c zvk -n __fish_use_subcommand -a " + std::string(command.name) + " -d " +
           singleQuoted(command.summary) + "\n";
  for (const CommandEntry& command : kCommands)
    for (const OptionEntry& option : command.options) {
      std::string_view name = option.name;
      bool longForm = name.starts_with("--");
      // Fish takes long options with -l and single-dash ones with -o, each written without its
      // dashes: --arg gives "-l arg" and -onlyin gives "-o onlyin".
      std::string flag = longForm ? "-l " + std::string(name.substr(2)) : "-o " + std::string(name.substr(1));
      out += "complete -c zvk -n '__fish_seen_subcommand_from " + std::string(command.name) + "' " + flag;
      // -r marks a required value and -F brings file completion back for dates; -x, which requires
      // a value and offers no files, is used for keys and the other values.
      if (option.value == Folder)
        out += " -r -a '(__fish_complete_directories)'";
      else if (option.value == Date)
        out += " -r -F";
      else if (option.value == Attribute || option.value == SortKey)
        out += " -x -a " + singleQuoted(attributeWords());
      else if (option.value != None)
        out += " -x";
      out += " -d " + singleQuoted(option.help) + "\n";
    }
  return out;
}

}  // namespace

std::span<const CommandEntry> commandEntries() { return kCommands; }

// A linear search by exact name; it returns null when no command has that name.
const CommandEntry* commandEntry(std::string_view name) {
  for (const CommandEntry& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// The name must match an entry of COMMAND's own table exactly; otherwise the result is null.
const OptionEntry* optionEntry(const CommandEntry& command, std::string_view name) {
  for (const OptionEntry& option : command.options)
    if (option.name == name) return &option;
  return nullptr;
}

// There are three spellings of help, but only -h sits in the option tables.
bool isHelpRequest(std::string_view argument) {
  return argument == "-h" || argument == "--help" || argument == "-help";
}

// The synopsis and summary come first. Options follow with the name and placeholder padded to
// column 22, or one space when longer: "-onlyin DIR" is 11 characters, so 11 spaces follow it.
// Details and examples come last, each example line indented by two spaces.
std::string commandUsage(const CommandEntry& command) {
  std::string out = "usage: " + synopsis(command) + "\n\n" + std::string(command.summary) + "\n";
  if (!command.options.empty()) out += "\noptions:\n";
  for (const OptionEntry& option : command.options) {
    std::string left = std::string(option.name);
    if (option.value != None) left += " " + std::string(option.placeholder);
    out += "  " + left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') + std::string(option.help) + "\n";
  }
  if (!command.details.empty()) out += "\n" + std::string(command.details);
  if (!command.examples.empty()) {
    out += "\nexamples:\n";
    std::string_view examples = command.examples;
    // The text is split on newlines. A trailing newline ends the loop without an empty example
    // line, and a last line without a newline is still taken whole.
    for (size_t start = 0, end; start < examples.size(); start = end + 1) {
      end = examples.find('\n', start);
      if (end == std::string_view::npos) end = examples.size();
      out += "  " + std::string(examples.substr(start, end - start)) + "\n";
    }
  }
  return out;
}

// Writes the title, one bold synopsis line per command and the description. Then each command gets
// a section with a tagged paragraph per option, and each catalogued attribute gets one with its
// type and meaning. Every text taken from the tables passes through roff.
std::string manualPage() {
  std::string out =
      ".TH ZVK 1\n.SH NAME\nzvk \\- search files by metadata and try predicates through the zvkmetadata plug\\-in\n"
      ".SH SYNOPSIS\n";
  for (const CommandEntry& command : kCommands) out += ".B " + roff(synopsis(command)) + "\n.br\n";
  out +=
      ".SH DESCRIPTION\n"
      "zvk is a host program: it loads the zvkmetadata plug\\-in (after its sibling) into the host\n"
      "stand\\-in and uses the plug\\-in's classes as any host program would.\n";
  for (const CommandEntry& command : kCommands) {
    out += ".SH " + roff(std::string(command.name)) + "\n" + roff(command.summary) + ".\n";
    for (const OptionEntry& option : command.options) {
      out += ".TP\n.B " + roff(option.name);
      // For example, -onlyin gives .B \-onlyin " DIR", with the placeholder as a second, quoted
      // argument.
      if (option.value != None) out += " \" " + roff(option.placeholder) + "\"";
      out += "\n" + roff(option.help) + "\n";
    }
    if (!command.details.empty()) out += ".PP\n" + roff(command.details);
    // .nf and .fi keep the example lines unfilled so each stays on its own line; the examples'
    // trailing newline puts .fi at the start of a line.
    if (!command.examples.empty()) out += ".PP\nExamples:\n.nf\n" + roff(command.examples) + ".fi\n";
  }
  out += ".SH ATTRIBUTES\n";
  for (const AttributeInfo& info : attributeCatalogue())
    out += ".TP\n.B " + roff(info.name) + "\n" + roff(typeName(info.type)) + ": " + roff(info.description) + "\n";
  return out;
}

std::string completionScript(std::string_view shell) {
  if (shell == "bash") return bashCompletion();
  if (shell == "zsh") return zshCompletion();
  if (shell == "fish") return fishCompletion();
  return "";
}

}  // namespace zvk::tool
