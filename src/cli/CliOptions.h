#pragma once

#include <algorithm>
#include <cctype>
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
  // status: the seconds a robot-library call may take before the look gives up.
  int time_limit_s = 20;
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

// The command line's words are taken in any case.
inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace kestova
