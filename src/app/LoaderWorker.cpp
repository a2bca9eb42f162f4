/*
 * Passes calls from other threads to one worker through a first-in, first-out queue of pointers to
 * jobs on the callers' stacks. Each caller waits in the pump until its job is done, which keeps
 * the job alive while the worker uses it.
 */
#include "app/LoaderWorker.h"

namespace kestova {

LoaderWorker::LoaderWorker(EventPump& pump) : pump_(pump), thread_([this] { Loop(); }) {}

LoaderWorker::~LoaderWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void LoaderWorker::RunJob(const std::function<void()>& work) {
  // Queueing from the worker would make it wait for itself forever.
  if (OnWorkerThread()) {
    work();
    return;
  }
  Job job;
  job.work = &work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(&job);
  }
  queued_.notify_one();
  pump_.WaitUntil([this, &job] {
    std::lock_guard<std::mutex> lock(mutex_);
    return job.done;
  });
  if (job.failure) std::rethrow_exception(job.failure);
}

void LoaderWorker::Loop() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping alone does not end the loop: jobs still queued run first.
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
