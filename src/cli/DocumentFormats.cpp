#include "cli/DocumentFormats.h"

#include "cli/OffsetsFile.h"

namespace kestova {

DocumentFormat DocumentFormatOf(Subcommand command) {
  switch (command) {
    case Subcommand::kIdentify:
      return {"kestova-identify", 1, "identify"};
    case Subcommand::kOffsetsShow:
      return {kOffsetsFormat, kOffsetsFormatVersion, "offsets-show"};
    case Subcommand::kOffsetsSave:
      return {"kestova-offsets-save", 1, "offsets-save"};
    case Subcommand::kOffsetsRestore:
      return {"kestova-offsets-restore", 1, "offsets-restore"};
    case Subcommand::kOffsetsFactory:
      return {kOffsetsFormat, kOffsetsFormatVersion, "offsets-factory"};
    case Subcommand::kAlign:
      return {"kestova-align", 1, "align"};
    case Subcommand::kClean:
      return {"kestova-clean", 1, "clean"};
    case Subcommand::kCalibrateHeight:
      return {"kestova-calibrate-height", 1, "calibrate-height"};
    case Subcommand::kFirmware:
      return {"kestova-firmware", 1, "firmware"};
    case Subcommand::kDrivesShow:
      return {"kestova-drives", 1, "drives"};
    case Subcommand::kDrivesAssign:
      return {"kestova-drives-assign", 1, "drives-assign"};
    case Subcommand::kStatus:
      return {"kestova-status", 1, "status"};
    case Subcommand::kReport:
      return {"kestova-report", 1, "report"};
  }
  return kProgramDocument;
}

DocumentFormat DocumentFormatOf(const std::optional<Subcommand>& command) {
  return command ? DocumentFormatOf(*command) : kProgramDocument;
}

Json Stamped(const Json& document, const DocumentFormat& format) {
  if (document.contains("format")) return document;
  Json stamped{{"format", format.format}, {"version", format.version}};
  for (const auto& [name, value] : document.items()) stamped[name] = value;
  return stamped;
}

}  // namespace kestova
