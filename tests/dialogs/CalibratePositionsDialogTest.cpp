#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/CalibratePositionsDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/ProgressRecorder.h"
#include "fixtures/WindowRigs.h"
#include "models/LoaderProfile.h"
#include "models/LoaderTypes.h"
#include "platform/WindowsError.h"
#include "steps/LoaderDetection.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/UsbPrintBus.h"

namespace kestova::testing {
namespace {

using namespace calibration;

constexpr int kPickOrDrop = 146;
// The 4200's set-parameter numbers of the places.
constexpr std::uint8_t kPrinterParameter = 12;
constexpr std::uint8_t kRightBinParameter = 13;
constexpr std::uint8_t kPickDepthParameter = 16;

// Enabled state of Pick, Drop, Hover and Move to.
std::array<bool, 4> TestButtons(const FakeView& view) {
  return {view.IsEnabled(kPick), view.IsEnabled(kDrop), view.IsEnabled(kHover),
          view.IsEnabled(kMoveTo)};
}
std::array<bool, 4> Enabled(bool pick_and_drop, bool hover_and_move) {
  return {pick_and_drop, pick_and_drop, hover_and_move, hover_and_move};
}

std::vector<std::uint8_t> Frame(std::uint8_t opcode, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                                std::uint8_t p3 = 0) {
  const CommandFrame frame = BuildCommandFrame(opcode, p1, p2, p3);
  return {frame.begin(), frame.end()};
}

bool Contains(const std::vector<std::vector<std::uint8_t>>& frames,
              const std::vector<std::uint8_t>& frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The parameter numbers of the 4200 set-parameter frames among `frames`.
std::vector<int> ParametersWritten(const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<int> parameters;
  for (const auto& frame : frames) {
    if (frame.size() > 3 && frame[2] == opcode::kSetParameter4200) parameters.push_back(frame[3]);
  }
  return parameters;
}

const std::wstring kBinText =
    L"Calibrate the bin position. A disc will be picked from the input bin, and lowered to a "
    L"hover position over the bin. Check for proper centering. Use the arrows to set a new "
    L"offset, then use the 'Set offset and move to' button to check the position. Use the Pick "
    L"and Drop buttons to test for proper calibration.";
const std::wstring kPickDepthText =
    L"This value controls the point at which the fingers retract to actually pick the disc. "
    L"Increase the value (>>) to make the loader pick deeper. Decrease the value (<<) to make it "
    L"pick shallower. NOTE: Setting this value too high may cause damage to the arm, disc, or "
    L"tray";

// What a read that TamperingBus spoilt adds to the reason.
const std::wstring kSpoiltStart =
    L" - the loader's USB link garbled the status packet: its start byte is FE, not 01; check the "
    L"USB cable at both ends, then switch the loader off and on";

// The virtual loader's bus with faults that strike once, between good exchanges: one damaged
// status packet, a refused kind of frame, a loader that stores another value than it was sent.
class TamperingBus final : public UsbPrintBus {
 public:
  explicit TamperingBus(UsbPrintBus& bus) : bus_(bus) {}

  // Reads that delivered bytes so far.
  int reads = 0;
  // The read with this number (counted as `reads`) arrives with a wrong start byte.
  std::optional<int> spoil_read;
  // Writes of frames with this opcode fail with a device error.
  std::optional<std::uint8_t> refuse_opcode;
  // 4200 set-parameter frames arrive with their value lowered by one (checksum kept right).
  bool lower_set_values = false;

  // The loader's USB device is not listed (its driver did not take it), while the robot library
  // still finds the robot.
  bool hide_device = false;

  void SpoilNextRead() { spoil_read = reads; }

  std::vector<std::wstring> DeviceInterfacePaths() override {
    if (hide_device) return {};
    return bus_.DeviceInterfacePaths();
  }
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override {
    return bus_.PortNumber(path);
  }
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override {
    return bus_.Open(path, overlapped);
  }
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override {
    if (length == 8 && refuse_opcode == data[2]) {
      *bytes_written = 0;
      return win_error::kGenFailure;
    }
    if (length == 8 && lower_set_values && data[2] == opcode::kSetParameter4200) {
      const CommandFrame lowered =
          BuildCommandFrame(data[2], data[3], data[4], static_cast<std::uint8_t>(data[5] - 1));
      return bus_.Write(handle, lowered.data(), length, bytes_written, timeout_ms);
    }
    return bus_.Write(handle, data, length, bytes_written, timeout_ms);
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override {
    const WindowsErrorCode status = bus_.Read(handle, buffer, length, bytes_read, timeout_ms);
    if (status == 0 && *bytes_read > 0) {
      if (spoil_read == reads) buffer[0] ^= 0xFF;
      ++reads;
    }
    return status;
  }
  bool Close(UsbHandle handle) override { return bus_.Close(handle); }

 private:
  UsbPrintBus& bus_;
};

// The dialog open on a connected virtual loader, reached through a tampering bus.
class OffsetsDialogTest : public ::testing::Test {
 protected:
  // `no_device`: the loader's USB device is not listed when the loader is found, so it has no port.
  void Open(const LoaderModel& model, bool no_device = false) {
    view_.reset();
    dialog_.reset();
    loader_.reset();
    bus_.reset();
    rig_ = std::make_unique<VirtualRig>(model);
    bus_ = std::make_unique<TamperingBus>(rig_->loader.Bus());
    bus_->hide_device = no_device;
    std::wstring error;
    loader_ = DetectLoader({&rig_->library, &rig_->pauses, bus_.get(), &rig_->ports}, &error);
    ASSERT_NE(loader_, nullptr);
    loader_->RefreshRobotInfo();
    dialog_ = std::make_unique<CalibratePositionsDialog>(*loader_, prompter_);
    view_ = std::make_unique<FakeView>(*dialog_);
    view_->Open();
  }

  void Choose(const std::wstring& item) { ASSERT_TRUE(view_->Choose(kList, item)); }
  int Offset() const { return std::stoi(view_->Text(kOffset)); }
  // The arrows and "Set offset and move to": what writes or steps from the offset read.
  bool WritingEnabled() const {
    const bool enabled = view_->IsEnabled(kSetOffset);
    EXPECT_EQ(view_->IsEnabled(kLeftArrow), enabled);
    EXPECT_EQ(view_->IsEnabled(kRightArrow), enabled);
    return enabled;
  }

  FakePrompter prompter_;
  std::unique_ptr<VirtualRig> rig_;
  std::unique_ptr<TamperingBus> bus_;
  std::unique_ptr<KestovaLoader> loader_;
  std::unique_ptr<CalibratePositionsDialog> dialog_;
  std::unique_ptr<FakeView> view_;
};

// Each picker command shows under its own name while it runs and goes when it ends.
TEST_F(OffsetsDialogTest, PickerCommandsShowTheirNamesWhileTheyRun) {
  Open(k4200Model);
  ProgressRecorder recorder;
  CommandProgress progress(&recorder);
  prompter_.SetProgress(&progress);
  Choose(L"Printer");
  view_->Click(kSetOffset);
  ASSERT_FALSE(recorder.shown.empty());
  EXPECT_EQ(recorder.shown.front(), L"busy Reading offset");
  recorder.shown.clear();
  view_->Click(kSetOffset);
  view_->Click(kMoveTo);
  EXPECT_EQ(recorder.shown, (std::vector<std::wstring>{L"busy Setting offset and moving picker",
                                                       L"hide", L"busy Moving picker", L"hide"}));
}

TEST_F(OffsetsDialogTest, OpeningListsThePositionsOfTheModel) {
  for (bool se3 : {false, true}) {
    SCOPED_TRACE(se3 ? "se3" : "4200");
    Open(se3 ? kSe3Model : k4200Model);
    const std::vector<std::wstring> items =
        se3 ? std::vector<std::wstring>{L"Right Bin", L"Printer", L"Recorder", L"Pick Depth"}
            : std::vector<std::wstring>{L"Left Bin", L"Right Bin", L"Printer", L"Recorder",
                                        L"Pick Depth"};
    EXPECT_EQ(std::wstring(dialog_->Template().caption), L"Set Position Offsets");
    EXPECT_EQ(view_->Items(kList), items);
    EXPECT_EQ(view_->Selection(kList), 0);
    EXPECT_EQ(dialog_->position(), se3 ? RightBin : LeftBin);
    EXPECT_EQ(Offset(), se3 ? loader_->GetRightBinOffset() : loader_->GetLeftBinOffset());
    EXPECT_EQ(view_->Text(kDescription), kBinText);
    for (int id : {kCalibratePrinter, kCalibrateTop, kCalibrateBottom}) {
      EXPECT_EQ(view_->IsVisible(id), !se3);
    }
    EXPECT_FALSE(view_->IsVisible(kShallower));
    EXPECT_FALSE(view_->IsVisible(kDeeper));
    EXPECT_EQ(TestButtons(*view_), Enabled(false, false));
  }
}

// The arrows step a place's offset against their direction, the pick depth with it.
TEST_F(OffsetsDialogTest, ArrowsStepTheOffset) {
  const struct {
    const wchar_t* item;
    int left_step;
  } cases[] = {{L"Right Bin", 1}, {L"Printer", 1}, {L"Pick Depth", -1}};
  for (const auto& c : cases) {
    const std::wstring item = c.item;
    Open(k4200Model);
    Choose(item);
    const int start = Offset();
    const std::size_t frames = rig_->FrameCount();
    view_->Click(kLeftArrow);
    EXPECT_EQ(Offset(), start + c.left_step);
    EXPECT_EQ(dialog_->offset(), std::optional<int>(start + c.left_step));
    view_->Click(kRightArrow);
    view_->Click(kRightArrow);
    EXPECT_EQ(Offset(), start - c.left_step);
    EXPECT_EQ(rig_->FrameCount(), frames);  // the arrows never talk to the loader
    EXPECT_EQ(view_->IsVisible(kShallower), item == L"Pick Depth");
    EXPECT_EQ(view_->IsVisible(kDeeper), item == L"Pick Depth");
    if (item == L"Pick Depth") {
      EXPECT_EQ(view_->Text(kDescription), kPickDepthText);
    }

    // A stepped value is never sent: choosing again shows the loader's value.
    Choose(L"Recorder");
    Choose(item);
    EXPECT_EQ(Offset(), start);
  }
}

// The offset travels as one byte, so the counter stops where the status byte can still report it,
// and each step that goes nowhere beeps.
TEST_F(OffsetsDialogTest, ArrowsStopAtTheReportableRangeWithABeep) {
  const struct {
    bool se3;
    const wchar_t* item;
    int low;
    int high;
  } cases[] = {
      {false, L"Printer", -128, 127},  {false, L"Pick Depth", -128, 127},
      {true, L"Right Bin", -128, 127}, {true, L"Printer", 0, 255},
      {true, L"Pick Depth", 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.se3 << " " << c.low << ".." << c.high);
    Open(c.se3 ? kSe3Model : k4200Model);
    Choose(c.item);
    const int start = Offset();
    // "Raise" is "<<" for a place and ">>" for the pick depth.
    const int raise = std::wstring(c.item) == L"Pick Depth" ? kRightArrow : kLeftArrow;
    const int lower = raise == kLeftArrow ? kRightArrow : kLeftArrow;
    for (int i = 0; i < 300; ++i) view_->Click(raise);
    EXPECT_EQ(Offset(), c.high);
    EXPECT_EQ(view_->beeps(), 300 - (c.high - start));
    for (int i = 0; i < 600; ++i) view_->Click(lower);
    EXPECT_EQ(Offset(), c.low);
    EXPECT_EQ(view_->beeps(), 900 - (c.high - start) - (c.high - c.low));
  }
}

TEST_F(OffsetsDialogTest, ChoosingAfterPrinterOrRecorderClosesItsTray) {
  Open(k4200Model);
  Choose(L"Printer");
  std::size_t frames = rig_->FrameCount();
  Choose(L"Right Bin");
  EXPECT_EQ(rig_->OpcodesSince(frames), std::vector<int>{opcode::kClosePrinterTray});

  Choose(L"Recorder");
  rig_->library.calls.clear();
  frames = rig_->FrameCount();
  Choose(L"Pick Depth");
  EXPECT_EQ(rig_->OpcodesSince(frames), std::vector<int>{});
  ASSERT_EQ(rig_->library.calls.size(), 1u);
  EXPECT_EQ(rig_->library.calls[0].function, "OpenCloseDrive");
  EXPECT_EQ(rig_->library.calls[0].value, kDriveTrayClose);
}

// Choosing the item already chosen chooses it again, closing its tray once more.
TEST_F(OffsetsDialogTest, ChoosingTheChosenItemChoosesItAgain) {
  Open(k4200Model);
  Choose(L"Printer");
  const std::size_t frames = rig_->FrameCount();
  Choose(L"Printer");
  EXPECT_EQ(rig_->OpcodesSince(frames), std::vector<int>{opcode::kClosePrinterTray});
}

// One choice of a position is enough: what "Set offset and move to" writes is the parameter of
// the position the list shows.
TEST_F(OffsetsDialogTest, SetOffsetWritesTheParameterOfTheChosenPosition) {
  Open(k4200Model);
  Choose(L"Printer");
  std::size_t frames = rig_->FrameCount();
  view_->Click(kSetOffset);
  EXPECT_EQ(ParametersWritten(rig_->FramesSince(frames)), std::vector<int>{kPrinterParameter});

  Choose(L"Right Bin");
  EXPECT_EQ(view_->Text(kList), L"Right Bin");
  frames = rig_->FrameCount();
  view_->Click(kSetOffset);
  EXPECT_EQ(ParametersWritten(rig_->FramesSince(frames)), std::vector<int>{kRightBinParameter});
}

TEST_F(OffsetsDialogTest, SetOffsetAndMoveToForAPlace) {
  Open(k4200Model);
  Choose(L"Printer");
  view_->Click(kLeftArrow);
  const int offset = dialog_->offset().value();
  const std::size_t frames = rig_->FrameCount();
  view_->Click(kSetOffset);
  EXPECT_TRUE(
      InOrder(rig_->OpcodesSince(frames), {opcode::kOpenPrinterTray, opcode::kSetParameter4200,
                                           opcode::kMoveToPrinter, opcode::kHover}));
  EXPECT_TRUE(Contains(
      rig_->FramesSince(frames),
      Frame(opcode::kSetParameter4200, kPrinterParameter, 1, static_cast<std::uint8_t>(offset))));
  EXPECT_TRUE(loader_->IsDiscInPicker());
  EXPECT_EQ(TestButtons(*view_), Enabled(true, true));
  EXPECT_TRUE(prompter_.messages.empty());

  // The value written is what the loader reports now.
  Choose(L"Right Bin");
  Choose(L"Printer");
  EXPECT_EQ(Offset(), offset);
}

TEST_F(OffsetsDialogTest, SetOffsetAndMoveToForTheRecorderOpensItsTray) {
  Open(k4200Model);
  Choose(L"Recorder");
  rig_->library.calls.clear();
  view_->Click(kSetOffset);
  ASSERT_FALSE(rig_->library.calls.empty());
  EXPECT_EQ(rig_->library.calls[0].function, "OpenCloseDrive");
  EXPECT_EQ(rig_->library.calls[0].value, kDriveTrayOpen);
}

TEST_F(OffsetsDialogTest, SetOffsetAndMoveToForThePickDepth) {
  Open(kSe3Model);
  Choose(L"Pick Depth");
  view_->Click(kRightArrow);
  const int depth = dialog_->offset().value();
  const std::size_t frames = rig_->FrameCount();
  view_->Click(kSetOffset);
  const auto opcodes = rig_->OpcodesSince(frames);
  EXPECT_TRUE(InOrder(opcodes, {opcode::kSetParameterSe3, opcode::kMoveToRightBin, kPickOrDrop}));
  ASSERT_FALSE(opcodes.empty());
  EXPECT_EQ(opcodes.back(), kPickOrDrop);  // the picked disc is dropped again
  EXPECT_TRUE(Contains(rig_->FramesSince(frames),
                       Frame(opcode::kSetParameterSe3, 6, static_cast<std::uint8_t>(depth))));
  EXPECT_EQ(TestButtons(*view_), Enabled(true, false));
}

// Without a disc the operator is asked until one is picked or they give up; a cancel on a place
// writes nothing, on the pick depth the depth is already written.
TEST_F(OffsetsDialogTest, CancelInTheDiscPrompt) {
  const struct {
    const wchar_t* item;
    bool written_before_prompt;
  } cases[] = {{L"Printer", false}, {L"Recorder", false}, {L"Pick Depth", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.written_before_prompt);
    prompter_ = FakePrompter();
    Open(k4200Model);
    Choose(c.item);
    rig_->library.calls.clear();
    const std::size_t frames = rig_->FrameCount();
    rig_->loader.state().right_bin_discs = 0;  // nothing to pick
    prompter_.answers = {Prompter::Answer::kRetry, Prompter::Answer::kCancel};
    bool written_at_prompt = false;
    prompter_.on_message = [&](const FakePrompter::Message&) {
      const auto opcodes = rig_->OpcodesSince(frames);
      written_at_prompt = std::count(opcodes.begin(), opcodes.end(), opcode::kSetParameter4200) > 0;
    };
    view_->Click(kSetOffset);
    ASSERT_EQ(prompter_.messages.size(), 2u);
    EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
    EXPECT_EQ(prompter_.messages[0].text,
              L"Place a disc in the right bin and click Retry to continue");
    EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kRetryCancel);
    EXPECT_EQ(prompter_.messages[0].icon, Prompter::Icon::kNone);
    EXPECT_EQ(written_at_prompt, c.written_before_prompt);
    const auto opcodes = rig_->OpcodesSince(frames);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), opcode::kOpenPrinterTray), 0);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), opcode::kSetParameter4200),
              c.written_before_prompt ? 1 : 0);
    EXPECT_TRUE(rig_->library.calls.empty());  // no drive tray opened
    EXPECT_EQ(TestButtons(*view_), Enabled(false, false));
  }
}

