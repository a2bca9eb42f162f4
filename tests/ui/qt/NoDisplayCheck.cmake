# Runs the program where no display can show its window (no platform named, no X or Wayland
# display): it must end with status 1 and one line on standard error that says so and names the
# console program, not the toolkit's abort.
execute_process(COMMAND ${PROGRAM} --virtual-loader 4200
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT result STREQUAL "1")
  message(FATAL_ERROR "expected exit status 1, got '${result}' with:\n${err}")
endif()
string(REGEX MATCHALL "\n" newlines "${err}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT err MATCHES "^Kestova Utilities: no display was found.*kestova serves the loader from a terminal\n$")
  message(FATAL_ERROR "expected one line that says no display was found, got:\n${err}")
endif()
