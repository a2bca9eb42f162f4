#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "binding/EventPump.h"
#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "dialogs/MainDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/FakeView.h"
#include "fixtures/LatchedLibrary.h"
#include "fixtures/ProgressRecorder.h"
#include "fixtures/WindowRigs.h"
#include "ui/WayOut.h"

namespace kestova::testing {
namespace {

// Waits without windows, counting the waits.
class CountingPump final : public EventPump {
 public:
  void WaitUntil(const std::function<bool()>& done) override {
    ++waits;
    inner_.WaitUntil(done);
  }
  void Wake() override { inner_.Wake(); }

  int waits = 0;

 private:
  BlockingEventPump inner_;
};

// Notes the thread of each status read and action.
class ThreadNotingLibrary final : public FakeRobotLibrary {
 public:
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override {
    threads.push_back(std::this_thread::get_id());
    return FakeRobotLibrary::GetRobotStatus(robot, status);
  }
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override {
    threads.push_back(std::this_thread::get_id());
    return FakeRobotLibrary::SystemAction(robot, action);
  }
  std::vector<std::thread::id> threads;
};

// Each call runs on the one worker thread, in the order made, while the caller waits in the
// pump; the caller gets each call's own result and what it wrote into the caller's buffer.
TEST(LoaderWorkerTest, RunsCallsOnOneThreadInOrderAndReturnsTheirResults) {
  ThreadNotingLibrary library;
  library.status_script = {{0, kRobotStateBusy, 0}, {0, kRobotStateReady, 0}};
  library.system_action_result = 0x20000007;
  CountingPump pump;
  {
    LoaderWorker worker(pump);
    WorkerRobotLibrary through(library, worker);
    RobotStatusRecord status{};
    EXPECT_EQ(through.SystemAction(0x1001, kActionAlignPrinthead), 0x20000007u);
    EXPECT_EQ(through.GetRobotStatus(0x1001, status.data()), 0u);
    EXPECT_EQ(status[0], kRobotStateBusy);
    EXPECT_EQ(through.GetRobotStatus(0x1001, status.data()), 0u);
    EXPECT_EQ(status[0], kRobotStateReady);
  }
  ASSERT_EQ(library.calls.size(), 3u);
  EXPECT_EQ(library.calls[0].function, "SystemAction");
  EXPECT_EQ(library.calls[1].function, "GetRobotStatus");
  ASSERT_EQ(library.threads.size(), 3u);
  EXPECT_NE(library.threads[0], std::this_thread::get_id());
  EXPECT_EQ(library.threads[1], library.threads[0]);
  EXPECT_EQ(library.threads[2], library.threads[0]);
  EXPECT_EQ(pump.waits, 3);
}

// A call that throws ends with the exception on the caller's side; the worker goes on.
TEST(LoaderWorkerTest, ThrowsACallsExceptionToTheCallerAndCarriesOn) {
  CountingPump pump;
  LoaderWorker worker(pump);
  EXPECT_THROW(worker.Run([]() -> int { throw std::runtime_error("lost device"); }),
               std::runtime_error);
  EXPECT_EQ(worker.Run([] { return 7; }), 7);
  // A call made on the worker itself does not wait for itself.
  EXPECT_EQ(worker.Run([&worker] { return worker.Run([] { return 8; }); }), 8);
  EXPECT_EQ(pump.waits, 3);
}

// The window's thread waiting while the clock moves on: each look at the condition comes a second
// of virtual time after the last, and `on_look` acts just before it as the operator (or a signal)
// would then.
class ClockPump final : public EventPump {
 public:
  explicit ClockPump(VirtualPauses& clock) : clock_(clock) {}
  void WaitUntil(const std::function<bool()>& done) override {
    for (;;) {
      if (on_look) on_look(clock_.Now());
      if (done()) return;
      if (!time_passes || time_passes()) clock_.Elapse(std::chrono::seconds(1));
      std::this_thread::yield();
    }
  }
  void Wake() override {}

  std::function<void(Pauses::Duration)> on_look;
  // Whether the clock moves on at the next look (none: always); a call that answers at once may
  // take several looks on a busy machine.
  std::function<bool()> time_passes;