TEST_F(OffsetsDialogTest, RetryInTheDiscPromptCarriesOn) {
  Open(k4200Model);
  Choose(L"Right Bin");
  rig_->loader.state().right_bin_discs = 0;
  prompter_.answers = {Prompter::Answer::kRetry};
  prompter_.on_message = [&](const FakePrompter::Message&) {
    rig_->loader.state().right_bin_discs = 1;  // the operator puts a disc in
  };
  view_->Click(kSetOffset);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(TestButtons(*view_), Enabled(true, true));
}

// Without the link no disc in the bin would help: the link's failure is the reason, with Retry and
// Cancel instead of the disc prompt, and a Retry once the cable is back goes on.
TEST_F(OffsetsDialogTest, MissingLinkShowsItsErrorInsteadOfTheDiscPrompt) {
  Open(k4200Model);
  Choose(L"Printer");
  view_->Click(kLeftArrow);
  const int stepped = Offset();
  rig_->loader.faults().unplugged = true;
  prompter_.answers = {Prompter::Answer::kRetry};
  // The technician plugs the cable back in while the box is up.
  prompter_.on_message = [this](const FakePrompter::Message&) {
    rig_->loader.faults().unplugged = false;
  };
  view_->Click(kSetOffset);
  ASSERT_GE(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
  EXPECT_TRUE(
      prompter_.messages[0].text.starts_with(L"The loader could not pick a disc - Failed to open "
                                             L"USB port '"))
      << std::string(prompter_.messages[0].text.begin(), prompter_.messages[0].text.end());
  EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kRetryCancel);
  EXPECT_EQ(prompter_.messages[0].icon, Prompter::Icon::kWarning);
  EXPECT_EQ(rig_->loader.Parameter(kPrinterParameter), std::optional<std::uint8_t>(stepped));
}

