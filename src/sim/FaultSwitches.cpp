/*
 * Turns a command-line setting such as "empty-reads=3" into a change of one field of Faults, and
 * writes the help list and the word list from the same table, kSwitches. SwitchFault splits the
 * setting, finds its entry by name, checks the value as the entry's kind demands and calls the
 * entry's setter last, so a refused setting changes nothing. A new fault needs an entry here; a
 * new kind of value also needs a case in ValueName and in SwitchFault.
 */
#include "sim/FaultSwitches.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "loader/RobotLibFunctions.h"
#include "sim/FaultTexts.h"

namespace kestova::sim {
namespace {

enum class Value { kNone, kCount, kCode, kFunction };

// One row of the table. The setter is a plain function pointer, which the lambdas below convert to
// because they capture nothing.
struct Switch {
  const char* name;
  Value value;
  const char* help;
  // Sets the switch; `number` holds the value of a count or a code, `function` the full name of
  // a library function.
  void (*set)(Faults& faults, std::uint32_t number, const std::string& function);
};

// In the order of Faults, one entry per field.
constexpr std::array kSwitches = {
    Switch{"unplugged", Value::kNone, fault_text::kUnplugged,
           [](Faults& f, std::uint32_t, const std::string&) { f.unplugged = true; }},
    Switch{"held-by-other", Value::kNone, fault_text::kHeldByOther,
           [](Faults& f, std::uint32_t, const std::string&) { f.held_by_other = true; }},
    Switch{"silent", Value::kNone, fault_text::kSilent,
           [](Faults& f, std::uint32_t, const std::string&) { f.silent = true; }},
    Switch{"empty-reads", Value::kCount, fault_text::kEmptyReads,
           [](Faults& f, std::uint32_t n, const std::string&) {
             // The cast keeps the value, since SwitchFault refuses a count above the largest int
             // before it calls this.
             f.empty_reads = static_cast<int>(n);
           }},
    Switch{"short-reads", Value::kNone, fault_text::kShortReads,
           [](Faults& f, std::uint32_t, const std::string&) { f.short_reads = true; }},
    Switch{"corrupt-start", Value::kNone, fault_text::kCorruptStart,
           [](Faults& f, std::uint32_t, const std::string&) { f.corrupt_start = true; }},
    Switch{"corrupt-end", Value::kNone, fault_text::kCorruptEnd,
           [](Faults& f, std::uint32_t, const std::string&) { f.corrupt_end = true; }},
    Switch{"corrupt-checksum", Value::kNone, fault_text::kCorruptChecksum,
           [](Faults& f, std::uint32_t, const std::string&) { f.corrupt_checksum = true; }},
    Switch{"wrong-echo", Value::kNone, fault_text::kWrongEcho,
           [](Faults& f, std::uint32_t, const std::string&) { f.wrong_echo = true; }},
    Switch{"chatty", Value::kNone, fault_text::kChatty,
           [](Faults& f, std::uint32_t, const std::string&) { f.chatty = true; }},
    Switch{"never-ready", Value::kNone, fault_text::kNeverReady,
           [](Faults& f, std::uint32_t, const std::string&) { f.never_ready = true; }},
    Switch{"sticky-error", Value::kNone, fault_text::kStickyError,
           [](Faults& f, std::uint32_t, const std::string&) { f.sticky_error = true; }},
    Switch{"library-failure", Value::kCode, fault_text::kLibraryFailure,
           [](Faults& f, std::uint32_t code, const std::string&) { f.library_failure = code; }},
    Switch{
        "library-hang", Value::kFunction, fault_text::kLibraryHang,
        [](Faults& f, std::uint32_t, const std::string& function) { f.library_hang = function; }},
};

constexpr std::string_view kFunctionPrefix = "RobotLib_";
// The functions of the list, in its order.
constexpr std::array kLibraryFunctions = {
#define KESTOVA_ROBOTLIB_NAME(name, argument_bytes, parameters, arguments, kinds) \
  std::string_view(#name),
    KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_NAME)
#undef KESTOVA_ROBOTLIB_NAME
};

const char* ValueName(Value value) {
  switch (value) {
    case Value::kCount:
      return "N";
    case Value::kCode:
      return "CODE";
    case Value::kFunction:
      return "FUNCTION";
    case Value::kNone:
      break;
  }
  return "";
}

// Gives "silent" for a switch without a value and "empty-reads=N" for one with a count.
std::string Form(const Switch& entry) {
  std::string form = entry.name;
  if (entry.value != Value::kNone) form += std::string("=") + ValueName(entry.value);
  return form;
}

// The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for a negative char, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The full name of the library function `text` names, with or without its prefix, in any case.
std::string FunctionName(std::string_view text) {
  // Text that is the prefix alone keeps it, as nothing would be left to look up.
  if (text.size() > kFunctionPrefix.size() &&
      SameLetters(text.substr(0, kFunctionPrefix.size()), kFunctionPrefix)) {
    text.remove_prefix(kFunctionPrefix.size());
  }
  for (std::string_view function : kLibraryFunctions) {
    // The result takes the list's spelling, not the caller's: "systemaction" becomes
    // "RobotLib_SystemAction".
    if (SameLetters(text, function)) return std::string(kFunctionPrefix) + std::string(function);
  }
  // Empty stands for no match, and SwitchFault tests for it.
  return {};
}

// For the messages about a bad value, whose texts bring no quotation marks of their own.
std::string InQuotes(std::string_view text) {
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

bool ParseNumber(std::string_view text, std::uint32_t* number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *number);
  // The whole text must be digits: "3x" stops early, "-1" and "+3" do not parse, and 4294967296 is
  // out of range. `*number` may have been written even when this returns false, as for "3x".
  return !text.empty() && error == std::errc{} && stop == end;
}

}  // namespace

std::string SwitchFault(std::string_view setting, Faults* faults) {
  const std::size_t equals = setting.find('=');
  // With no "=", `equals` is npos and substr takes the whole setting. Only the first "=" splits,
  // so a later one stays in the value.
  const std::string_view name = setting.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? setting.substr(equals + 1) : std::string_view();

  // Fault names must match exactly, case included, unlike the names of library functions.
  const auto entry = std::find_if(kSwitches.begin(), kSwitches.end(),
                                  [&](const Switch& s) { return name == s.name; });
  if (entry == kSwitches.end()) {
    return fault_text::kUnknownFault + std::string(setting) + fault_text::kSeeFaultList;
  }
  // Holds only the opening quotation mark; the texts added to it below begin with the closing one.
  const std::string quoted = fault_text::kTheFault + std::string(name);
  if (entry->value == Value::kNone) {
    // The "=" alone is enough to refuse, so "silent=" fails as "silent=1" does.
    if (has_value) return quoted + fault_text::kTakesNoValue;
    entry->set(*faults, 0, {});
    return {};
  }
  // "empty-reads" and "empty-reads=" both end here, with "the fault 'empty-reads' needs a value:
  // empty-reads=N".
  if (!has_value || value.empty()) return quoted + fault_text::kNeedsValue + Form(*entry);

  std::uint32_t number = 0;
  std::string function;
  switch (entry->value) {
    case Value::kCount:
      // The field is an int, so 2147483647 is the largest count taken. Zero passes and sets the
      // count back to none.
      if (!ParseNumber(value, &number) ||
          number > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return InQuotes(value) + fault_text::kNotACount;
      }
      break;
    case Value::kCode:
      // Zero is refused, in line with the range the message gives.
      if (!ParseNumber(value, &number) || number == 0) {
        return InQuotes(value) + fault_text::kNotACode;
      }
      break;
    case Value::kFunction:
      function = FunctionName(value);
      if (function.empty()) {
        std::string text = InQuotes(value) + fault_text::kNotAFunction;
        for (std::size_t i = 0; i < kLibraryFunctions.size(); ++i) {
          text += (i > 0 ? ", " : "") + std::string(kLibraryFunctions[i]);
        }
        return text;
      }
      break;
    // Switches without a value have returned above; the case is here so that every kind is named.
    case Value::kNone:
      break;
  }
  // Each setter reads only the argument of its own kind; the other is still 0 or empty.
  entry->set(*faults, number, function);
  return {};
}

std::vector<std::string> FaultWords() {
  std::vector<std::string> words;
  words.reserve(kSwitches.size());
  for (const Switch& entry : kSwitches) {
    words.push_back(std::string(entry.name) + (entry.value == Value::kNone ? "" : "="));
  }
  return words;
}

std::string FaultList() {
  // Column where the help starts. The longest form, "library-hang=FUNCTION", takes 23 characters
  // with its indent; one of more than 24 would push its first help line out of line with the next.
  constexpr std::size_t kFormColumn = 25;
  std::string list = fault_text::kListHeading;
  for (const Switch& entry : kSwitches) {
    std::string line = "  " + Form(entry);
    // Pads to the column, or by one blank when the form already reaches it.
    line.resize(std::max(kFormColumn, line.size() + 1), ' ');
    // A help of two lines goes on under its first, in the same column.
    std::string help = entry.help;
    // The search resumes just after the line break it handled, so the same break is not found
    // again.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, kFormColumn, ' ');
    }
    list += line + help + '\n';
  }
  return list;
}

}  // namespace kestova::sim
