/*
 * Turns an OffsetsRecord into the JSON document of an offsets file and reads such a document back.
 * Both ways use kPositionNames, so a key written for a listed position is found again on reading.
 * ParseOffsetsFile checks from the outside in: syntax, keys given twice, format and version, text
 * fields, then each offset. The first check that fails sets `error` and gives no record, so a
 * caller never gets a half-read one.
 */
#include "cli/OffsetsFile.h"

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "models/LoaderProfile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

using Json = nlohmann::ordered_json;

struct PositionNames {
  LoaderPosition position;
  const char* key;
  const char* name;
};

// `key` is what files hold and `name` is what people read. A changed key makes files saved with
// the old one fail as an unknown position; a changed name alters only the shown text.
constexpr std::array<PositionNames, 5> kPositionNames{{
    {RightBin, "right_bin", "Right Bin"},
    {LeftBin, "left_bin", "Left Bin"},
    {Printer, "printer", "Printer"},
    {Recorder, "recorder", "Recorder"},
    {PickDepth, "pick_depth", "Pick Depth"},
}};

const PositionNames* NamesOf(LoaderPosition position) {
  for (const PositionNames& names : kPositionNames) {
    if (names.position == position) return &names;
  }
  return nullptr;
}

bool TextField(const Json& document, const char* name, std::string* value, std::string* error) {
  const auto field = document.find(name);
  if (field == document.end() || !field->is_string()) {
    *error = std::string("no text field \"") + name + "\"";
    return false;
  }
  *value = field->get<std::string>();
  return true;
}

constexpr std::array<long long, 2> kFarOffset{-65536, 65536};

// Whether a whole number of the file lies within kFarOffset, by its own type.
bool IsNear(const Json& value) {
  // The parser keeps a number without a minus sign as unsigned. Read as signed,
  // 18446744073709551615 would become -1 and pass; compared as unsigned it is refused. 65536 is
  // still accepted, 65537 is not.
  if (value.is_number_unsigned()) {
    return value.get<Json::number_unsigned_t>() <=
           static_cast<Json::number_unsigned_t>(kFarOffset.back());
  }
  const Json::number_integer_t number = value.get<Json::number_integer_t>();
  return number >= kFarOffset.front() && number <= kFarOffset.back();
}

// A key given twice would be read with its last value, silently: the first key found twice, in
// any object, is named in `twice`. Each open object keeps its keys and the key it stands under.
Json::parser_callback_t WatchForKeysGivenTwice(std::optional<std::string>* twice) {
  struct OpenObject {
    std::string under;
    std::set<std::string> keys;
  };
  struct Watch {
    std::vector<OpenObject> open;
    std::string last_key;
  };
  // The parser takes the callback as a std::function, which may be copied; the shared pointer lets
  // all copies work on one stack of open objects.
  auto watch = std::make_shared<Watch>();
  return [watch, twice](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // An object that is a key's value starts right after that key, so the last key read is the
        // one it stands under. The outermost object has none.
        watch->open.push_back({watch->open.empty() ? std::string() : watch->last_key, {}});
        break;
      case Json::parse_event_t::object_end:
        if (!watch->open.empty()) watch->open.pop_back();
        break;
      case Json::parse_event_t::key:
        watch->last_key = parsed.get<std::string>();
        // insert reports false for a key the innermost open object already holds. In {"offsets":
        // {"printer": 1, "printer": 2}} the second "printer" fails to insert, and the message
        // names it with "offsets". Once `twice` is set, later keys are no longer looked at.
        if (!*twice && !watch->open.empty() &&
            !watch->open.back().keys.insert(watch->last_key).second) {
          *twice = "the key \"" + ShownUtf8(watch->last_key) + "\" is given twice";
          if (!watch->open.back().under.empty()) {
            **twice += " in \"" + ShownUtf8(watch->open.back().under) + "\"";
          }
        }
        break;
      default:
        break;
    }
    // False would make the parser drop the value; the callback only watches.
    return true;
  };
}

}  // namespace