 private:
  VirtualPauses& clock_;
};

struct WayOutRig {
  WayOutRig() : pump(clock), worker(pump, &clock, &way_out), library(hanging, worker) {
    progress.Begin(L"Aligning printhead");
  }
  ~WayOutRig() { hanging.Release(); }

  bool Shown(const std::wstring& entry) const {
    return std::find(recorder.shown.begin(), recorder.shown.end(), entry) != recorder.shown.end();
  }

  VirtualPauses clock;
  ClockPump pump;
  FakePrompter prompter;
  ProgressRecorder recorder;
  CommandProgress progress{&recorder};
  std::vector<int> ended;
  WayOut way_out{prompter, &progress, L"Kestova Utilities",
                 [this](int code) { ended.push_back(code); }};
  LatchedLibrary hanging;
  LoaderWorker worker;
  WorkerRobotLibrary library;
};

// A robot-library call that does not answer: after a minute the strip names it and counts on; a
// close request before then is dropped, after it asks, No keeps waiting and Yes ends the process
// (here: asks the seam to) without waiting for the call. Once it answers the command shows again.
TEST(LoaderWorkerTest, AnUnansweredLibraryCallOffersTheWayOutAfterAMinute) {
  WayOutRig rig;
  rig.prompter.answers = {Prompter::Answer::kNo, Prompter::Answer::kYes};
  rig.pump.on_look = [&rig](Pauses::Duration now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (seconds == 60 || seconds == 62 || seconds == 76) rig.way_out.OnCloseRequest();
    if (seconds == 62) {
      EXPECT_TRUE(rig.ended.empty());
    }
    if (seconds == 76) {
      EXPECT_EQ(rig.ended, std::vector<int>{WayOut::kExitUnanswered});
      // The test's process goes on: the call may answer after all.
      rig.hanging.Release();
    }
  };
  rig.hanging.system_action_result = 0x20000007;
  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0x20000007u);

  EXPECT_FALSE(rig.Shown(L"busy Robot library silent 59 s: close to end"));
  EXPECT_TRUE(rig.Shown(L"busy Robot library silent 60 s: close to end"));
  EXPECT_TRUE(rig.Shown(L"busy Robot library silent 75 s: close to end"));
  EXPECT_EQ(rig.recorder.shown.back(), L"busy Aligning printhead");
  EXPECT_FALSE(rig.way_out.CallUnanswered());
  // Each question says how long the call has waited, as the strip does when it comes up.
  ASSERT_EQ(rig.prompter.messages.size(), 2u);
  const std::vector<std::wstring> seconds = {L"61", L"75"};
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const FakePrompter::Message& question = rig.prompter.messages[i];
    EXPECT_EQ(question.caption, L"Kestova Utilities");
    EXPECT_EQ(question.text, L"The robot library has not answered for " + seconds[i] +
                                 L" s. End Kestova Utilities now? The loader may need to be "
                                 L"switched off and on.");
    EXPECT_EQ(question.buttons, Prompter::Buttons::kYesNo);
  }
}

// A USB transfer has its own time-out: however long it takes, it is not reported.
TEST(LoaderWorkerTest, AUsbCallIsNotWatched) {
  WayOutRig rig;
  rig.pump.on_look = [&rig](Pauses::Duration now) {
    if (now >= std::chrono::seconds(90)) rig.hanging.Release();
    rig.way_out.OnCloseRequest();
  };
  rig.worker.Run([&rig] { rig.hanging.SystemAction(0x1001, kActionAlignPrinthead); });
  EXPECT_EQ(rig.recorder.shown, std::vector<std::wstring>{L"busy Aligning printhead"});
  EXPECT_TRUE(rig.prompter.messages.empty());
}