// A jammed, never ready or confused loader is not an empty bin: the pick's reason, with Retry and
// Cancel, and never the prompt to load a disc.
TEST_F(OffsetsDialogTest, AFailedPickTellsTheLoadersReasonNotTheDiscPrompt) {
  const struct {
    const char* name;
    void (*fault)(sim::Faults&);
    const wchar_t* reason;
  } cases[] = {
      {"jammed", [](sim::Faults& f) { f.sticky_error = true; },
       L"The loader could not pick a disc - The picker is jammed - service required"},
      {"never ready", [](sim::Faults& f) { f.never_ready = true; },
       L"The loader could not pick a disc - The loader did not finish the command - it still "
       L"reported state 'B' (not a ready state) after 5 s"},
      {"wrong echo", [](sim::Faults& f) { f.wrong_echo = true; },
       L"The loader could not pick a disc - The loader's reply was not the answer to command "
       L"144: it echoes command 145"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_ = FakePrompter();
    Open(k4200Model);
    Choose(L"Printer");
    c.fault(rig_->loader.faults());
    view_->Click(kSetOffset);
    ASSERT_EQ(prompter_.messages.size(), 1u);  // cancelled
    EXPECT_EQ(prompter_.messages[0].text, c.reason);
    EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kRetryCancel);
    EXPECT_EQ(prompter_.messages[0].icon, Prompter::Icon::kWarning);
  }
}

