/*
 * Takes one look at the loader and renders it as a JSON document, as text for an operator or as
 * Prometheus gauges. ReadLook asks the loader for its state and keeps the answers and error texts
 * in a Look, which the rendering functions then read, so it has to run before them. LookFailure
 * turns the same Look into the reason for a failed run, or an empty string when every channel
 * answered. The free-standing metrics functions near the end write gauges for runs that have no
 * Look to render.
 */
#include "cli/StatusCommand.h"

#include <sstream>

#include "cli/IdentifyCommand.h"
#include "cli/OffsetsFile.h"
#include "loader/KestovaLoader.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// A failed robot leaves the switch by break, so the return below it also covers a value that
// matches no enumerator: it reads as "failed" and not as a working robot.
const char* RobotStateWord(RobotState::Kind kind) {
  switch (kind) {
    case RobotState::Kind::kReady:
      return "ready";
    case RobotState::Kind::kBusy:
      return "busy";
    case RobotState::Kind::kFailed:
      break;
  }
  return "failed";
}

// What the look found; either part may be missing when its channel did not answer.
struct Look {
  // On the direct link there is no robot library to ask: the status packet is the whole look.
  bool direct_link = false;
  // Empty both on the direct link and when the library gave no answer, so readers test direct_link
  // first to tell the two apart.
  std::optional<RobotState> robot;
  std::string robot_text;  // the failure's text, or why the library did not answer
  std::optional<LoaderSnapshot> packet;
  std::string packet_failure;
  // The loader's text for the packet's error code; empty for code 0.
  std::string packet_error_text;
};

// Null means there is no robot library to ask, while {"answered": false} means it was asked and
// did not answer. A failed robot did answer: it has "answered": true with its code and text beside
// the state.
Json RobotJson(const Look& look) {
  if (look.direct_link) return nullptr;
  if (!look.robot) return Json{{"answered", false}, {"error", look.robot_text}};
  Json robot{{"answered", true}, {"state", RobotStateWord(look.robot->kind)}};
  if (look.robot->kind == RobotState::Kind::kFailed) {
    robot["code"] = look.robot->code;
    robot["text"] = look.robot_text;
  }
  return robot;
}

Json PacketJson(const Look& look) {
  if (!look.packet) return Json{{"answered", false}, {"error", look.packet_failure}};
  Json offsets = Json::object();
  for (const auto& [position, offset] : look.packet->offsets) {
    offsets[PositionKey(static_cast<LoaderPosition>(position))] = offset;
  }
  // The state letter goes through a one-character string so that the JSON holds a letter and not
  // the character's number. "error_text" is added below for a code other than 0, so its absence
  // means no error.
  Json packet{{"answered", true},
              {"state", std::string(1, look.packet->state)},
              {"ready", look.packet->ready},
              {"error_code", look.packet->error_code},
              {"disc_in_picker", look.packet->disc_in_picker},
              {"offsets", offsets}};
  if (look.packet->error_code != 0) packet["error_text"] = look.packet_error_text;
  return packet;
}

// Builds the report from top to bottom behind the identity lines. Without a packet it ends at the
// "Loader:" line, because the picker and the offsets come from that same packet.
std::string LookText(const Look& look, const std::string& identity_text) {
  std::ostringstream text;
  text << identity_text;
  text << "Robot:     ";
  if (look.direct_link) {
    text << "(no robot library on the direct link)\n";
  } else if (!look.robot) {
    text << "no answer - " << look.robot_text << '\n';
  } else {
    text << RobotStateWord(look.robot->kind);
    if (look.robot->kind == RobotState::Kind::kFailed) {
      text << " (code " << look.robot->code << ": " << look.robot_text << ')';
    }
    text << '\n';
  }
  text << "Loader:    ";
  if (!look.packet) {
    text << "no status packet - " << look.packet_failure << '\n';
    return text.str();
  }
  // A ready state letter beside an error of the loader's own (a jam) is no loader ready for work.
  const char* readiness = !look.packet->ready            ? " (not ready)"
                          : look.packet->error_code == 0 ? " (ready)"
                                                         : "";
  // The readiness word depends on two values: not ready gives "(not ready)" with any code, ready
  // with code 0 gives "(ready)", and ready with code 3 gives no word, just the code and its text.
  // The cast makes the stream print a number even if the code is held in a character-sized type.
  text << "state " << look.packet->state << readiness << ", error code "
       << static_cast<int>(look.packet->error_code);
  if (look.packet->error_code != 0) text << " (" << look.packet_error_text << ')';
  text << ", picker " << (look.packet->disc_in_picker ? "holds a disc" : "empty") << '\n';
  text << "Offsets:  ";
  for (const auto& [position, offset] : look.packet->offsets) {
    text << ' ' << PositionName(static_cast<LoaderPosition>(position)) << ' ' << offset << ';';
  }
  // Each offset was written with a ';' after it, and the last one is turned into the line's end
  // here. With no offsets the character replaced is the second space after "Offsets:". The string
  // cannot be empty, as the labels are already in it.
  std::string line = text.str();
  line.back() = '\n';
  return line;
}

