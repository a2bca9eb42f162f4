// Each fault against the operations it touches: the failure value and text the tool shows, the
// time it takes on the clock, and a loader left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "fixtures/FirmwareFile.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TransferTexts.h"
#include "models/LoaderTypes.h"
#include "platform/WindowsError.h"
#include "sim/LoaderErrors.h"
#include "sim/ServiceFixture.h"

namespace kestova::sim {
namespace {

using std::chrono::milliseconds;
using testing::ServiceFixture;

// Runs a table of cases, each pairing one injected fault with one operation on a simulated loader,
// through a single parameterised test. A row is plain data plus callables: the test builds a new
// fixture from the row's model, injects the fault, calls the operation, then compares result,
// error text, elapsed time and loader state. The set-up has to come before the fault, and the
// state checks before the faults are cleared. Time is read from the fixture's own clock, so the
// budgets count simulated milliseconds.
struct FaultCase {
  const char* name;
  // Dereferenced without a check, so a row must name a model.
  const LoaderModel* model;
  std::function<void(VirtualLoader&)> fault;
  // Runs the operation and gives its result as a number (bool as 0/1) to compare.
  std::function<int(KestovaLoader&)> operation;
  // For a read, 0 is also the failure value: HeldOffsetRead gets offset 0, and only the text tells
  // it from a real zero.
  int expected;
  std::function<std::wstring()> expected_text;  // null: the text stays as it was (empty)
  // An upper limit only, so finishing sooner passes; 0 means the operation may not move the clock
  // at all.
  milliseconds budget;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FaultCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Called from lambdas in the table, so the port name and reason are looked up when a test
// compares, not while the table is built.
std::wstring PortText(const wchar_t* what, WindowsErrorCode code) {
  return std::wstring(L"Failed to ") + what + L" USB port '" + testing::VirtualPortName() +
         L"' - " + ::kestova::testing::TransferReason(code);
}

// A firmware file with a few bytes in it (an empty one is refused before any transfer), kept for
// the whole run.
std::filesystem::path SmallFirmwareFile() {
  // Only the folder is static: it is made on the first call and shared by later ones, while the
  // file is written on every call.
  static const testing_support::TempDirectory folder;
  return kestova::testing::WriteFirmwareFile(folder.path(), "firmware.fzp", "firmware");
}

// For texts fixed in advance; the lambda holds its own copy, which outlives the argument.
std::function<std::wstring()> Text(std::wstring text) {
  return [text] { return text; };
}

// The leading :: is needed: inside kestova a plain testing finds the project's own namespace
// first.
class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrixTest, FailsWithItsValueAndTextInTimeAndLeavesTheLoaderConsistent) {
  const FaultCase& c = GetParam();
  ServiceFixture fixture(*c.model);
  ASSERT_TRUE(fixture.Detect());
  VirtualLoader& virtual_loader = fixture.virtual_loader;
  // A loader with a disc in the picker and a changed offset shows whether a failed exchange
  // loses, duplicates or overwrites anything.
  ASSERT_TRUE(fixture.loader->PickFromRightBin());
  // Written straight into the simulated state, with no command sent; begin() needs at least one
  // parameter to exist.
  virtual_loader.state().parameters.begin()->second = 33;
  // A copy, since state() goes on changing; a reference would compare the state with itself.
  const LoaderState before = virtual_loader.state();
  const std::wstring firmware = fixture.loader->GetFirmwareVersion();

  // Injected only now, so that detection, the pick and the first firmware read succeed.
  c.fault(virtual_loader);
  const milliseconds start = fixture.pauses.Now();
  EXPECT_EQ(c.operation(*fixture.loader), c.expected);
  EXPECT_LE(fixture.pauses.Now() - start, c.budget);
  // A null expected_text demands an empty text, so a stray message fails the row even when the
  // value is right.
  EXPECT_EQ(fixture.loader->GetLastErrorText(), c.expected_text ? c.expected_text() : L"");

  const LoaderState& after = virtual_loader.state();
  EXPECT_EQ(after.TotalDiscs(), before.TotalDiscs());
  EXPECT_EQ(after.picker_holds_disc, before.picker_holds_disc);
  // Covers failed writes too: SilentSetOffset asks for 9, yet the 33 and all other parameters must
  // remain.
  EXPECT_EQ(after.parameters, before.parameters);
  // Read while the fault is still active, so the version must be available even from an unplugged
  // loader.
  EXPECT_EQ(fixture.loader->GetFirmwareVersion(), firmware);