// A loader whose port was never found has no offset to show or step from: the dialog says once
// that the link is not there, and nothing can be written from a value never read.
TEST_F(OffsetsDialogTest, LoaderWithoutPortSaysOnceThatTheLinkIsNotEstablished) {
  Open(k4200Model, /*no_device=*/true);
  ASSERT_EQ(loader_->GetPort(), nullptr);
  for (const std::wstring& item : view_->Items(kList)) {
    SCOPED_TRACE(std::string(item.begin(), item.end()));
    Choose(item);
    EXPECT_EQ(view_->Text(kOffset), L"--");
    EXPECT_EQ(dialog_->offset(), std::nullopt);
    EXPECT_FALSE(WritingEnabled());
    EXPECT_FALSE(view_->Click(kSetOffset));
    EXPECT_FALSE(view_->Click(kLeftArrow));
  }
  EXPECT_EQ(prompter_.Texts(), std::vector<std::wstring>{
                                   L"Failed to read offset - The USB port is not established - " +
                                   NoLoaderDeviceAdvice()});
  EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
  EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
  EXPECT_EQ(rig_->FrameCount(), 0u);
}

TEST_F(OffsetsDialogTest, SingleMovesSendTheirCommands) {
  const struct {
    int button;
    std::vector<int> opcodes;
  } cases[] = {
      {kMoveTo, {opcode::kMoveToPrinter}},
      {kHover, {opcode::kHover}},
      {kPick, {opcode::kHover}},  // disc already held
      {kDrop, {kPickOrDrop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Open(k4200Model);
    Choose(L"Printer");
    view_->Click(kSetOffset);
    ASSERT_TRUE(view_->IsEnabled(c.button));
    const std::size_t frames = rig_->FrameCount();
    EXPECT_TRUE(view_->Click(c.button));
    EXPECT_EQ(rig_->OpcodesSince(frames), c.opcodes);
  }
}

TEST_F(OffsetsDialogTest, RestoreAsksFirstKeepsTheDisplayAndTellsToRestart) {
  Open(k4200Model);
  Choose(L"Right Bin");
  view_->Click(kLeftArrow);
  const int shown = Offset();
  const std::size_t frames = rig_->FrameCount();
  prompter_.answers = {Prompter::Answer::kYes};
  view_->Click(kRestore);
  EXPECT_EQ(rig_->OpcodesSince(frames), std::vector<int>{opcode::kRestoreFactoryOffsets});
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
  EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kYesNo);
  EXPECT_NE(prompter_.messages[0].text.find(L"kestova offsets save FILE"), std::wstring::npos);
  EXPECT_EQ(prompter_.messages[1].caption, L"Calibrate Picker Positions");
  EXPECT_EQ(prompter_.messages[1].text,
            L"You may have to turn the loader off and on again for the defaults to take effect");
  EXPECT_EQ(prompter_.messages[1].buttons, Prompter::Buttons::kOk);
  EXPECT_EQ(prompter_.messages[1].icon, Prompter::Icon::kNone);
  EXPECT_EQ(Offset(), shown);
}

// No at the question: nothing goes to the loader.
TEST_F(OffsetsDialogTest, RestoreDeclinedSendsNothing) {
  Open(k4200Model);
  const std::size_t frames = rig_->FrameCount();
  prompter_.answers = {Prompter::Answer::kNo};
  view_->Click(kRestore);
  EXPECT_TRUE(rig_->OpcodesSince(frames).empty());
  EXPECT_EQ(prompter_.messages.size(), 1u);
}

// A restore that fails shows the loader's reason before the note.
TEST_F(OffsetsDialogTest, AFailedRestoreShowsItsReasonBeforeTheNote) {
  Open(k4200Model);
  rig_->loader.faults().sticky_error = true;
  prompter_.answers = {Prompter::Answer::kYes};
  view_->Click(kRestore);
  ASSERT_EQ(prompter_.messages.size(), 3u);
  EXPECT_EQ(prompter_.messages[1].text, L"The picker is jammed - service required");
  EXPECT_EQ(prompter_.messages[1].icon, Prompter::Icon::kWarning);
  EXPECT_EQ(prompter_.messages[2].text,
            L"You may have to turn the loader off and on again for the defaults to take effect");
}

TEST_F(OffsetsDialogTest, CalibrateDiscInPrinter) {
  Open(k4200Model);
  const std::size_t frames = rig_->FrameCount();
  std::vector<int> before_prompt;
  prompter_.on_message = [&](const FakePrompter::Message&) {
    before_prompt = rig_->OpcodesSince(frames);
  };
  view_->Click(kCalibratePrinter);
  EXPECT_EQ(before_prompt, std::vector<int>{opcode::kOpenPrinterTray});
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Disc in Printer");
  EXPECT_EQ(prompter_.messages[0].text, L"Place a disc in the printer");
  EXPECT_EQ(prompter_.messages[0].icon, Prompter::Icon::kNone);
  EXPECT_TRUE(InOrder(
      rig_->OpcodesSince(frames),
      {opcode::kOpenPrinterTray, opcode::kCalibrateDiscHeightAt, opcode::kClosePrinterTray}));
  EXPECT_TRUE(Contains(rig_->FramesSince(frames), Frame(opcode::kCalibrateDiscHeightAt, 2)));
}

TEST_F(OffsetsDialogTest, CalibrateDiscInDrives) {
  const struct {
    int button;
    std::uint32_t location;
    const wchar_t* caption;
    const wchar_t* text;
  } cases[] = {
      {kCalibrateTop, 0, L"Calibrate Disc in Top Drive", L"Place a disc in the top drive"},
      {kCalibrateBottom, 1, L"Calibrate Disc in Bottom Drive", L"Place a disc in the bottom drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    prompter_ = FakePrompter();
    Open(k4200Model);
    const int drive = DriveIndexAtLocation(*loader_, c.location);
    const std::size_t frames = rig_->FrameCount();
    rig_->library.calls.clear();
    std::size_t library_calls_at_prompt = 0;
    prompter_.on_message = [&](const FakePrompter::Message&) {
      library_calls_at_prompt = rig_->library.calls.size();
    };
    view_->Click(c.button);
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].caption, c.caption);
    EXPECT_EQ(prompter_.messages[0].text, c.text);
    EXPECT_EQ(library_calls_at_prompt, 1u);  // the tray was opened first
    ASSERT_EQ(rig_->library.calls.size(), 2u);
    EXPECT_EQ(rig_->library.calls[0].value, kDriveTrayOpen);
    EXPECT_EQ(rig_->library.calls[1].value, kDriveTrayClose);
    EXPECT_EQ(rig_->library.calls[0].handle, rig_->library.calls[1].handle);
    EXPECT_EQ(wchar_t(rig_->library.calls[0].handle & 0xFFFF), loader_->GetDriveLetter(drive));
    const auto opcodes = rig_->OpcodesSince(frames);
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(opcodes.front(), int(opcode::kClosePrinterTray));
    EXPECT_TRUE(Contains(rig_->FramesSince(frames), Frame(opcode::kCalibrateDiscHeightAt,
                                                          static_cast<std::uint8_t>(c.location))));
  }
}