std::string PositionKey(LoaderPosition position) {
  const PositionNames* names = NamesOf(position);
  return names != nullptr ? names->key : std::to_string(static_cast<int>(position));
}

std::string PositionName(LoaderPosition position) {
  const PositionNames* names = NamesOf(position);
  return names != nullptr ? names->name : std::to_string(static_cast<int>(position));
}

Json OffsetsToJson(const OffsetsRecord& record) {
  Json offsets = Json::object();
  for (const auto& [position, offset] : record.offsets) offsets[PositionKey(position)] = offset;
  return Json{{"format", kOffsetsFormat}, {"version", kOffsetsFormatVersion},
              {"model", record.model},    {"firmware", record.firmware},
              {"time", record.time},      {"offsets", offsets}};
}

std::optional<OffsetsRecord> ParseOffsetsFile(const std::string& text, std::string* error) {
  std::optional<std::string> twice;
  const Json::parser_callback_t watch = WatchForKeysGivenTwice(&twice);
  const Json document = Json::parse(text, watch, /*allow_exceptions=*/false);
  // Looked at before `twice`, which may be set from the readable start of a text that breaks off
  // later.
  if (document.is_discarded()) {
    *error = "not a JSON document";
    return std::nullopt;
  }
  if (twice) {
    *error = *twice;
    return std::nullopt;
  }
  if (!document.is_object()) {
    *error = "not a JSON object";
    return std::nullopt;
  }
  std::string format;
  if (!TextField(document, "format", &format, error)) return std::nullopt;
  const auto version = document.find("version");
  // The order matters: the version is read as a number only once it is known to exist and to be an
  // integer. A version written as 1.0 is a float and is refused.
  if (format != kOffsetsFormat || version == document.end() || !version->is_number_integer() ||
      version->get<long long>() != kOffsetsFormatVersion) {
    *error = std::string("not a \"") + kOffsetsFormat + "\" document of version " +
             std::to_string(kOffsetsFormatVersion);
    return std::nullopt;
  }
  OffsetsRecord record;
  if (!TextField(document, "model", &record.model, error) ||
      !TextField(document, "firmware", &record.firmware, error) ||
      !TextField(document, "time", &record.time, error)) {
    return std::nullopt;
  }
  const auto offsets = document.find("offsets");
  if (offsets == document.end() || !offsets->is_object() || offsets->empty()) {
    *error = "no \"offsets\" object";
    return std::nullopt;
  }
  // A file may hold only some of the positions; those it leaves out are simply not in the record.
  for (const auto& [key, value] : offsets->items()) {
    const PositionNames* names = nullptr;
    for (const PositionNames& candidate : kPositionNames) {
      if (key == candidate.key) names = &candidate;
    }
    if (names == nullptr) {
      *error = "unknown position \"" + ShownUtf8(key) + "\"";
      return std::nullopt;
    }
    // A number with a fraction or an exponent is a float to the parser, so 12.0 is refused as well
    // as 12.5.
    if (!value.is_number_integer()) {
      *error = "the offset of \"" + key + "\" is not a whole number";
      return std::nullopt;
    }
    // Far beyond every position's range; refused here rather than wrapped into one. The number is
    // judged as the file writes it: a huge unsigned one must not be read as a small signed one.
    if (!IsNear(value)) {
      *error = "the offset of \"" + key + "\" is far outside every position's range";
      return std::nullopt;
    }
    // IsNear has bounded the value to 65536 either way, so the cast to int loses nothing.
    record.offsets.emplace_back(names->position, static_cast<int>(value.get<long long>()));
  }
  return record;
}

// Decided by the model's profile: a model without a left bin counts as single-bin.
bool IsSingleBinModelName(const std::string& model_name) {
  return !HasLeftBin(ProfileOfModelName(FromUtf8(model_name)));
}

}  // namespace kestova
