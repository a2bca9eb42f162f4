// The loader's mechanics seen through its own command interface: frames in, packets out.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fixtures/ParamPrinters.h"
#include "fixtures/VirtualPauses.h"
#include "sim/LoaderErrors.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualLoader.h"

namespace kestova::sim {
namespace {

using std::chrono::milliseconds;
using testing::BusClient;

// Sends command frames to the virtual loader and checks the reply packets, the state behind them
// and the time that moves take. The MechanicsTest cases run for both models and mostly find their
// bytes through the client's layout, since the two packets differ. Loader and test share one
// VirtualPauses, and the tests move its clock on with Elapse; a command sent before a move has run
// out can be refused as busy. The wrong requests are rows of a table, run one by one against a
// fresh loader.
class MechanicsTest : public ::testing::TestWithParam<const LoaderModel*> {
 protected:
  // Thirty seconds of loader time, far more than the one second of the move to the printer, so the
  // next command finds the loader idle.
  void Settle() { pauses_.Elapse(milliseconds(30000)); }

  // The order of these three matters: the loader is built with the pauses and the client with the
  // loader.
  VirtualPauses pauses_;
  VirtualLoader loader_{*GetParam(), pauses_};
  BusClient client_{loader_};
};

TEST_P(MechanicsTest, StatusPacketIsWellFormedAndReportsFactoryState) {
  const std::vector<std::uint8_t> packet = client_.Status();
  ASSERT_EQ(packet.size(), client_.packet_size());
  EXPECT_TRUE(testing::PacketIsValid(packet));
  EXPECT_EQ(packet[client_.layout().state], 'I');
  EXPECT_EQ(packet[client_.layout().error], 0);
  // The picker byte reads O while a disc is held, so the factory state has an empty picker.
  EXPECT_NE(packet[client_.layout().picker], 'O');
  if (GetParam() == &k4200Model) {
    // Signed offsets travel as raw bytes: -2 arrives as 254, and without the cast the comparison
    // would see 254.
    EXPECT_EQ(static_cast<std::int8_t>(packet[72]), -2);  // left bin
    EXPECT_EQ(static_cast<std::int8_t>(packet[73]), -4);  // recorder
    EXPECT_EQ(packet[75], 5);                             // printer
    EXPECT_EQ(packet[76], 3);                             // right bin
    EXPECT_EQ(packet[79], 12);                            // pick depth
  } else {
    // These SE-3 values must not be cast: 135 and 150 lie above 127 and would read as -121 and
    // -106.
    EXPECT_EQ(packet[54], 120);                           // recorder, unsigned
    EXPECT_EQ(packet[55], 135);                           // printer, unsigned
    EXPECT_EQ(static_cast<std::int8_t>(packet[56]), -3);  // right bin, signed
    EXPECT_EQ(packet[59], 150);                           // pick depth, unsigned
  }
}

TEST_P(MechanicsTest, ReplyEchoesOpcodeAndLoaderIsBusyForTheMoveOnTheClock) {
  const std::vector<std::uint8_t> reply = client_.Command(opcode::kMoveToPrinter);
  ASSERT_EQ(reply.size(), client_.packet_size());
  EXPECT_TRUE(testing::PacketIsValid(reply));
  EXPECT_EQ(reply[client_.layout().echo], opcode::kMoveToPrinter);
  // The reply belongs to the start of the move, so it already says busy.
  EXPECT_EQ(reply[client_.layout().state], 'B');
  // Pins the length of the move to the millisecond: busy at 999, idle at exactly 1000.
  pauses_.Elapse(milliseconds(999));
  EXPECT_EQ(client_.State(), 'B');
  pauses_.Elapse(milliseconds(1));
  EXPECT_EQ(client_.State(), 'I');
  EXPECT_EQ(loader_.state().picker_place, PickerPlace::kPrinter);
}

TEST_P(MechanicsTest, DiscTravelsFromBinToPrinterAndBackWithoutBeingLostOrDuplicated) {
  const int discs = loader_.state().TotalDiscs();
  const std::size_t picker = client_.layout().picker;

  client_.Command(opcode::kMoveToRightBin);
  Settle();
  // One opcode does both jobs: it picks when the picker is empty and drops when it holds a disc.
  // The reply already shows the outcome, before any time has passed.
  EXPECT_EQ(client_.Command(opcode::kPickOrDrop)[picker], 'O');
  Settle();
  EXPECT_EQ(loader_.state().right_bin_discs, 4);

  client_.Command(opcode::kMoveToPrinter);
  Settle();
  client_.Command(opcode::kHover);
  Settle();
  EXPECT_TRUE(loader_.state().hovering);
  // The tray is closed: the disc stays in the picker and the loader says why.
  client_.Command(opcode::kPickOrDrop);
  Settle();
  EXPECT_EQ(client_.Error(), loader_error::kPrinterTrayClosed);
  EXPECT_TRUE(loader_.state().picker_holds_disc);

  // No Settle is needed before the next command, as clearing an error leaves the loader idle at
  // once.
  client_.Command(opcode::kClearError);
  client_.Command(opcode::kOpenPrinterTray);
  Settle();
  EXPECT_NE(client_.Command(opcode::kPickOrDrop)[picker], 'O');
  Settle();
  EXPECT_TRUE(loader_.state().printer_has_disc);
  EXPECT_EQ(client_.Error(), 0);

  client_.Command(opcode::kPickOrDrop);  // takes it back from the open tray
  Settle();
  client_.Command(opcode::kMoveToRightBin);
  Settle();
  client_.Command(opcode::kPickOrDrop);
  Settle();
  EXPECT_EQ(loader_.state().right_bin_discs, 5);
  EXPECT_FALSE(loader_.state().printer_has_disc);
  // The disc has gone from bin to picker to tray and back, so the total must equal the one taken
  // at the start.
  EXPECT_EQ(loader_.state().TotalDiscs(), discs);
}

TEST_P(MechanicsTest, DiscDroppedOverTheRecorderLandsInTheTopmostOpenDriveTray) {
  RobotLibrary& library = loader_.Library();
  for (std::size_t i = 0; i < loader_.state().drives.size(); ++i) {
    ASSERT_EQ(library.OpenCloseDrive(loader_.DriveHandle(i), kDriveTrayOpen), 0u);
  }
  // Needs no move first, because the picker starts over the input bin.
  client_.Command(opcode::kPickOrDrop);
  Settle();
  client_.Command(opcode::kMoveToRecorder);
  Settle();
  client_.Command(opcode::kPickOrDrop);
  Settle();
  EXPECT_EQ(client_.Error(), 0);
  EXPECT_TRUE(loader_.state().drives[0].has_disc);  // position 0, the top
  if (loader_.state().drives.size() > 1) {
    // The second tray is open too, so only the choice of the topmost one keeps it empty.
    EXPECT_FALSE(loader_.state().drives[1].has_disc);
  }
}

TEST_P(MechanicsTest, SetParameterIsReportedAtItsStatusByteAndFactoryRestoreUndoesIt) {
  // Right bin to -3 in each model's own frame.
  const bool is_4200 = GetParam() == &k4200Model;
  const std::size_t right_bin_byte = is_4200 ? 76 : 56;
  if (is_4200) {
    // The 4200 frame carries the parameter number, a marker that must be 1, and the value; the
    // SE-3 frame has no marker. 0xFD is -3 as a signed byte.
    client_.Command(opcode::kSetParameter4200, 13, 1, 0xFD);
  } else {
    client_.Command(opcode::kSetParameterSe3, 3, 0xFD);
  }
  Settle();
  EXPECT_EQ(client_.Status()[right_bin_byte], 0xFD);
  EXPECT_EQ(client_.Error(), 0);

  client_.Command(opcode::kRestoreFactoryOffsets);
  Settle();
  // The right bin byte goes 3, 0xFD, 3 on the 4200. The SE-3 leaves the factory at -3, so its byte
  // reads 0xFD throughout.
  EXPECT_EQ(client_.Status()[right_bin_byte], is_4200 ? 3 : 0xFD);
  EXPECT_EQ(loader_.Parameter(is_4200 ? 13 : 3), is_4200 ? 3 : 0xFD);
}

TEST_P(MechanicsTest, ClearErrorRepliesWithCAndTheLoaderIsIdleAgainAfterwards) {
  loader_.state().pending_error = loader_error::kInputBinEmpty;
  const std::vector<std::uint8_t> reply = client_.Command(opcode::kClearError);
  // C appears in the reply to the clear itself; the next status request already gets I.
  EXPECT_EQ(reply[client_.layout().state], 'C');
  EXPECT_EQ(reply[client_.layout().error], 0);
  EXPECT_EQ(client_.State(), 'I');
}

TEST_P(MechanicsTest, StickyErrorSurvivesClearing) {
  loader_.faults().sticky_error = true;
  EXPECT_EQ(client_.Error(), loader_error::kPickerJammed);
  EXPECT_EQ(client_.Command(opcode::kClearError)[client_.layout().error],
            loader_error::kPickerJammed);
  // With the switch off the error is gone without another clear.
  loader_.faults().sticky_error = false;
  EXPECT_EQ(client_.Error(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModels, MechanicsTest, ::testing::Values(&k4200Model, &kSe3Model),
                         [](const auto& info) {
                           return info.param == &k4200Model ? "Model4200" : "ModelSe3";
                         });

// Wrong requests: each raises its own error code, leaves the offsets alone, and has a text.
struct WrongRequest {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const LoaderModel* model;
  // Brings the loader into the state the row needs; empty when the factory state will do.
  std::function<void(VirtualLoader&)> arrange;
  // The complete frame with its checksum, so that a row can also send a wrong one.
  std::vector<std::uint8_t> frame;
  std::uint8_t expected_error;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const WrongRequest& c, std::ostream* os) { *os << c.name; }

class WrongRequestTest : public ::testing::TestWithParam<WrongRequest> {};

TEST_P(WrongRequestTest, RaisesItsErrorCodeWithAText) {
  const WrongRequest& request = GetParam();
  VirtualPauses pauses;
  VirtualLoader loader(*request.model, pauses);
  // A row's nullptr makes an empty std::function, and calling that would throw. The snapshots
  // below come after this step because it may change the disc counts.
  if (request.arrange) request.arrange(loader);
  const auto parameters = loader.state().parameters;
  const int discs = loader.state().TotalDiscs();
  BusClient client(loader);

  client.Exchange(request.frame);
  // Also outlasts the 5000 ms for which the CommandWhileBusy row keeps the loader busy, so the
  // idle check below holds for that row too.
  pauses.Elapse(milliseconds(30000));

  EXPECT_EQ(client.Error(), request.expected_error);
  EXPECT_EQ(client.State(), 'I');
  EXPECT_EQ(loader.state().parameters, parameters);
  EXPECT_EQ(loader.state().TotalDiscs(), discs);
  EXPECT_TRUE(ErrorText(request.expected_error).has_value());
}

std::vector<std::uint8_t> WithBadChecksum(std::vector<std::uint8_t> frame) {
  // Works on a copy of the frame. Adding one always gives a different byte, even when 255 wraps to
  // 0.
  ++frame[7];
  return frame;
}

void EmptyBins(VirtualLoader& loader) {
  loader.state().right_bin_discs = 0;
  loader.state().left_bin_discs = 0;
}

// Apart from its one mistake a row should be a request that would work, or another error could
// come first. The BadChecksum frame, for example, otherwise sets parameter 13 in the accepted
// form, so unchanged offsets show that nothing was applied.
const WrongRequest kWrongRequests[] = {
    {"PickFromEmptyBin", &k4200Model, EmptyBins, testing::Frame(opcode::kPickOrDrop),
     loader_error::kInputBinEmpty},
    {"HoverWithoutDisc", &kSe3Model, nullptr, testing::Frame(opcode::kHover),
     loader_error::kNoDiscInPicker},
    {"BadChecksum", &k4200Model, nullptr,
     WithBadChecksum(testing::Frame(opcode::kSetParameter4200, 13, 1, 9)),
     loader_error::kBadChecksum},
    {"UnknownOpcode", &k4200Model, nullptr, testing::Frame(99), loader_error::kUnknownCommand},
    {"LeftBinOnSe3", &kSe3Model, nullptr, testing::Frame(opcode::kMoveToLeftBin),
     loader_error::kUnknownCommand},
    {"CalibrateAtOnSe3", &kSe3Model, nullptr, testing::Frame(opcode::kCalibrateDiscHeightAt, 2),
     loader_error::kUnknownCommand},
    {"Se3SetParameterOn4200", &k4200Model, nullptr, testing::Frame(opcode::kSetParameterSe3, 3, 7),
     loader_error::kUnknownCommand},
    {"UnknownParameter4200", &k4200Model, nullptr,
     testing::Frame(opcode::kSetParameter4200, 11, 1, 7), loader_error::kBadParameter},
    {"SetParameterWithoutMarker", &k4200Model, nullptr,
     testing::Frame(opcode::kSetParameter4200, 13, 0, 7), loader_error::kBadParameter},
    {"UnknownParameterSe3", &kSe3Model, nullptr, testing::Frame(opcode::kSetParameterSe3, 13, 7),
     loader_error::kBadParameter},
    {"CommandWhileBusy", &k4200Model,
     [](VirtualLoader& loader) { loader.state().busy_until = milliseconds(5000); },
     testing::Frame(opcode::kSetParameter4200, 13, 1, 7), loader_error::kCommandWhileBusy},
    {"CalibrateWithLeftBinEmpty", &k4200Model,
     [](VirtualLoader& loader) { loader.state().left_bin_discs = 0; },
     testing::Frame(opcode::kCalibrateDiscHeight), loader_error::kCalibrationNeedsBinDisc},
    {"CalibrateWithBinEmptySe3", &kSe3Model, EmptyBins,
     testing::Frame(opcode::kCalibrateDiscHeight), loader_error::kCalibrationNeedsBinDisc},
    {"CalibrateAtEmptyPrinterTray", &k4200Model, nullptr,
     testing::Frame(opcode::kCalibrateDiscHeightAt, 2), loader_error::kCalibrationNeedsTrayDisc},
    {"CalibrateAtUnknownLocation", &k4200Model, nullptr,
     testing::Frame(opcode::kCalibrateDiscHeightAt, 7), loader_error::kBadLocation},
    {"DropOntoOccupiedPrinterTray", &kSe3Model,
     [](VirtualLoader& loader) {
       loader.state().picker_holds_disc = true;
       // Four, because the fifth disc of the factory bin is now in the picker.
       loader.state().right_bin_discs = 4;
       loader.state().picker_place = PickerPlace::kPrinter;
       // With the tray closed the loader would report that in place of the occupied tray.
       loader.state().printer_tray_open = true;
       loader.state().printer_has_disc = true;
     },
     testing::Frame(opcode::kPickOrDrop), loader_error::kPlaceOccupied},
    {"PickAtRecorderWithTraysClosed", &k4200Model,
     [](VirtualLoader& loader) { loader.state().picker_place = PickerPlace::kRecorder; },
     testing::Frame(opcode::kPickOrDrop), loader_error::kDriveTrayClosed},
};

INSTANTIATE_TEST_SUITE_P(Table, WrongRequestTest, ::testing::ValuesIn(kWrongRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiscHeightCalibrationTest, SucceedsWithTheDiscsTheModelNeeds) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  client.Command(opcode::kCalibrateDiscHeight);
  // Calibration takes 8000 ms: still busy one millisecond earlier, idle on the last.
  pauses.Elapse(milliseconds(7999));
  EXPECT_EQ(client.State(), 'B');
  pauses.Elapse(milliseconds(1));
  EXPECT_EQ(client.State(), 'I');
  EXPECT_EQ(client.Error(), 0);

  // Put straight into the state, because calibrating at a tray that holds no disc is refused.
  loader.state().drives[1].has_disc = true;  // the bottom drive
  client.Command(opcode::kCalibrateDiscHeightAt, 1);
  pauses.Elapse(milliseconds(10000));
  EXPECT_EQ(client.Error(), 0);
  EXPECT_EQ(loader.state().disc_height_calibrations, 2);
}

}  // namespace
}  // namespace kestova::sim