constexpr char kStateHelp[] =
    "The loader's state: 0 ready, 1 busy, 2 failed, as the robot library reports it (on the direct "
    "link, from the status packet: 0 ready, 1 not ready).";

// One gauge with its help and type lines, each sample given as labels and value.
void Gauge(std::ostringstream& out, const char* name, const char* help) {
  // Writes the header lines alone; the caller puts the samples directly after them, since the
  // exposition format keeps a metric's lines together in one group.
  out << "# HELP " << name << ' ' << help << '\n' << "# TYPE " << name << " gauge\n";
}

std::string Metrics(const Look& look, const std::string& model, bool virtual_loader) {
  // A virtual loader's samples carry a label of their own, so that no dashboard counts it among
  // the real ones; a real loader's series stay as they were.
  const std::string label = "model=\"" + EscapeLabelValue(model) + "\"" +
                            (virtual_loader ? std::string(",") + cli_text::kVirtualLabel : "");
  // Up is about answers, not health: a robot that reports itself failed still counts as having
  // answered. With such a robot and a packet, up is 1 while the state gauge shows the failure. On
  // the direct link the packet alone decides.
  const bool up = (look.direct_link || look.robot) && look.packet;
  std::ostringstream out;
  Gauge(out, "kestova_loader_up",
        "Whether the loader answered on every channel it has (1) or not (0).");
  out << "kestova_loader_up{" << label << "} " << (up ? 1 : 0) << '\n';
  if (look.direct_link && look.packet) {
    Gauge(out, "kestova_loader_state", kStateHelp);
    out << "kestova_loader_state{" << label << "} " << (look.packet->ready ? 0 : 1) << '\n';
  } else if (look.robot) {
    Gauge(out, "kestova_loader_state", kStateHelp);
    // The enumerator's own number is exported, so the order of RobotState::Kind has to stay in
    // step with the 0, 1 and 2 that kStateHelp promises.
    out << "kestova_loader_state{" << label << "} " << static_cast<int>(look.robot->kind) << '\n';
    Gauge(out, "kestova_robot_error_code",
          "The robot library's error code of a failed robot; 0 when it has not failed.");
    out << "kestova_robot_error_code{" << label << "} " << look.robot->code << '\n';
  }
  // Without a packet these gauges are left out instead of being written as 0, which would read as
  // no error and an empty picker.
  if (look.packet) {
    Gauge(out, "kestova_loader_error_code", "The error code of the loader's own status packet.");
    out << "kestova_loader_error_code{" << label << "} "
        << static_cast<int>(look.packet->error_code) << '\n';
    Gauge(out, "kestova_loader_ready", "Whether the loader's status packet shows it ready.");
    // The state letter is a label here, so a change of letter starts another time series; a query
    // over time has to aggregate over the state label.
    out << "kestova_loader_ready{" << label << ",state=\""
        << EscapeLabelValue(std::string(1, look.packet->state)) << "\"} "
        << (look.packet->ready ? 1 : 0) << '\n';
    Gauge(out, "kestova_loader_disc_in_picker", "Whether the picker holds a disc.");
    out << "kestova_loader_disc_in_picker{" << label << "} "
        << (look.packet->disc_in_picker ? 1 : 0) << '\n';
    Gauge(out, "kestova_offset", "The picker's offset at a position, as the loader reports it.");
    for (const auto& [position, offset] : look.packet->offsets) {
      out << "kestova_offset{" << label << ",position=\""
          << PositionKey(static_cast<LoaderPosition>(position)) << "\"} " << offset << '\n';
    }
  }
  return out.str();
}

// Each text is fetched right after the call it belongs to, because GetLastErrorText holds the
// loader's latest error and the next call may replace it. The packet is asked for even when the
// robot library did not answer, so that one silent channel does not hide the other.
Look ReadLook(KestovaLoader& loader) {
  Look look;
  look.direct_link = loader.IsDirectLink();
  if (!look.direct_link) {
    look.robot = loader.ReadRobotStatus();
    if (look.robot && look.robot->kind == RobotState::Kind::kFailed) {
      // A failed robot is a successful read, so the read itself leaves no text for the code. This
      // sets the error from the code first, and GetLastErrorText below then gives the matching
      // text.
      loader.SetErrorFromCode(look.robot->code);
    }
    if (!look.robot || look.robot->kind == RobotState::Kind::kFailed) {
      look.robot_text = ToUtf8(loader.GetLastErrorText());
    }
  }
  look.packet = loader.ReadSnapshot();
  if (!look.packet) {
    look.packet_failure = ToUtf8(loader.GetLastErrorText());
  } else if (look.packet->error_code != 0) {
    // A code alone tells the technician nothing: the loader's text for it (the metrics keep the
    // number).
    loader.SetErrorFromCode(look.packet->error_code);
    look.packet_error_text = ToUtf8(loader.GetLastErrorText());
    // Keeps the report from showing empty brackets: a code 5 without a text reads "error code 5
    // (no text for this code)".
    if (look.packet_error_text.empty()) {
      look.packet_error_text = "no text for this code";
    }
  }
  return look;
}