// Cancel (Escape, the close box) at the prompt of each per-place calibration: no frame and no
// robot-library call follow it; the tray the command opened for the disc stays open.
TEST_F(OffsetsDialogTest, CancelAtACalibrationsPromptMovesNothingMore) {
  for (int button : {kCalibratePrinter, kCalibrateTop, kCalibrateBottom}) {
    SCOPED_TRACE(button);
    prompter_ = FakePrompter();
    Open(k4200Model);
    rig_->library.calls.clear();
    std::size_t frames_at_prompt = 0;
    std::size_t library_calls_at_prompt = 0;
    prompter_.on_message = [&](const FakePrompter::Message& message) {
      EXPECT_EQ(message.buttons, Prompter::Buttons::kOkCancel);
      frames_at_prompt = rig_->FrameCount();
      library_calls_at_prompt = rig_->library.calls.size();
    };
    prompter_.answers = {Prompter::Answer::kCancel};
    ASSERT_TRUE(view_->Click(button));
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_GT(frames_at_prompt, 0u);
    EXPECT_EQ(rig_->FrameCount(), frames_at_prompt);
    EXPECT_EQ(rig_->library.calls.size(), library_calls_at_prompt);
    EXPECT_FALSE(dialog_->IsBusy());
    EXPECT_FALSE(view_->closed());
  }
}

