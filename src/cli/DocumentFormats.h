#pragma once

#include <optional>

#include "cli/CliOptions.h"
#include "cli/Command.h"

namespace kestova {

// The console program's JSON documents (--json, and the offsets file): each begins with "format"
// and "version", and docs/schemas/<schema>.schema.json describes it. A release may add members
// within a version; a version goes up when a member goes, is renamed, or changes its type or its
// meaning (kestova(1) says so to the scripts that read them).
struct DocumentFormat {
  const char* format;
  int version;
  const char* schema;
};

// The document of a run that ended before any command was understood (a usage error of the
// program itself, or of a group of commands: "kestova offsets" alone).
inline constexpr DocumentFormat kProgramDocument{"kestova", 1, "kestova"};

// The document of each command. offsets show and offsets factory report the offsets file itself,
// which offsets restore reads back.
DocumentFormat DocumentFormatOf(Subcommand command);
DocumentFormat DocumentFormatOf(const std::optional<Subcommand>& command);

// `document` with the format's members in front of its own; one that names its format already
// (the offsets file) is kept as it is.
Json Stamped(const Json& document, const DocumentFormat& format);

}  // namespace kestova
