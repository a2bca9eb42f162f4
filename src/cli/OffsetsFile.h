#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/LoaderTypes.h"

namespace kestova {

// A loader's position offsets as the console program shows, saves and restores them.
struct OffsetsRecord {
  std::string model;     // the robot library's model name, UTF-8
  std::string firmware;  // the firmware version at the time
  std::string time;      // when read, UTC, "2026-12-15T06:00:00Z"
  // Every position of the model with its offset, in the dialog's list order.
  std::vector<std::pair<LoaderPosition, int>> offsets;
};

// The position's key in the file and in JSON reports ("right_bin") and its name in the dialog's
// list ("Right Bin").
std::string PositionKey(LoaderPosition position);
std::string PositionName(LoaderPosition position);

// The file's format tag and version: a reader refuses anything else.
inline constexpr char kOffsetsFormat[] = "kestova-offsets";
inline constexpr int kOffsetsFormatVersion = 1;

nlohmann::ordered_json OffsetsToJson(const OffsetsRecord& record);

// Reads a saved file's text. Empty, with `error` saying what is wrong, when the text is no such
// document: not JSON, another format, a missing or mistyped field, an unknown position, or an
// offset that is not a whole number. Ranges and the model are the caller's.
std::optional<OffsetsRecord> ParseOffsetsFile(const std::string& text, std::string* error);

// The model family a model name belongs to, by the rule detection uses: "SE" anywhere in the name
// makes it the single-bin model.
bool IsSingleBinModelName(const std::string& model_name);

}  // namespace kestova
