#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Faults.h"

namespace kestova::sim {

// The fault switches by name, as the command line gives them: the field names of Faults in kebab
// case ("held-by-other"), with "=VALUE" for those that take one ("empty-reads=3",
// "library-failure=505", "library-hang=SystemAction").

// The word that asks for the list instead of a fault.
inline constexpr std::string_view kFaultListWord = "help";

// Switches on in `faults` what `setting` names. Empty on success; otherwise one line that says
// what is wrong with it, and `faults` is left as it was.
std::string SwitchFault(std::string_view setting, Faults* faults);

// Every switch's name, with "=" after it where it takes a value ("empty-reads="), in the order of
// the list.
std::vector<std::string> FaultWords();

// A heading, then every switch with its value form and what it does, one line each.
std::string FaultList();

}  // namespace kestova::sim
