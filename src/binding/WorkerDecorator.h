#pragma once

#include "binding/LoaderWorker.h"

namespace kestova {

// An `Interface` (the robot library, the USB bus) whose every call is made on the loader's worker.
// The caller waits until the call has returned, so its buffers stay its own; the overrides of a
// decorator only say which function each call is and how the worker is to watch it.
template <typename Interface>
class WorkerDecorator : public Interface {
 public:
  WorkerDecorator(Interface& inner, LoaderWorker& worker) : inner_(inner), worker_(worker) {}

  Interface& Inner() const { return inner_; }

 protected:
  // Calls `function` of the wrapped object on the worker with the caller's own arguments.
  template <auto function, typename... Args>
  auto OnWorker(LoaderWorker::Call call, Args&&... args) {
    return worker_.Run([&] { return (inner_.*function)(args...); }, call);
  }

 private:
  Interface& inner_;
  LoaderWorker& worker_;
};

}  // namespace kestova