TEST_F(OffsetsDialogTest, CloseReturnsAHeldDisc) {
  Open(k4200Model);
  Choose(L"Printer");
  view_->Click(kSetOffset);
  ASSERT_TRUE(loader_->IsDiscInPicker());
  const std::size_t frames = rig_->FrameCount();
  view_->Click(kClose);
  EXPECT_EQ(rig_->OpcodesSince(frames), (std::vector<int>{opcode::kMoveToRightBin, kPickOrDrop}));
  EXPECT_FALSE(loader_->IsDiscInPicker());
  EXPECT_EQ(view_->close_result(), kOkCommandId);
}

TEST_F(OffsetsDialogTest, CloseBoxAndEscapeLeaveAtOnce) {
  Open(k4200Model);
  Choose(L"Printer");
  view_->Click(kSetOffset);
  const std::size_t frames = rig_->FrameCount();
  view_->RequestClose();
  EXPECT_EQ(view_->close_result(), kCancelCommandId);
  EXPECT_EQ(rig_->FrameCount(), frames);
  EXPECT_TRUE(loader_->IsDiscInPicker());
}

// While a command runs (here: its disc prompt is up) close requests, clicks and choices of the
// dialog are not acted on.
TEST_F(OffsetsDialogTest, InputDuringACommandIsIgnored) {
  Open(k4200Model);
  Choose(L"Printer");
  rig_->loader.state().right_bin_discs = 0;
  prompter_.answers = {Prompter::Answer::kCancel};
  std::size_t frames = 0;
  prompter_.on_message = [&](const FakePrompter::Message&) {
    frames = rig_->FrameCount();
    view_->RequestClose();
    view_->Click(kClose);
    view_->Click(kRestore);
    view_->Choose(kList, L"Recorder");
  };
  view_->Click(kSetOffset);
  EXPECT_FALSE(view_->closed());
  EXPECT_EQ(rig_->FrameCount(), frames);
  EXPECT_EQ(dialog_->position(), Printer);
  EXPECT_EQ(prompter_.messages.size(), 1u);
}

