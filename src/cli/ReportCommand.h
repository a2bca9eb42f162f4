#pragma once

#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/ReportFacts.h"

namespace kestova {

// kestova report [FILE]: one archive for whoever services the loader. It holds report.json (the
// program's version and platform, the robot library's file, the loader's identity and one status
// look, the USB devices of the loaders' vendor, the robot library's drive values in the settings
// store, and what was found of the last trace), status.txt (the look as status shows it) and
// last-trace.txt (the trace of the last command run with --trace, when its file is still there).
// The loader is looked at as status does: nothing moves. With no loader found the report is
// written all the same, with the detection's own words in place of the look: it is what a service
// desk asks for when the tool cannot find the loader. Home folders and user names are replaced
// by "~" and "<user>" in every file. The archive is a gzip-compressed tar archive on POSIX and a
// ZIP archive on Windows, with the same files.
class ReportCommand final : public Command {
 public:
  using Command::Command;
  std::optional<Failure> Prepare() override;
  bool RunsWithoutLoader() const override { return true; }

 private:
  std::optional<Failure> Run() override;
};

// `text` as the report keeps it: each of the home folders, where it ends a path's first part, as
// "~"; then each of the user names, where it stands as a word of its own, as "<user>".
std::string HidePrivateNames(std::string text, const PrivateNames& names);

// The archive's name when none is given: kestova-report-YYYYMMDD-HHMMSS.tar.gz (.zip on Windows;
// UTC), in the current folder.
std::string DefaultReportName(std::chrono::system_clock::time_point now);

}  // namespace kestova
