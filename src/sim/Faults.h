#pragma once

#include <optional>
#include <string>

#include "loader/RobotLib.h"

namespace kestova::sim {

// Faults that can be switched on at any time, for tests and training. Each is a switch on the one
// virtual loader; none needs a separate fake.
struct Faults {
  bool unplugged = false;         // the USB device is gone: it is not listed and opens fail (2)
  bool held_by_other = false;     // another program holds the device: exclusive opens fail (32)
  bool silent = false;            // the loader has hung: it ignores writes, reads time out (1460)
  int empty_reads = 0;            // this many next reads complete with no byte
  bool short_reads = false;       // packets come cut to half their length
  bool corrupt_start = false;     // packets carry a wrong start byte
  bool corrupt_end = false;       // ... a wrong end byte
  bool corrupt_checksum = false;  // ... a wrong checksum
  bool wrong_echo = false;        // replies to commands echo another opcode
  // The USB side answers every read request at once: a status packet waits at every open (the
  // host driver's read-ahead, answered) and after every packet taken, ahead of a frame's reply.
  bool chatty = false;
  bool never_ready = false;   // the state letter never comes back to I; commands are refused
  bool sticky_error = false;  // an error (the pending one, or a jam) that clearing does not clear
  std::optional<RobotLibResult> library_failure;  // every robot library call but GetErrorString
                                                  // fails with it
  // The robot library function (full name, "RobotLib_SystemAction") that never returns: its caller
  // stays blocked until the virtual loader lets it go (VirtualLoader::ReleaseHungCalls).
  std::optional<std::string> library_hang;
};

}  // namespace kestova::sim
