#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "binding/CallWatch.h"
#include "binding/EventPump.h"
#include "platform/Pauses.h"

namespace kestova {

// The one thread that talks to the loader. The robot library and the USB link may block for
// seconds inside a call (a read waits up to its time-out, a firmware image goes out in one
// write); on the window's thread that would leave the windows unpainted until the system offers
// to end the tool, possibly in the middle of a firmware update. Run hands a call to the worker and
// waits for its result in the event pump, so the caller keeps its plain sequential form while the
// windows stay alive. Calls run one at a time, in the order they were made.
//
// With a call watch (the windows' way out), the worker is also where a command learns that the
// program ends: a call handed over after the end was requested is not run but throws ProgramEnding,
// unless it only releases what an earlier call took. And it watches each robot-library call against
// the clock: one that has not answered for CallWatch::kUnansweredLimit is told to the watch while
// the caller waits. (A USB transfer has its own time-out and is not watched.)
class LoaderWorker {
 public:
  // How a call is handed over.
  struct Call {
    // The robot-library function it is ("RobotLib_SystemAction"), watched for an answer that
    // does not come; null for a USB call.
    const wchar_t* library_function = nullptr;
    // It releases what an earlier call took (a handle's close, the library's end): it runs even
    // once the program ends.
    bool releases = false;
  };

  // `clock` and `watch`, when given, must outlive the worker.
  explicit LoaderWorker(EventPump& pump, const Pauses* clock = nullptr, CallWatch* watch = nullptr);
  // Lets the calls handed over finish, then joins the thread.
  ~LoaderWorker();
  LoaderWorker(const LoaderWorker&) = delete;
  LoaderWorker& operator=(const LoaderWorker&) = delete;

  // Runs `call` on the worker and returns its result; an exception it throws is thrown again
  // here. A call made on the worker itself runs at once.
  template <typename Work>
  std::invoke_result_t<Work&> Run(Work&& work) {
    return Run(std::forward<Work>(work), Call());
  }
  template <typename Work>
  std::invoke_result_t<Work&> Run(Work&& work, Call call) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      RunJob([&work] { work(); }, call);
    } else {
      std::optional<Result> result;
      RunJob([&work, &result] { result.emplace(work()); }, call);
      return std::move(*result);
    }
  }

  bool OnWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    bool done = false;
    std::exception_ptr failure;
  };

  void RunJob(const std::function<void()>& work, Call call);
  void Loop();

  EventPump& pump_;
  const Pauses* clock_;
  CallWatch* watch_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestova
