// The calls of the robot library as the function list's kinds describe them, and the stand-in
// that every function of the list reaches with its own call.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/RobotLibCall.h"
#include "loader/StandInRobotLibrary.h"

namespace kestova::testing {
namespace {

struct CallCase {
  const char* what;
  RobotLibCall call;
  // Every value by its kind in the order of the parameters: handles and plain numbers as given, a
  // count as the value it points to, or 0 when its pointer is null. Buffers, tables and records
  // have no entry.
  std::vector<std::uint32_t> numbers;
  std::vector<RobotLibHandle> handles;
  std::string text;
};

// The record is checked in its three forms. EnumDrives shows how they differ: the numbers hold the
// handle and the room of 4, the handles hold 0x520001 alone, and the text leaves out both table
// and room.
TEST(RobotLibCallTest, RecordsWhatTheCallerGaveByItsKind) {
  std::array<RobotLibHandle, 4> table{};
  // Read through the pointer when the call is recorded, so it has to be set before the cases are
  // built.
  std::uint32_t room = 4;
  std::array<RobotLibChar, 8> buffer{};
  std::array<std::uint8_t, kDriveInfoSize> record{};
  // Named so that it outlives the cases, as the call is given just a pointer to its characters.
  const std::u16string path = u"C:\\dbg.txt";
  const CallCase cases[] = {
      {"no arguments", CallOf<&RobotLibrary::Initialize>(), {}, {}, "RobotLib_Initialize()"},
      {"texts in UTF-8, none as null",
       CallOf<&RobotLibrary::SetupDebugging>(path.c_str(), 5u, nullptr),
       {5},
       {},
       "RobotLib_SetupDebugging(C:\\dbg.txt, 5, null)"},
      {"a count's room, the table left out",
       CallOf<&RobotLibrary::EnumDrives>(0x520001u, table.data(), &room),
       {0x520001, 4},
       {0x520001},
       "RobotLib_EnumDrives(0x520001)"},
      {"no count at all",
       CallOf<&RobotLibrary::EnumRobots>(table.data(), nullptr),
       {0},
       {},
       "RobotLib_EnumRobots()"},
      {"a buffer left out, its room kept",
       CallOf<&RobotLibrary::GetErrorString>(0x2Au, 527u, buffer.data(), 8u, 0u),
       {0x2A, 527, 8, 0},
       {0x2A},
       "RobotLib_GetErrorString(0x2A, 527, 8, 0)"},
      {"a record left out",
       CallOf<&RobotLibrary::GetDriveInfo>(0x440045u, record.data()),
       {0x440045},
       {0x440045},
       "RobotLib_GetDriveInfo(0x440045)"},
      {"handles told from values",
       CallOf<&RobotLibrary::SetRoboticDrive>(0x520001u, 0x440045u, 0u, 1u),
       {0x520001, 0x440045, 0, 1},
       {0x520001, 0x440045},
       "RobotLib_SetRoboticDrive(0x520001, 0x440045, 0, 1)"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call.Numbers(), c.numbers);
    EXPECT_EQ(c.call.Handles(), c.handles);
    EXPECT_EQ(c.call.Text(), c.text);
  }
}

// Answers each call with a number of its own and keeps the calls' names.
class NamingStandIn final : public StandInRobotLibrary {
 public:
  std::vector<std::string> functions;

 protected:
  RobotLibResult Answer(const RobotLibCall& call) override {
    // The name is stored before the size is read, so the first call answers 101, the second 102
    // and so on.
    functions.emplace_back(call.function);
    return static_cast<RobotLibResult>(functions.size()) + 100;
  }
};

// Calls a member with each parameter value-initialised: null pointers and zeros.
template <typename... Parameters>
RobotLibResult CallWithNothing(RobotLibrary& library,
                               RobotLibResult (RobotLibrary::*member)(Parameters...)) {
  // The parameter types are deduced from the member pointer, so this works for any function of the
  // list without naming its arguments.
  return (library.*member)(Parameters{}...);
}

TEST(RobotLibCallTest, EveryFunctionOfTheListReachesTheStandInAsItself) {
  NamingStandIn stand_in;
  std::vector<std::string> expected;
  // Has to match the offset in NamingStandIn::Answer: it is raised before each comparison, so the
  // first function expects 101.
  RobotLibResult answer = 100;
// Expanded once for each function of the list. The distinct answers catch a function that returns
// another's result, and the name list compared at the end catches one that arrives under a wrong
// name, twice or not at all.
#define KESTOVA_ROBOTLIB_CALL_EACH(name, argument_bytes, parameters, arguments, kinds) \
  expected.emplace_back(#name);                                                        \
  EXPECT_EQ(CallWithNothing(stand_in, &RobotLibrary::name), ++answer) << #name;
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_CALL_EACH)
#undef KESTOVA_ROBOTLIB_CALL_EACH
  EXPECT_EQ(stand_in.functions, expected);
}

}  // namespace
}  // namespace kestova::testing
