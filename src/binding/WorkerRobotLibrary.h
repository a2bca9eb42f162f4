#pragma once

#include <string_view>

#include "binding/WorkerDecorator.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// The robot library with every call made on the loader's worker. Each call goes by its function's
// name, so that one that does not answer can be named; RobotLib_Destroy runs even once the program
// ends. Its members are made from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h), one a function: grep the list for a member's name.
class WorkerRobotLibrary final : public WorkerDecorator<RobotLibrary> {
 public:
  using WorkerDecorator::WorkerDecorator;

  // Whether the function releases what the library holds, and so must run while the program ends.
  static constexpr bool Releases(std::wstring_view function) {
    return function == L"RobotLib_Destroy";
  }

#define KESTOVA_ROBOTLIB_ON_WORKER(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult name parameters override {                                            \
    return OnWorker<&RobotLibrary::name>(                                              \
        {L"RobotLib_" #name,                                                           \
         Releases(L"RobotLib_" #name)} KESTOVA_ROBOTLIB_AFTER_COMMA arguments);        \
  }
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_ON_WORKER)
#undef KESTOVA_ROBOTLIB_ON_WORKER
};

}  // namespace kestova