  // Without the fault the same loader serves again.
  virtual_loader.faults() = Faults{};
  // Part of the loader's state, not of Faults, so the reset above does not reach it.
  virtual_loader.state().pending_error = 0;
  // Longer than the largest budget in the table, 5 * 11500 = 57500 ms.
  fixture.pauses.Elapse(milliseconds(60000));
  // Needs both a working exchange and the disc picked at the start.
  EXPECT_TRUE(fixture.loader->IsDiscInPicker());
}

int AsInt(bool value) { return value ? 1 : 0; }

// Two rows are faults to be overcome: three empty reads still give 12, and short reads still give
// 527. The others expect 0, three of them with no text: CorruptEndSetOffset,
// CorruptChecksumRecorder and NeverReadySe3Hover.
const FaultCase kCases[] = {
    {"UnpluggedMove", &k4200Model, [](VirtualLoader& l) { l.faults().unplugged = true; },
     [](KestovaLoader& l) { return AsInt(l.MoveTo(Printer)); }, 0,
     [] { return PortText(L"open", win_error::kFileNotFound); }, milliseconds(5000)},
    {"UnpluggedFirmware", &kSe3Model, [](VirtualLoader& l) { l.faults().unplugged = true; },
     [](KestovaLoader& l) { return AsInt(l.UpdateFirmware(SmallFirmwareFile().wstring())); }, 0,
     [] { return L"Failed to update firmware - " + PortText(L"open", win_error::kFileNotFound); },
     milliseconds(0)},
    {"HeldOffsetRead", &k4200Model, [](VirtualLoader& l) { l.faults().held_by_other = true; },
     [](KestovaLoader& l) { return l.GetRightBinOffset(); }, 0,
     // The open is tried again for two seconds: another program's hold may be a moment's.
     [] { return PortText(L"open", win_error::kSharingViolation); }, milliseconds(1900)},
    {"SilentPickerRead", &k4200Model, [](VirtualLoader& l) { l.faults().silent = true; },
     [](KestovaLoader& l) { return AsInt(l.IsDiscInPicker()); }, 0,
     [] { return PortText(L"read", win_error::kTimeout); }, milliseconds(10500)},
    {"SilentSetOffset", &kSe3Model, [](VirtualLoader& l) { l.faults().silent = true; },
     [](KestovaLoader& l) { return AsInt(l.SetOffsetAndMoveTo(9, RightBin)); }, 0,
     [] { return PortText(L"read", win_error::kTimeout); }, milliseconds(5 * 11500)},
    {"EmptyReadsThenPacket", &k4200Model, [](VirtualLoader& l) { l.faults().empty_reads = 3; },
     [](KestovaLoader& l) { return l.GetPickDepth(); }, 12, nullptr, milliseconds(2000)},
    {"ShortReadsErrorCode", &kSe3Model, [](VirtualLoader& l) { l.faults().short_reads = true; },
     [](KestovaLoader& l) { return l.GetErrorCode(); }, 527, nullptr, milliseconds(500)},
    {"CorruptStartCalibration", &k4200Model,
     [](VirtualLoader& l) { l.faults().corrupt_start = true; },
     [](KestovaLoader& l) { return AsInt(l.CalibrateDiscHeight()); }, 0,
     Text(L"No valid status packet from the robot - the loader's USB link garbled the status "
          L"packet: its start byte is FE, not 01; check the USB cable at both ends, then switch "
          L"the loader off and on"),
     milliseconds(8000)},
    {"CorruptEndSetOffset", &k4200Model, [](VirtualLoader& l) { l.faults().corrupt_end = true; },
     [](KestovaLoader& l) { return AsInt(l.SetOffsetAndMoveTo(-7, Printer)); }, 0, nullptr,
     milliseconds(7500)},
    {"CorruptChecksumRecorder", &kSe3Model,
     [](VirtualLoader& l) { l.faults().corrupt_checksum = true; },
     [](KestovaLoader& l) { return l.GetRecorderOffset(); }, 0, nullptr, milliseconds(500)},
    {"WrongEchoDrop", &k4200Model, [](VirtualLoader& l) { l.faults().wrong_echo = true; },
     [](KestovaLoader& l) { return AsInt(l.MoveTo(RightBin)); }, 0,
     Text(L"The loader's reply was not the answer to command 144: it echoes command 145"),
     milliseconds(2000)},
    {"NeverReadyRestore", &k4200Model, [](VirtualLoader& l) { l.faults().never_ready = true; },
     [](KestovaLoader& l) { return AsInt(l.RestoreFactoryOffsets()); }, 0,
     Text(L"The loader did not finish the command - it still reported state 'B' (not a ready "
          L"state) after 5 s"),
     milliseconds(8000)},  // the wait, then one status read for the reason
    {"NeverReadySe3Hover", &kSe3Model, [](VirtualLoader& l) { l.faults().never_ready = true; },
     [](KestovaLoader& l) { return AsInt(l.Hover()); }, 0, nullptr, milliseconds(7500)},
    {"StickyErrorRestore", &kSe3Model, [](VirtualLoader& l) { l.faults().sticky_error = true; },
     [](KestovaLoader& l) { return AsInt(l.RestoreFactoryOffsets()); }, 0,
     Text(L"The picker is jammed - service required"), milliseconds(2000)},
    {"LibraryFailureAlign", &k4200Model,
     [](VirtualLoader& l) { l.faults().library_failure = library_error::kRobotBusy; },
     [](KestovaLoader& l) { return AsInt(l.AlignPrinthead()); }, 0,
     Text(L"Align printhead operation failed - The robot is busy"), milliseconds(15000)},
    {"LibraryFailureRefresh", &kSe3Model,
     [](VirtualLoader& l) { l.faults().library_failure = library_error::kInvalidHandle; },
     [](KestovaLoader& l) { return AsInt(l.RefreshRobotInfo()); }, 0,
     Text(L"Failed to get robot information - Invalid robot or drive handle"), milliseconds(0)},
};

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestova::sim
