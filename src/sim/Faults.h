#pragma once

#include <optional>
#include <string>

#include "loader/RobotLib.h"

namespace kestova::sim {

// Faults that can be switched on at any time, for tests and training. Each is a switch on the one
// virtual loader; none needs a separate fake.
//
// Four of them are states of the whole machine, and both channels show them as a real loader's
// would: unplugged, silent, never_ready and sticky_error. The others belong to one channel.
struct Faults {
  // The loader is unplugged: its USB device is not listed and opens fail (2); the robot library
  // lists no robot, and its calls on a robot it had found fail (kRobotNotConnected).
  bool unplugged = false;
  bool held_by_other = false;  // another program holds the device: exclusive opens fail (32)
  // The loader has hung: it ignores writes and reads time out (1460); the robot library's calls
  // that reach it fail after the library's own time-out (kRobotTimedOut, timing::kLibraryTimeout).
  bool silent = false;
  int empty_reads = 0;            // this many next reads complete with no byte
  bool short_reads = false;       // packets come cut to half their length
  bool corrupt_start = false;     // packets carry a wrong start byte
  bool corrupt_end = false;       // ... a wrong end byte
  bool corrupt_checksum = false;  // ... a wrong checksum
  bool wrong_echo = false;        // replies to commands echo another opcode
  // The USB side answers every read request at once: a status packet waits at every open (the
  // host driver's read-ahead, answered) and after every packet taken, ahead of a frame's reply.
  bool chatty = false;
  // The state letter never comes back to I and commands are refused; the robot library's status
  // stays busy and its system actions are refused as busy (kRobotBusy).
  bool never_ready = false;
  // An error (the pending one, or a jam) that clearing does not clear; the robot library's status
  // reports the robot failed with that code, and its system actions fail with it.
  bool sticky_error = false;
  std::optional<RobotLibResult> library_failure;  // every robot library call but GetErrorString
                                                  // fails with it
  // The robot library function (full name, "RobotLib_SystemAction") that never returns: its caller
  // stays blocked until the virtual loader lets it go (VirtualLoader::ReleaseHungCalls).
  std::optional<std::string> library_hang;
};

}  // namespace kestova::sim
