# Runs the program with options it must refuse, and with a robot library that cannot load; each must exit non-zero with exactly one line on
# stderr and nothing on stdout.
foreach(arguments "--no-such-option" "--virtual-loader;4300" "--trace"
                  "--robot-library;/nonexistent/libRobotLib.so")
  execute_process(COMMAND ${PROGRAM} ${arguments}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(result EQUAL 0 OR NOT result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "'${arguments}': expected a non-zero exit code, got '${result}'")
  endif()
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  if(NOT lines EQUAL 1 OR NOT err MATCHES "\n$")
    message(FATAL_ERROR "'${arguments}': expected one line on stderr, got:\n${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "'${arguments}': expected nothing on stdout, got:\n${out}")
  endif()
endforeach()
