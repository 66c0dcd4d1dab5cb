/*
 * Turns arguments into options and operands, then into text to write or leave to run. Parse
 * matches them against the command's table and records the first fault; Decide reads that result
 * and picks help, version, an error line or the program's own work. Nothing is printed here: texts
 * and status go back to the caller. Parsed options point into the command's table, which must
 * outlive them.
 */
#include "arguments.h"

#include <algorithm>

namespace cli {

namespace {

// Tells which names may carry "=value": "--file" and the one-dash "-display" may, "-o" may not, so
// "-o=x" is looked up whole.
bool IsLong(std::string_view name) { return name.size() > 2 || (name.size() == 2 && name[1] == '-'); }

const Option* Find(const Command& command, std::string_view name) {
  for (const Option& option : command.options)
    if (name == option.short_name || name == option.long_name) return &option;
  return nullptr;
}

// Characters, not bytes: the texts are UTF-8.
std::size_t Width(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "ФАЙЛ" has 8 bytes and
  // gives 4.
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string OptionColumn(const Option& option) {
  std::string left = "  ";
  if (!option.short_name.empty()) {
    left += option.short_name;
    if (!option.long_name.empty()) left += ", ";
  } else {
    // Four spaces take the place of "-h, ", so long names line up whether or not there is a short
    // one.
    left += "    ";
  }
  left += option.long_name;
  if (!option.value_name.empty()) {
    left += ' ';
    left += option.value_name;
  }
  return left;
}

}  // namespace

bool Parsed::Has(int id) const {
  return std::any_of(given.begin(), given.end(), [id](const Given& g) { return g.option->id == id; });
}

Parsed Parse(const Command& command, std::span<const std::string_view> args) {
  Parsed parsed;
  // Returns a copy of what was parsed so far, so options before the fault stay visible to Decide.
  auto fail = [&parsed](Parsed::Fault fault, std::string_view argument) {
    parsed.fault = fault;
    parsed.error = std::string(argument);
    return parsed;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      for (++i; i < args.size(); ++i) {
        parsed.operands.emplace_back(args[i]);
        // The number of options seen so far: "a -h b" gives the places 0 and 1.
        parsed.operand_places.push_back(parsed.given.size());
      }
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {  // a lone "-" is an operand too: standard input
      parsed.operands.emplace_back(arg);
      parsed.operand_places.push_back(parsed.given.size());
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    // Splits at the first "=" only, so a value may itself contain one. "--file=" attaches an empty
    // value, which counts as given.
    if (std::size_t eq = arg.find('='); eq != std::string_view::npos && IsLong(arg.substr(0, eq))) {
      name = arg.substr(0, eq);
      attached = arg.substr(eq + 1);
    }
    const Option* option = Find(command, name);
    if (!option) return fail(Parsed::Fault::kUnknown, arg);
    if (option->value_name.empty()) {
      if (attached) return fail(Parsed::Fault::kUnwantedValue, arg);
      parsed.given.push_back({option, {}});
    } else if (attached) {
      parsed.given.push_back({option, std::string(*attached)});
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, even one that starts with a dash or is
      // "--".
      parsed.given.push_back({option, std::string(args[++i])});
    } else {
      return fail(Parsed::Fault::kMissingValue, arg);
    }
  }
  return parsed;
}

std::string HelpText(const Command& command, Language language) {
  const bool ru = language == Language::kRussian;
  std::string text = ru ? "Использование: " : "Usage: ";
  text += command.program;
  text += ru ? " [ПАРАМЕТР]..." : " [OPTION]...";
  if (std::string_view operands = command.usage_operands.In(language); !operands.empty()) {
    text += ' ';
    text += operands;
  }
  text += '\n';
  text += command.description.In(language);
  text += ru ? "\nПараметры:\n" : "\nOptions:\n";
  std::size_t column = 0;
  // The widest left column sets where the help starts. With "  -h, --help" (12) and "
  // --version" (15), the first gets 15 - 12 + 2 = 5 spaces and the second 2.
  for (const Option& option : command.options) column = std::max(column, Width(OptionColumn(option)));
  for (const Option& option : command.options) {
    std::string left = OptionColumn(option);
    text += left;
    text.append(column - Width(left) + 2, ' ');
    text += option.help.In(language);
    text += '\n';
  }
  std::string epilogue(command.epilogue.In(language));
  if (command.more_epilogue) epilogue += command.more_epilogue(language);
  if (!epilogue.empty()) {
    text += '\n';
    text += epilogue;
  }
  return text;
}

std::string VersionText(const Command& command) {
  std::string text(command.program);
  text += ' ';
  text += command.version;
  text += '\n';
  return text;
}

std::string ErrorText(const Command& command, const Parsed& parsed, Language language) {
  const bool ru = language == Language::kRussian;
  // Without a recorded error the first operand is named, or nothing if there is none.
  std::string bad = parsed.error.value_or(parsed.operands.empty() ? std::string() : parsed.operands.front());
  // For "--help=1" the message names the option as "--help" and then quotes the whole argument.
  std::string name = bad.substr(0, bad.find('='));
  std::string text(command.program);
  text += ": ";
  switch (parsed.fault) {
    case Parsed::Fault::kMissingValue:
      text += (ru ? "параметру '" : "option '") + bad + (ru ? "' нужно значение" : "' needs a value");
      break;
    case Parsed::Fault::kUnwantedValue:
      text += (ru ? "параметр '" : "option '") + name +
              (ru ? "' не принимает значения: '" : "' takes no value: '") + bad + "'";
      break;
    case Parsed::Fault::kNone:
    case Parsed::Fault::kUnknown:
    case Parsed::Fault::kOperand:
      text += (ru ? "неизвестный аргумент '" : "unknown argument '") + bad + "'";
      break;
  }
  text += ru ? "; см. '" : "; see '";
  text += command.program;
  text += " --help'\n";
  return text;
}

Outcome Decide(const Command& command, const Parsed& parsed, Language language) {
  // Looked at before the error: "--help --bogus" shows the help, while "--bogus --help" is an
  // error, since the parse stopped before reaching "--help". Of help and version, the one given
  // first wins.
  for (const Given& given : parsed.given) {
    if (given.option->id == kHelp) return {false, HelpText(command, language), {}, 0};
    if (given.option->id == kVersion) return {false, VersionText(command), {}, 0};
  }
  if (parsed.error) return {false, {}, ErrorText(command, parsed, language), kUsageStatus};
  if (!parsed.operands.empty() && !command.takes_operands) {
    // Works on a copy, because the parse itself found no fault and the caller's result is const.
    Parsed operand = parsed;
    operand.fault = Parsed::Fault::kOperand;
    operand.error = parsed.operands.front();
    return {false, {}, ErrorText(command, operand, language), kUsageStatus};
  }
  return {true, {}, {}, 0};
}

}  // namespace cli
