/*
 * Runs calls one at a time on a worker thread while the calling thread waits in the event pump.
 * RunJob queues a pointer to a Job on its own stack; Loop runs it, stores its result state under
 * mutex_ and wakes the pump. RunJob must therefore not return before the job is done.
 */
#include "binding/LoaderWorker.h"

namespace kestova {

// thread_ is declared last, so the mutex, queue and flag exist before Loop starts using them.
LoaderWorker::LoaderWorker(EventPump& pump, const Pauses* clock, CallWatch* watch)
    : pump_(pump), clock_(clock), watch_(watch), thread_([this] { Loop(); }) {}

LoaderWorker::~LoaderWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void LoaderWorker::RunJob(const std::function<void()>& work, Call call) {
  // Queued from the worker itself, the call would wait for ever behind the one now running.
  if (OnWorkerThread()) {
    work();
    return;
  }
  if (watch_ != nullptr && !call.releases) watch_->ThrowIfEnding();
  const bool watched = call.library_function != nullptr && clock_ != nullptr && watch_ != nullptr;
  const Pauses::Duration started = watched ? clock_->Now() : Pauses::Duration{0};
  bool unanswered = false;
  Job job;
  job.work = &work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(&job);
  }
  queued_.notify_one();
  pump_.WaitUntil([&] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (job.done) return true;
    }
    if (watched) {
      // With a limit of 60000, a wait of 60500 is told, and told again each time the pump asks.
      const Pauses::Duration waited = clock_->Now() - started;
      if (waited >= watch_->TellAfter()) {
        unanswered = true;
        watch_->OnUnanswered(call.library_function, waited);
      }
    }
    return false;
  });
  if (unanswered) watch_->OnAnswered();
  if (job.failure) std::rethrow_exception(job.failure);
}

void LoaderWorker::Loop() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping_ is set; jobs still queued at the stop are run first.
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    std::exception_ptr failure;
    try {
      (*job->work)();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->failure = failure;
      // The caller may return and drop the job as soon as the lock is released.
      job->done = true;
    }
    pump_.Wake();
  }
}

}  // namespace kestova