// The end that cannot be refused, asked for while a call runs: that call finishes and gives its
// result; the next one is not made but throws; a close and the library's end still run.
TEST(LoaderWorkerTest, OnceTheProgramEndsOnlyReleasingCallsRun) {
  WayOutRig rig;
  rig.pump.on_look = [&rig](Pauses::Duration) {
    rig.way_out.RequestEnd(143);
    rig.hanging.Release();
  };
  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0u);
  EXPECT_TRUE(rig.way_out.EndRequested());
  EXPECT_EQ(rig.way_out.EndExitCode(), 143);
  RobotStatusRecord status{};
  EXPECT_THROW(rig.library.GetRobotStatus(0x1001, status.data()), ProgramEnding);
  bool closed = false;
  rig.worker.Run([&closed] { closed = true; }, {nullptr, /*releases=*/true});
  EXPECT_THROW(rig.worker.Run([] { ADD_FAILURE() << "a transfer started"; }), ProgramEnding);
  EXPECT_EQ(rig.library.Destroy(), 0u);
  EXPECT_TRUE(closed);
  std::vector<std::string> functions;
  for (const auto& call : rig.hanging.calls) functions.push_back(call.function);
  EXPECT_EQ(functions, (std::vector<std::string>{"SystemAction", "Destroy"}));
}

// The end that cannot be refused does not wait for a call that hangs: asked for while a call runs,
// it ends the process once the call has gone on for the grace; asked for while a call has not
// answered for the limit, at once. No question is asked.
TEST(LoaderWorkerTest, TheEndDoesNotWaitForACallThatHangs) {
  for (const auto asked_at : {std::chrono::seconds(1), std::chrono::seconds(70)}) {
    SCOPED_TRACE(asked_at.count());
    WayOutRig rig;
    std::optional<Pauses::Duration> ended_by;
    rig.pump.on_look = [&](Pauses::Duration now) {
      if (now == asked_at) rig.way_out.RequestEnd(143);
      if (!rig.ended.empty() && !ended_by) ended_by = now;
      if (now >= asked_at + std::chrono::seconds(30)) rig.hanging.Release();
    };
    rig.library.SystemAction(0x1001, kActionAlignPrinthead);
    EXPECT_EQ(rig.ended, std::vector<int>{143});
    ASSERT_TRUE(ended_by.has_value());
    const Pauses::Duration after = asked_at < WayOut::kEndGrace ? WayOut::kEndGrace : asked_at;
    EXPECT_LE(*ended_by, after + std::chrono::seconds(1));
    EXPECT_TRUE(rig.prompter.messages.empty());
  }
}

// The end that cannot be refused, arriving while the printhead alignment's action runs (a signal):
// the action finishes, the command stops before its first status poll without a failure (no
// box, nothing in the loader's last error text), the window goes and the library is ended.
TEST(LoaderWorkerTest, AnEndDuringACommandStopsItAndEndsTheLibrary) {
  FakeRig rig;
  VirtualPauses clock;
  ClockPump pump(clock);
  FakePrompter prompter;
  WayOut way_out(prompter, nullptr, L"Kestova Utilities", [](int) { FAIL(); });
  LoaderWorker worker(pump, &clock, &way_out);
  WorkerRobotLibrary library(rig.library, worker);
  LoaderSeams seams = rig.Seams();
  seams.library = &library;
  bool window_ran = false;
  std::wstring error_text = L"unread";
  KestovaUtilitiesApp::RunMainWindow(seams, prompter, [&](WindowLogic& window) {
    window_ran = true;
    FakeView view(window);
    view.Open();
    pump.on_look = [&way_out](Pauses::Duration) { way_out.RequestEnd(143); };
    // The action answers at once, whatever the worker's pace: no time passes for it.
    pump.time_passes = [&way_out] { return !way_out.EndRequested(); };
    try {
      view.Click(1001);
    } catch (const ProgramEnding&) {
      error_text = static_cast<MainDialog&>(window).loader()->GetLastErrorText();
      throw;
    }
    ADD_FAILURE() << "the command ran to its end";
  });
  EXPECT_TRUE(window_ran);
  EXPECT_EQ(error_text, L"");
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::wstring>{
                L"Ensure that there are discs in the input bin and close the cover"});
  EXPECT_EQ(rig.library.CountCalls("GetRobotStatus"), 0);
  EXPECT_EQ(rig.library.CountCalls("SystemAction"), 1);
  EXPECT_EQ(rig.library.CountCalls("Destroy"), 1);
  EXPECT_EQ(rig.library.calls.back().function, "Destroy");
}

}  // namespace
}  // namespace kestova::testing