// A loader that stops answering shows no offset for any position, and says why once.
TEST_F(OffsetsDialogTest, SilentLoaderShowsNoOffset) {
  Open(k4200Model);
  ASSERT_TRUE(WritingEnabled());
  rig_->loader.faults().silent = true;
  for (const std::wstring& item : view_->Items(kList)) {
    Choose(item);
    EXPECT_EQ(view_->Text(kOffset), L"--");
    EXPECT_FALSE(WritingEnabled());
  }
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, L"Failed to read offset - " + loader_->GetLastErrorText());
  EXPECT_TRUE(loader_->LastTransferFailed());
}

// One damaged status packet while choosing: the field shows no value, the reason is said, and
// nothing can be stepped or written until the next choice reads the loader's offset again.
TEST_F(OffsetsDialogTest, OneLostReadShowsNoOffsetUntilAReadSucceeds) {
  Open(k4200Model);
  bus_->SpoilNextRead();
  Choose(L"Printer");
  EXPECT_EQ(view_->Text(kOffset), L"--");
  EXPECT_EQ(dialog_->offset(), std::nullopt);
  EXPECT_FALSE(WritingEnabled());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
  EXPECT_EQ(prompter_.messages[0].text,
            L"Failed to read offset - No valid status packet from the robot" + kSpoiltStart);
  EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
  const std::size_t frames = rig_->FrameCount();
  EXPECT_FALSE(view_->Click(kSetOffset));
  EXPECT_FALSE(view_->Click(kRightArrow));
  EXPECT_EQ(rig_->FrameCount(), frames);

  Choose(L"Printer");
  EXPECT_EQ(Offset(), static_cast<std::int8_t>(rig_->loader.Parameter(kPrinterParameter).value()));
  EXPECT_TRUE(WritingEnabled());
  EXPECT_EQ(prompter_.messages.size(), 1u);
  // After a good read the same loss is said again (the right bin has no tray to close first).
  Choose(L"Right Bin");
  bus_->SpoilNextRead();
  Choose(L"Left Bin");
  EXPECT_EQ(prompter_.Texts().back(),
            L"Failed to read offset - No valid status packet from the robot" + kSpoiltStart);
  EXPECT_EQ(prompter_.messages.size(), 2u);
}

