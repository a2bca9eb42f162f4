/*
 * Writes the trace lines of the robot-library calls that hand back more than a result code. An
 * override first makes the call on the wrapped library, then builds its line from the arguments
 * and from what the call left in the caller's buffers, and ends in Log, which writes the line and
 * returns the result. As the line is written after the call, one that never comes back leaves no
 * line of its own. Records, status words and error texts are read only when the result is 0; the
 * two list functions show count and handles whatever the result.
 */
#include "binding/TracingRobotLibrary.h"

#include <cstdio>
#include <string>

#include "platform/WideText.h"

namespace kestova {
namespace {

std::string Text(const RobotLibChar* text) {
  if (text == nullptr) return "(null)";
  // The cast needs RobotLibChar to be a 16-bit UTF-16 unit. No length is passed, so the text must
  // end in a zero; GetErrorString puts one there before it calls this.
  return ToUtf8(FromUtf16(reinterpret_cast<const char16_t*>(text)));
}

std::string Number(std::uint32_t value) { return std::to_string(value); }

// Handles are the library's own tokens, written as the virtual library writes them.
std::string Handle(RobotLibHandle value) {
  // A 32-bit value needs 11 characters at most: "0x", eight digits and the closing zero. 255 comes
  // out as 0xFF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string HandleList(const RobotLibHandle* handles, const std::uint32_t* count) {
  std::string text = "[";
  if (handles != nullptr && count != nullptr) {
    // At most 16 handles are written: a count of 20 shows as "count 20" with the first 16 handles
    // after it. A null list or count gives "[]".
    for (std::uint32_t i = 0; i < *count && i < 16; ++i) {
      if (i > 0) text += ' ';
      text += Handle(handles[i]);
    }
  }
  return text + "]";
}

}  // namespace

// A full line reads, for example, "RobotLib_EnumDrives(0x1, room 2) count 2 [0x10 0x11] -> 0",
// with the result in decimal. The result is passed through untouched, even when the trace is not
// open and drops the line.
RobotLibResult TracedRobotLibrary::Log(const std::string& call, RobotLibResult result) {
  std::string line = call;
  line += " -> ";
  line += Number(result);
  log_.Line(line);
  return result;
}

RobotLibResult TracingRobotLibrary::SetupDebugging(const RobotLibChar* debug_log_path,
                                                   std::uint32_t level,
                                                   const RobotLibChar* trace_log_path) {
  const RobotLibResult result = inner().SetupDebugging(debug_log_path, level, trace_log_path);
  return Log("RobotLib_SetupDebugging(" + Text(debug_log_path) + ", " + Number(level) + ", " +
                 Text(trace_log_path) + ")",
             result);
}

RobotLibResult TracingRobotLibrary::EnumRobots(RobotLibHandle* robots, std::uint32_t* count) {
  // The same variable carries the room in and the count out, so the room is copied before the
  // call. With room 4 and one robot the line shows "room 4" and "count 1"; read afterwards, both
  // would be 1.
  const std::uint32_t room = count != nullptr ? *count : 0;
  const RobotLibResult result = inner().EnumRobots(robots, count);
  return Log("RobotLib_EnumRobots(room " + Number(room) + ") count " +
                 (count != nullptr ? Number(*count) : "?") + " " + HandleList(robots, count),
             result);
}

RobotLibResult TracingRobotLibrary::GetRobotInfo(RobotLibHandle robot, void* info) {
  const RobotLibResult result = inner().GetRobotInfo(robot, info);
  std::string identity;
  if (result == 0 && info != nullptr) {
    // The call is given no size, so info must point to at least kRobotInfoSize bytes.
    std::span<const std::uint8_t> record(static_cast<const std::uint8_t*>(info), kRobotInfoSize);
    identity = " model \"" + ToUtf8(ReadUtf16LeText(record, kRobotInfoModelNameOffset)) +
               "\" firmware \"" + ToUtf8(ReadUtf16LeText(record, kRobotInfoFirmwareVersionOffset)) +
               "\"";
  }
  return Log("RobotLib_GetRobotInfo(" + Handle(robot) + ")" + identity, result);
}

RobotLibResult TracingRobotLibrary::EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                                               std::uint32_t* count) {
  const std::uint32_t room = count != nullptr ? *count : 0;
  const RobotLibResult result = inner().EnumDrives(robot, drives, count);
  return Log("RobotLib_EnumDrives(" + Handle(robot) + ", room " + Number(room) + ") count " +
                 (count != nullptr ? Number(*count) : "?") + " " + HandleList(drives, count),
             result);
}

RobotLibResult TracingRobotLibrary::GetDriveInfo(RobotLibHandle drive, void* info) {
  const RobotLibResult result = inner().GetDriveInfo(drive, info);
  std::string detail;
  if (result == 0 && info != nullptr) {
    std::span<const std::uint8_t> record(static_cast<const std::uint8_t*>(info), kDriveInfoSize);
    detail = " name \"" + ToUtf8(ReadUtf16LeText(record, kDriveInfoNameOffset)) +
             "\" robotic position " + Number(ReadLe32(record, kDriveInfoRoboticPositionOffset));
  }
  return Log("RobotLib_GetDriveInfo(" + Handle(drive) + ")" + detail, result);
}

RobotLibResult TracingRobotLibrary::GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) {
  const RobotLibResult result = inner().GetRobotStatus(robot, status);
  std::string words;
  if (result == 0 && status != nullptr) {
    // The caller's array must hold kRobotStatusWords words, as no length comes with it.
    for (std::size_t i = 0; i < kRobotStatusWords; ++i) {
      words += ' ';
      words += Number(status[i]);
    }
  }
  return Log("RobotLib_GetRobotStatus(" + Handle(robot) + ")" + words, result);
}

RobotLibResult TracingRobotLibrary::GetErrorString(RobotLibHandle robot, std::uint32_t code,
                                                   RobotLibChar* buffer, std::uint32_t length,
                                                   std::uint32_t flags) {
  const RobotLibResult result = inner().GetErrorString(robot, code, buffer, length, flags);
  std::string text;
  if (result == 0 && buffer != nullptr && length > 0) {
    // Ends the text inside the buffer before Text looks for its zero. This writes to the caller's
    // own buffer: a text that fills all of it loses its last character for the caller too. The
    // check for length 0 above keeps length - 1 from wrapping round.
    buffer[length - 1] = 0;
    text = " \"" + Text(buffer) + "\"";
  }
  return Log("RobotLib_GetErrorString(" + Handle(robot) + ", " + Number(code) + ", " +
                 Number(length) + ", " + Number(flags) + ")" + text,
             result);
}

}  // namespace kestova