Json LookJson(const Look& look, KestovaLoader& loader, bool virtual_loader) {
  Json document = IdentityJson(loader, virtual_loader);
  document["robot"] = RobotJson(look);
  document["status_packet"] = PacketJson(look);
  return document;
}

// Why the look is incomplete; empty when every channel answered.
std::string LookFailure(const Look& look) {
  // When both channels are silent the robot library's failure is the one named. A failed robot or
  // a packet with an error code gives no failure here, since the channel did answer.
  const bool robot_answered = look.direct_link || look.robot;
  if (robot_answered && look.packet) return {};
  return robot_answered ? "no status packet from the loader - " + look.packet_failure
                        : "the robot library did not tell the robot's state - " + look.robot_text;
}

}  // namespace

// Document, text and failure all come from a single ReadLook, so they cannot disagree about the
// robot or the packet.
StatusLook LookAtLoader(KestovaLoader& loader, bool virtual_loader) {
  const Look look = ReadLook(loader);
  return {LookJson(look, loader, virtual_loader),
          LookText(look, IdentityText(loader, virtual_loader)), LookFailure(look)};
}

// Works in one pass over the input, so the backslashes it adds are not escaped again: a"b\c
// becomes a\"b\\c, and a line break becomes a backslash and an n, which keeps the sample on one
// line.
std::string EscapeLabelValue(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// No model is known here, so the sample has no model label and forms a different series from the
// kestova_loader_up that Metrics writes. A rule on this gauge has to match both.
std::string LoaderDownMetrics(bool virtual_loader) {
  std::ostringstream out;
  Gauge(out, "kestova_loader_up",
        "Whether the loader answered on every channel it has (1) or not (0).");
  out << "kestova_loader_up"
      << (virtual_loader ? std::string("{") + cli_text::kVirtualLabel + "}" : std::string())
      << " 0\n";
  return out.str();
}

std::string InServiceMetrics(const LoaderHolder& holder) {
  std::ostringstream out;
  Gauge(out, "kestova_loader_in_service",
        "Whether another program holds the loader (a service session), with the user it runs as: "
        "the loader's other gauges are left out then.");
  out << "kestova_loader_in_service";
  if (!holder.user.empty()) out << "{user=\"" << EscapeLabelValue(ToUtf8(holder.user)) << "\"}";
  out << " 1\n";
  if (holder.held_for) {
    Gauge(out, "kestova_loader_held_seconds",
          "How long the program that holds the loader has held it, by its lock's time.");
    // count() gives the bare number of ticks, so held_for has to be counted in seconds for the
    // gauge to be true to its name. An unknown holding time leaves the gauge out; the overdue
    // gauge is written either way.
    out << "kestova_loader_held_seconds " << holder.held_for->count() << '\n';
  }
  Gauge(out, "kestova_loader_held_overdue",
        "1 when another user's program has held the loader longer than the work it names takes "
        "(a job past its time-out): it may have stopped, or not be what it says.");
  out << "kestova_loader_held_overdue " << (holder.overdue ? 1 : 0) << '\n';
  return out.str();
}

std::string LockSkippedMetrics() {
  std::ostringstream out;
  Gauge(out, "kestova_job_skipped",
        "1 when this run of the job did not look at the loader, with the reason: lock, the "
        "loader's lock cannot be made safely (a link, a folder or a FIFO in its place).");
  out << "kestova_job_skipped{reason=\"lock\"} 1\n";
  return out.str();
}

// The report goes out before the outcome is decided, so a run that fails on one channel still
// shows what the other one told. When every channel answered, DrivesNotListed supplies the result.
std::optional<Failure> StatusCommand::Run() {
  const Look look = ReadLook(loader());
  if (options().prometheus) {
    console().out << Metrics(look, ModelName(), VirtualLoader());
    console().out.flush();
  } else {
    Emit(LookJson(look, loader(), VirtualLoader()),
         LookText(look, IdentityText(loader(), VirtualLoader())));
  }
  const std::string failure = LookFailure(look);
  if (failure.empty()) return DrivesNotListed();
  return Failure{cli_exit::kFailure, failure};
}

}  // namespace kestova