// A write the loader did not take is reported with the loader's reason; the field keeps the
// value and the test buttons stay as they were, since nothing hovers where the offset says.
TEST_F(OffsetsDialogTest, FailedWriteIsReportedAndEnablesNothing) {
  const auto refuse_set = [](VirtualRig&, TamperingBus& bus) {
    bus.refuse_opcode = opcode::kSetParameter4200;
  };
  const struct {
    const char* name;
    const wchar_t* item;
    std::uint8_t parameter;
    void (*arrange)(VirtualRig&, TamperingBus&);
    const wchar_t* reason;  // none: the loader's last error text, a transfer's own
    bool written;
  } cases[] = {
      {"frame refused", L"Printer", kPrinterParameter, refuse_set, nullptr, false},
      // The depth is written before the disc is picked: no disc is picked with a depth not taken.
      {"depth refused", L"Pick Depth", kPickDepthParameter, refuse_set, nullptr, false},
      {"never ready", L"Printer", kPrinterParameter,
       [](VirtualRig& rig, TamperingBus&) { rig.loader.faults().never_ready = true; },
       L"The loader did not finish the command - it still reported state 'B' (not a ready "
       L"state) after 5 s",
       false},
      {"jammed", L"Printer", kPrinterParameter,
       [](VirtualRig& rig, TamperingBus&) {
         rig.loader.state().pending_error = 40;
         rig.loader.faults().sticky_error = true;
       },
       L"The picker is jammed - service required", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_ = FakePrompter();
    Open(k4200Model);
    Choose(c.item);
    view_->Click(kLeftArrow);
    const int stepped = Offset();
    const std::uint8_t kept = rig_->loader.Parameter(c.parameter).value();
    rig_->loader.state().picker_holds_disc = true;  // no pick needed: the write comes next
    c.arrange(*rig_, *bus_);
    const std::size_t frames = rig_->FrameCount();
    view_->Click(kSetOffset);
    ASSERT_EQ(prompter_.messages.size(), 1u);
    const std::wstring reason = c.reason != nullptr ? c.reason : loader_->GetLastErrorText();
    EXPECT_EQ(prompter_.messages[0].text, L"Set offset and move to failed - " + reason);
    EXPECT_EQ(prompter_.messages[0].caption, L"Calibrate Picker Positions");
    EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
    if (c.reason == nullptr) {
      EXPECT_TRUE(reason.starts_with(L"Failed to write USB port"))
          << std::string(reason.begin(), reason.end());
    }
    EXPECT_EQ(loader_->GetLastErrorText(), reason);
    EXPECT_EQ(Offset(), stepped);
    EXPECT_TRUE(WritingEnabled());
    EXPECT_EQ(TestButtons(*view_), Enabled(false, false));
    const auto opcodes = rig_->OpcodesSince(frames);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), opcode::kHover), 0);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), kPickOrDrop), 0);
    if (!c.written) {
      EXPECT_EQ(rig_->loader.Parameter(c.parameter), kept);
    }
  }
}

// The console program runs the same steps without the dialog: how a write ended is its result,
// and a failure has been said with the loader's reason.
TEST_F(OffsetsDialogTest, PositionStepsTellHowAWriteEnded) {
  Open(k4200Model);
  prompter_ = FakePrompter();
  bus_->refuse_opcode = opcode::kSetParameter4200;
  EXPECT_EQ(SetOffsetAndMoveToSteps(*loader_, prompter_, 7, Printer), OffsetWrite::kFailed);
  EXPECT_EQ(prompter_.Texts(), std::vector<std::wstring>{L"Set offset and move to failed - " +
                                                         loader_->GetLastErrorText()});
  bus_->refuse_opcode.reset();
  EXPECT_EQ(SetOffsetAndMoveToSteps(*loader_, prompter_, 7, Printer), OffsetWrite::kWritten);
  EXPECT_EQ(rig_->loader.Parameter(kPrinterParameter), std::optional<std::uint8_t>(7));
  ReturnDiscToRightBin(*loader_);
  rig_->loader.state().right_bin_discs = 0;
  EXPECT_EQ(SetOffsetAndMoveToSteps(*loader_, prompter_, 8, Printer), OffsetWrite::kGaveUp);
  EXPECT_EQ(prompter_.messages.size(), 2u);  // the disc prompt, cancelled
}

// After a write the loader reports, the field shows what it keeps: a value of its own is said.
TEST_F(OffsetsDialogTest, WriteIsReadBackAndAnotherValueIsSaid) {
  Open(k4200Model);
  Choose(L"Printer");
  view_->Click(kLeftArrow);
  const int sent = Offset();
  bus_->lower_set_values = true;
  view_->Click(kSetOffset);
  EXPECT_EQ(Offset(), sent - 1);
  EXPECT_EQ(dialog_->offset(), std::optional<int>(sent - 1));
  EXPECT_EQ(prompter_.Texts(), std::vector<std::wstring>{L"The loader reports the offset as " +
                                                         std::to_wstring(sent - 1) + L", not " +
                                                         std::to_wstring(sent)});
  EXPECT_EQ(TestButtons(*view_), Enabled(true, true));
  EXPECT_TRUE(WritingEnabled());
}

// The read after a write is the command's last read; when just that one is lost the write still
// stands (the test buttons come on) but the field shows no value until the loader is read again.
TEST_F(OffsetsDialogTest, LostReadBackShowsNoOffset) {
  int reads_of_command = 0;
  for (bool spoil : {false, true}) {
    SCOPED_TRACE(spoil);
    prompter_ = FakePrompter();
    Open(k4200Model);
    Choose(L"Printer");
    view_->Click(kLeftArrow);
    const int before = bus_->reads;
    if (spoil) bus_->spoil_read = before + reads_of_command - 1;
    view_->Click(kSetOffset);
    reads_of_command = bus_->reads - before;
    EXPECT_EQ(TestButtons(*view_), Enabled(true, true));
    if (!spoil) {
      EXPECT_TRUE(prompter_.messages.empty());
      continue;
    }
    EXPECT_EQ(view_->Text(kOffset), L"--");
    EXPECT_FALSE(WritingEnabled());
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::wstring>{
                  L"Failed to read offset - No valid status packet from the robot" + kSpoiltStart});
  }
}

}  // namespace
}  // namespace kestova::testing
