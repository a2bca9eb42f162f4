#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "binding/CommandLineOptions.h"

namespace kestova {

// The subcommands: one for each of the windows' service commands, the monitoring look and the
// support report.
enum class Subcommand {
  kIdentify,
  kOffsetsShow,
  kOffsetsSave,
  kOffsetsRestore,
  kOffsetsFactory,
  kAlign,
  kClean,
  kCalibrateHeight,
  kFirmware,
  kDrivesShow,
  kDrivesAssign,
  kStatus,
  kReport,
};

// What the command line asks for.
struct CliOptions {
  CommandLineOptions binding;
  bool json = false;
  // status: the metrics in the text exposition format instead of the text.
  bool prometheus = false;
  // The seconds a robot-library call may go unanswered before the command gives up; none: the
  // command's own default (CallTimeLimitSeconds).
  std::optional<int> time_limit_s;
  bool yes = false;
  // A scheduled job: a loader that another program holds is not waited for; the run is skipped
  // (status reports the loader in service), with status 0.
  bool job = false;
  Subcommand command = Subcommand::kIdentify;
  // The subcommand's words as given ("offsets restore"), for others to read who holds the loader.
  std::string command_name = "identify";
  std::string file;
  std::vector<std::string> assignments;
};

// How long a robot-library call of `command` may go unanswered by default before the command gives
// up, in seconds: well beyond the longest wait the command makes of its own (the 15 s after a
// printhead action starts, the 30 s while firmware restarts), so that only a call that hangs
// meets it.
constexpr int DefaultCallTimeLimitSeconds(Subcommand command) {
  switch (command) {
    case Subcommand::kAlign:
    case Subcommand::kClean:
      return 45;
    case Subcommand::kFirmware:
      return 60;
    default:
      break;
  }
  return 20;
}

// The command line's words are taken in any case.
inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace kestova
