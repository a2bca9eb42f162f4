#include "cli/UsageErrorText.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace kestova {
namespace {

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// "a,b" (the parser's list of allowed values) as "a, b".
std::string Listed(const std::string& values) {
  return std::regex_replace(values, std::regex(","), ", ");
}

// The name a value is shown by in the help, without the parser's note of its type ("MODEL" of
// "MODEL:{a,b}", "a number" of "INT:INT in [1 - 3600]").
std::string ValueName(const std::string& type) {
  std::string name = type.substr(0, type.find(':'));
  if (name == "INT" || name == "UINT" || name == "FLOAT") return "a number";
  if (name == "TEXT") return "a value";
  return name;
}

std::string FirstLetterLower(std::string text) {
  if (!text.empty()) {
    text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
  }
  return text;
}

// The words the parser could not place, the first of them as the command line has it.
std::string FirstExtra(const std::string& listed, const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  const std::regex word("\\S+");
  for (std::sregex_iterator it(listed.begin(), listed.end(), word), end; it != end; ++it) {
    words.push_back(it->str());
  }
  for (const std::string& argument : arguments) {
    if (std::find(words.begin(), words.end(), argument) != words.end()) return argument;
  }
  return words.empty() ? listed : words.front();
}

std::string ExtraText(const std::string& extra, const std::string& command) {
  if (!extra.empty() && extra.front() == '-') {
    return Quoted(extra) + " is not an option of " + Quoted(command);
  }
  return Quoted(extra) + " is not an argument of " + Quoted(command);
}

std::string ValidationText(const std::string& text) {
  std::smatch match;
  // A value outside a list: "--virtual-loader: x not in {a,b}".
  if (std::regex_match(text, match, std::regex("(\\S+): (.*) not in \\{(.*)\\}"))) {
    return match[1].str() + ": " + Quoted(match[2]) + " is not one of " + Listed(match[3]);
  }
  // A number outside its range, or no number: "--time-limit: Value 0 not in range 1 to 3600".
  if (std::regex_match(text, match,
                       std::regex("(\\S+): Value (.*) not in range (\\S+) to (\\S+)"))) {
    return match[1].str() + ": " + Quoted(match[2]) + " is not a whole number from " +
           match[3].str() + " to " + match[4].str();
  }
  return text;
}

std::string MismatchText(const std::string& text) {
  std::smatch match;
  if (std::regex_match(text, match, std::regex("(\\S+): \\d+ required (.*) missing"))) {
    return match[1].str() + " needs a value (" + ValueName(match[2]) + ")";
  }
  if (std::regex_match(text, match, std::regex("(\\S+): At Most 1 required but received \\d+"))) {
    return match[1].str() + " is given more than once";
  }
  if (std::regex_match(text, match,
                       std::regex("(\\S+): At Most (\\d+) required but received \\d+"))) {
    return match[1].str() + " takes at most " + match[2].str() + " values";
  }
  if (std::regex_match(text, match,
                       std::regex("(\\S+): At least (\\d+) required but received \\d+"))) {
    return match[1].str() + " needs at least " + match[2].str() + " values";
  }
  if (std::regex_match(
          text, match,
          std::regex("Expected (exactly|at least) (\\d+) arguments to (\\S+), got \\d+"))) {
    return match[3].str() + " takes " + (match[1] == "exactly" ? "" : "at least ") +
           match[2].str() + " values";
  }
  if (std::regex_match(text, match, std::regex("(\\S+) was given a disallowed flag override"))) {
    return match[1].str() + " takes no value";
  }
  return FirstLetterLower(text);
}

}  // namespace

std::string UsageErrorText(const CLI::Error& error, const std::string& command,
                           const std::vector<std::string>& arguments) {
  const std::string text = error.what();
  std::smatch match;
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
      std::regex_match(text, match,
                       std::regex("The following arguments? (was|were) not expected: (.*)"))) {
    return ExtraText(FirstExtra(match[2], arguments), command);
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) return ValidationText(text);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) return MismatchText(text);
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr &&
      std::regex_match(text, match, std::regex("Could not convert: (\\S+) = (.*)"))) {
    return match[1].str() + ": " + Quoted(match[2]) + " is not a value it takes";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      std::regex_match(text, match, std::regex("(\\S+) is required"))) {
    return Quoted(command) + " needs " + match[1].str();
  }
  // "--virtual-loader excludes --robot-library", as the help says "(not with --robot-library)".
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr &&
      std::regex_match(text, match, std::regex("(\\S+) excludes (\\S+)"))) {
    return match[1].str() + " cannot be given with " + match[2].str();
  }
  // "--port requires --direct-link", as the help says "(needs --direct-link)".
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr &&
      std::regex_match(text, match, std::regex("(\\S+) requires (\\S+)"))) {
    return match[1].str() + " needs " + match[2].str();
  }
  return FirstLetterLower(text);
}

}  // namespace kestova
