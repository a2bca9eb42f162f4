// The service commands' steps: each asks the operator first (OK to go on, Cancel to back out),
// then runs its loader operation with the wait cursor shown. (The windows and the console program
// report what failed.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/FakePrompter.h"
#include "fixtures/WindowRigs.h"
#include "steps/ServiceSteps.h"

namespace kestova::testing {
namespace {

constexpr RobotLibResult kLibraryFault = 0x20000005;

struct PrintheadCase {
  const char* name;
  ServiceResult (*steps)(KestovaLoader&, Prompter&);
  unsigned action;
};
constexpr PrintheadCase kPrintheadCases[] = {
    {"align", &AlignPrintheadSteps, 1u},
    {"clean", &CleanPrintheadSteps, 512u},
};

TEST(ServiceStepsTest, PrintheadStepsAskBeforeTheActionStarts) {
  for (const auto& c : kPrintheadCases) {
    SCOPED_TRACE(c.name);
    FakeRig rig;
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    rig.library.system_action_result = kLibraryFault;
    FakePrompter prompter;
    // The action must not start before the operator has answered the prompt.
    const int actions_before = rig.library.CountCalls("SystemAction");
    int actions_at_prompt = -1;
    prompter.on_message = [&](const FakePrompter::Message&) {
      if (actions_at_prompt < 0) {
        actions_at_prompt = rig.library.CountCalls("SystemAction") - actions_before;
      }
    };
    prompter.answers = {Prompter::Answer::kOk};
    EXPECT_EQ(c.steps(*loader, prompter), ServiceResult::kFailed);
    EXPECT_EQ(actions_at_prompt, 0);
    EXPECT_EQ(rig.library.LastCall("SystemAction")->args.at(1), c.action);
    ASSERT_EQ(prompter.messages.size(), 1u);
    const FakePrompter::Message& prompt = prompter.messages[0];
    EXPECT_EQ(prompt.text, L"Ensure that there are discs in the input bin and close the cover");
    EXPECT_FALSE(prompt.wait_cursor_shown);
    EXPECT_EQ(prompt.caption, L"Kestova Utilities");
    EXPECT_EQ(prompt.buttons, Prompter::Buttons::kOkCancel);
    EXPECT_EQ(prompt.icon, Prompter::Icon::kWarning);
    EXPECT_EQ(prompter.wait_depth, 0);
    EXPECT_GT(prompter.waits_started, 0);
  }
}

// Cancel at the prompt (Escape and the close box answer Cancel): the robot library is asked for
// nothing, the loader gets no frame, and the steps say so rather than failure or success.
TEST(ServiceStepsTest, CancelAtThePromptMovesNothing) {
  for (const auto& c : kPrintheadCases) {
    SCOPED_TRACE(c.name);
    FakeRig rig;
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    FakePrompter prompter;
    prompter.answers = {Prompter::Answer::kCancel};
    const std::size_t calls_before = rig.library.calls.size();
    EXPECT_EQ(c.steps(*loader, prompter), ServiceResult::kCancelled);
    EXPECT_EQ(rig.library.calls.size(), calls_before);
    EXPECT_EQ(prompter.waits_started, 0);
  }
  for (const LoaderModel* model : {&k4200Model, &kSe3Model}) {
    VirtualRig rig(*model);
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    FakePrompter prompter;
    prompter.answers = {Prompter::Answer::kCancel};
    const std::size_t frames = rig.FrameCount();
    EXPECT_EQ(CalibrateDiscHeightSteps(*loader, prompter), ServiceResult::kCancelled);
    EXPECT_EQ(rig.FrameCount(), frames);
    EXPECT_EQ(prompter.messages.at(0).buttons, Prompter::Buttons::kOkCancel);
    // OK runs it.
    prompter.answers = {Prompter::Answer::kOk};
    EXPECT_EQ(CalibrateDiscHeightSteps(*loader, prompter), ServiceResult::kDone);
    EXPECT_GT(rig.FrameCount(), frames);
  }
}

TEST(ServiceStepsTest, DiscHeightPromptFollowsTheModel) {
  const struct {
    const wchar_t* model_name;
    const wchar_t* prompt;
  } cases[] = {{L"Kestova SE-3", L"Place 1 disc in the input bin"},
               {L"Kestova 4200 Series", L"Place 1 disc in each input bin"}};
  for (const auto& c : cases) {
    FakeRig rig;
    rig.library.model_name = c.model_name;
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    FakePrompter prompter;
    // No loader port: the calibration itself fails after the prompt.
    EXPECT_EQ(CalibrateDiscHeightSteps(*loader, prompter), ServiceResult::kFailed);
    EXPECT_EQ(prompter.Texts(), std::vector<std::wstring>{c.prompt});
  }
}

}  // namespace
}  // namespace kestova::testing
