/*
 * Runs DriveConfigDialog against a fake view, prompter and robot library, without hardware or a
 * screen. A test first sets the rig's model and drives, then calls Open(), which connects a
 * loader, builds the dialog on it and opens the view. Choices and clicks go through that view, and
 * their effects are read from the library's recorded calls, the prompter's messages and the
 * registry. The rig must be set up before Open(), because the rows are compared with it right
 * afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/DriveConfigDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/WindowRigs.h"
#include "platform/RegistryKey.h"

namespace kestova::testing {
namespace {

// Used both as a call's result and as the key into error_texts, which is how a failure message
// gets its wording.
constexpr RobotLibResult kLibraryFault = 0x20000007;
constexpr int kOk = 1;
constexpr int kCancel = 2;

constexpr wchar_t kSe3Key[] = L"Software\\Kestova\\RobotLib\\Kestova SE-3";
// The same path as kSe3Key but below .DEFAULT, so it is opened under kUsers. OK copies the current
// user's values to it.
constexpr wchar_t kDefaultSe3Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3";

int Location(int row) { return DriveConfigDialog::LocationId(row); }

// (drive handle, position) of every assignment, in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Assignments(const FakeRobotLibrary& library) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> assignments;
  for (const auto& call : library.calls) {
    // Other library calls are in the same record and are passed over. at() throws if a call was
    // recorded with fewer arguments, rather than reading past the end.
    if (call.function == "SetRoboticDrive")
      assignments.push_back({call.args.at(1), call.args.at(3)});
  }
  return assignments;
}

// The ASSERT macros need a void function. A failure here returns from this helper only, and the
// calling test carries on.
void WriteString(RegistryRoot root, const wchar_t* path, const wchar_t* name,
                 const std::wstring& value) {
  RegistryKey key(root, path, RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_TRUE(key.WriteString(name, value));
}

class DriveConfigDialogTest : public ::testing::Test {
 protected:
  DriveConfigDialogTest() {
    rig_.library.drives = {FakeRig::Drive(L'e', L"Recorder A", 0),
                           FakeRig::Drive(L'F', L"Recorder B", 1)};
  }

  // The dialog open on the rig's loader, connected now.
  FakeView& Open() {
    // Replaces the loader, dialog and view of an earlier call, so a reference returned before is
    // no longer valid.
    loader_ = rig_.Connect();
    EXPECT_NE(loader_, nullptr);
    dialog_ = std::make_unique<DriveConfigDialog>(*loader_, prompter_);
    view_ = std::make_unique<FakeView>(*dialog_);
    view_->Open();
    return *view_;
  }

  // Members are destroyed in reverse order: the view before its dialog, the dialog before its
  // loader, the loader before the rig it came from. Keep the declarations in this order.
  IsolatedRegistry registry_;
  FakeRig rig_;
  FakePrompter prompter_;
  std::unique_ptr<KestovaLoader> loader_;
  std::unique_ptr<DriveConfigDialog> dialog_;
  std::unique_ptr<FakeView> view_;
};

TEST_F(DriveConfigDialogTest, RowsShowTheDrivesWithTheModelsChoices) {
  const struct {
    const wchar_t* model_name;
    std::vector<std::wstring> choices;
  } cases[] = {
      {L"Kestova 4200 Series", {L"Non Robotic", L"Robotic Top", L"Robotic Bottom"}},
      {L"Kestova SE-3", {L"Non Robotic", L"Robotic"}},
  };
  for (const auto& c : cases) {
    rig_.library.model_name = c.model_name;
    FakeView& view = Open();
    EXPECT_EQ(std::wstring(dialog_->Template().caption), L"Kestova Drive Configurator");
    // The letter comes upper-case whatever the library reports.
    EXPECT_EQ(view.Text(1005), L"E: Recorder A");
    // The labels are read by number, 1005 and 1008, instead of through LabelId(), so a change in
    // the numbering fails here.
    EXPECT_EQ(view.Text(1008), L"F: Recorder B");
    for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
      SCOPED_TRACE(row);
      // Two drives fill rows 0 and 1. In the other rows the label, list and tray button must all
      // be hidden.
      const bool shown = row < 2;
      EXPECT_EQ(view.IsVisible(DriveConfigDialog::LabelId(row)), shown);
      EXPECT_EQ(view.IsVisible(Location(row)), shown);
      EXPECT_EQ(view.IsVisible(DriveConfigDialog::TrayButtonId(row)), shown);
      if (!shown) continue;
      EXPECT_EQ(view.Items(Location(row)), c.choices);
      // Entry 0 is Non Robotic, so OK without a choice assigns nothing.
      EXPECT_EQ(view.Selection(Location(row)), 0);
    }
  }
}

// A drive handle whose low 16 bits are no character (none, a control code, half a surrogate pair)
// gives a label that still shows whole, with a stand-in for the letter.
TEST_F(DriveConfigDialogTest, LetterThatIsNoCharacterShowsAsAQuestionMark) {
  rig_.library.drives = {FakeRig::Drive(L'\0', L"Recorder A"),
                         FakeRig::Drive(static_cast<wchar_t>(0xD800), L"Recorder B"),
                         FakeRig::Drive(L'\n', L"Recorder C"), FakeRig::Drive(L'g', L"Recorder D")};
  FakeView& view = Open();
  EXPECT_EQ(view.Text(DriveConfigDialog::LabelId(0)), L"?: Recorder A");
  EXPECT_EQ(view.Text(DriveConfigDialog::LabelId(1)), L"?: Recorder B");
  EXPECT_EQ(view.Text(DriveConfigDialog::LabelId(2)), L"?: Recorder C");
  // A usable letter after three unusable ones still gets its own row and is upper-cased.
  EXPECT_EQ(view.Text(DriveConfigDialog::LabelId(3)), L"G: Recorder D");
}

TEST_F(DriveConfigDialogTest, TrayButtonOpensThenClosesItsDrive) {
  FakeView& view = Open();
  // Connecting has already made library calls, which would otherwise be counted with the button's
  // two.
  rig_.library.calls.clear();
  EXPECT_TRUE(view.Click(1010));
  ASSERT_EQ(rig_.library.calls.size(), 2u);
  const std::uint32_t handle_f = rig_.library.drives[1].handle;
  // One click makes both calls on the second drive's handle: 0 as the second argument opens the
  // tray, then 1 closes it.
  EXPECT_EQ(rig_.library.calls[0].args, (std::vector<std::uint32_t>{handle_f, 0}));
  EXPECT_EQ(rig_.library.calls[1].args, (std::vector<std::uint32_t>{handle_f, 1}));
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_FALSE(view.closed());
}

// Both rows on the same place are sent, in row order; a failure is shown and the next row still
// follows.
TEST_F(DriveConfigDialogTest, OkAssignsInRowOrderAndReportsFailures) {
  FakeView& view = Open();
  view.Choose(Location(0), 1);
  view.Choose(Location(1), 1);
  rig_.library.set_robotic_result = kLibraryFault;
  rig_.library.error_texts[kLibraryFault] = L"Drive is busy";
  view.Click(kOk);
  const auto handle_e = rig_.library.drives[0].handle;
  const auto handle_f = rig_.library.drives[1].handle;
  EXPECT_EQ(Assignments(rig_.library),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{handle_e, 0}, {handle_f, 0}}));
  // One message for each failed row, not one for the whole command.
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[0].text, L"Set Robotic Drive failed - Drive is busy");
  EXPECT_EQ(prompter_.messages[0].caption, L"Kestova Utilities");
  EXPECT_EQ(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
  EXPECT_EQ(prompter_.messages[0].icon, Prompter::Icon::kWarning);
  // The dialog closes with the OK result even though both assignments failed.
  EXPECT_EQ(view.close_result(), kOkCommandId);
}

// The position is the choice less one: choice 2, Robotic Bottom, gives position 1. Choice 0 and no
// selection (-1) send nothing.
TEST_F(DriveConfigDialogTest, ChoicesMapToPositions) {
  const struct {
    const wchar_t* model_name;
    int choice;
    int position;  // -1: no assignment
  } cases[] = {
      {L"Kestova 4200 Series", 0, -1},  {L"Kestova 4200 Series", 1, 0},
      {L"Kestova 4200 Series", 2, 1},   {L"Kestova SE-3", 1, 0},
      {L"Kestova 4200 Series", -1, -1},  // no selection
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    // The library is shared by all cases. Without this, the last case would still see the
    // assignment made by the one before it.
    rig_.library.calls.clear();
    rig_.library.model_name = c.model_name;
    FakeView& view = Open();
    // Row 0 stays on Non Robotic, so at most one assignment, for the second drive, can appear.
    view.Choose(Location(1), c.choice);
    view.Click(kOk);
    const auto assignments = Assignments(rig_.library);
    if (c.position < 0) {
      EXPECT_TRUE(assignments.empty());
    } else {
      EXPECT_EQ(assignments, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                 {rig_.library.drives[1].handle, std::uint32_t(c.position)}}));
    }
  }
}

TEST_F(DriveConfigDialogTest, CancelAndCloseBoxAssignAndCopyNothing) {
  // The skip must come before the first write, since the test changes keys of the current user and
  // of .DEFAULT.
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "needs a registry of its own";
  // There must be something to copy, or the missing copy below would prove nothing.
  WriteString(RegistryRoot::kCurrentUser, kSe3Key, L"Drive00", L"E:");
  for (bool cancel_button : {true, false}) {
    FakeView& view = Open();
    view.Choose(Location(0), 1);
    if (cancel_button) {
      view.Click(kCancel);
    } else {
      view.RequestClose();
    }
    EXPECT_TRUE(Assignments(rig_.library).empty());
    // Opened without the create mode, so the check cannot bring the key into being itself.
    RegistryKey copied(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
    EXPECT_FALSE(copied.IsOpen());
    EXPECT_EQ(view.close_result(), kCancelCommandId);
  }
}

// Only five rows exist: a sixth drive gets none and is never assigned.
TEST_F(DriveConfigDialogTest, DrivesBeyondTheFifthGetNoRow) {
  rig_.library.drives.clear();
  for (wchar_t letter = L'D'; letter <= L'I'; ++letter) {
    rig_.library.drives.push_back(FakeRig::Drive(letter, L"Recorder"));
  }
  FakeView& view = Open();
  // The loader keeps all six drives; the limit of five belongs to the dialog.
  EXPECT_EQ(loader_->GetDriveCount(), 6u);
  for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
    EXPECT_TRUE(view.IsVisible(Location(row)));
    view.Choose(Location(row), 1);
  }
  view.Click(kOk);
  EXPECT_EQ(Assignments(rig_.library).size(), 5u);
}

TEST_F(DriveConfigDialogTest, NoDrivesShowNoRowsAndStillCopy) {
  rig_.library.drives.clear();
  WriteString(RegistryRoot::kCurrentUser, kSe3Key, L"Drive00", L"E:");
  FakeView& view = Open();
  for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
    EXPECT_FALSE(view.IsVisible(Location(row)));
    // A click on a hidden button is refused, which the view reports as false.
    EXPECT_FALSE(view.Click(DriveConfigDialog::TrayButtonId(row)));
  }
  // The copy belongs to OK itself and does not depend on any row being assigned.
  view.Click(kOk);
  RegistryKey copied(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
  EXPECT_EQ(copied.ReadString(L"Drive00"), L"E:");
}

}  // namespace
}  // namespace kestova::testing
