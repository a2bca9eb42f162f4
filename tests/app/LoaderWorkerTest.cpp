#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "app/LoaderWorker.h"
#include "app/WorkerRobotLibrary.h"
#include "fixtures/FakeRobotLibrary.h"
#include "ui/EventPump.h"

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

}  // namespace
}  // namespace kestova::testing
