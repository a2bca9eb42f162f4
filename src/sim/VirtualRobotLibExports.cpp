// The robot library's C interface over one process-wide virtual loader, so that the tool (or any
// program) can load the virtual loader exactly as it loads the real library. The model comes from
// KESTOVA_VIRTUAL_MODEL (a model's word for --virtual-loader, in any case; the default model
// without one); KESTOVA_VIRTUAL_TRACE names a file for
// the trace. Time is real: busy periods pass while the caller pauses.
#include <cstdlib>
#include <string_view>

#include "loader/RobotLib.h"
#include "loader/RobotLibFunctions.h"
#include "platform/Pauses.h"
#include "sim/VirtualLoader.h"

namespace {

using kestova::sim::VirtualLoader;

const kestova::LoaderModel& ModelFromEnvironment() {
  const char* word = std::getenv("KESTOVA_VIRTUAL_MODEL");
  const kestova::LoaderModel* model = word != nullptr ? kestova::ModelOfWord(word) : nullptr;
  return model != nullptr ? *model : kestova::DefaultLoaderModel();
}

// Lives until the process ends: a program may call Destroy and then Initialize again, and the
// loader it talks to is still the same machine.
struct Instance {
  Instance() {
    if (const char* trace = std::getenv("KESTOVA_VIRTUAL_TRACE")) loader.StartTraceFile(trace);
  }
  kestova::SystemPauses pauses;
  VirtualLoader loader{ModelFromEnvironment(), pauses};
};

kestova::RobotLibrary& Library() {
  static Instance instance;
  return instance.loader.Library();
}

}  // namespace

// Each exported function of the list calls the virtual library's member of the same name.
extern "C" {

#define KESTOVA_ROBOTLIB_EXPORT(name, argument_bytes, parameters, arguments, kinds) \
  ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_##name parameters {         \
    return Library().name arguments;                                                \
  }
KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_EXPORT)
#undef KESTOVA_ROBOTLIB_EXPORT

}  // extern "C"
