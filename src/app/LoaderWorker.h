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

#include "ui/EventPump.h"

namespace kestova {

// The one thread that talks to the loader. The robot library and the USB link may block for
// seconds inside a call (a read waits up to its time-out, a firmware image goes out in one
// write); on the window's thread that would leave the windows unpainted until the system offers
// to end the tool, possibly in the middle of a firmware update. Run hands a call to the worker and
// waits for its result in the event pump, so the caller keeps its plain sequential form while the
// windows stay alive. Calls run one at a time, in the order they were made.
class LoaderWorker {
 public:
  explicit LoaderWorker(EventPump& pump);
  // Lets the calls handed over finish, then joins the thread.
  ~LoaderWorker();
  LoaderWorker(const LoaderWorker&) = delete;
  LoaderWorker& operator=(const LoaderWorker&) = delete;

  // Runs `call` on the worker and returns its result; an exception it throws is thrown again
  // here. A call made on the worker itself runs at once.
  template <typename Call>
  std::invoke_result_t<Call&> Run(Call&& call) {
    using Result = std::invoke_result_t<Call&>;
    if constexpr (std::is_void_v<Result>) {
      RunJob([&call] { call(); });
    } else {
      std::optional<Result> result;
      RunJob([&call, &result] { result.emplace(call()); });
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

  void RunJob(const std::function<void()>& work);
  void Loop();

  EventPump& pump_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestova
