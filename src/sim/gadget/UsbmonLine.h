#pragma once

#include <optional>
#include <string_view>

namespace kestova::sim::gadget {

// One event of the host controller's bulk-IN requests, as the usbmon text interface ("u" files)
// reports it: the host asked for data (a read request was submitted), or a request ended
// (completed with data, or cancelled when the host closed its device).
struct BulkInEvent {
  enum class Kind { kSubmitted, kEnded };
  Kind kind;
  int status = 0;   // of an ended request: 0, or a negative errno (-2 cancelled, -108 gone)
  long length = 0;  // bytes an ended request delivered
};

// The bulk-IN event of one line, or none for any other line (control, bulk-OUT, other forms).
// Line form: "<tag> <time> <S|C|E> Bi:<bus>:<device>:<endpoint> <status> <length> ...".
std::optional<BulkInEvent> ParseBulkInEvent(std::string_view line);

}  // namespace kestova::sim::gadget
