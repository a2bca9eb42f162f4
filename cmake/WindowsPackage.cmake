# The Windows package: `cpack -G ZIP` in the 64-bit windows build folder gives
# Kestova-Utilities-<version>-windows.zip, laid out for the operator who unpacks it:
#
#   README.txt                    which folder to use, where the maker's library goes, the
#                                 console program, and the texts of its failures (CRLF line ends)
#   Try without a loader.cmd      starts the windowed program of this Windows on its virtual loader
#   tasks\                        the status, clean and offsets-backup jobs for the task scheduler
#   x64\  and  x86\               each: "Kestova Utilities.exe", kestova.exe and
#                                 KestovaVirtualLoader.dll, side by side, so that the one
#                                 RobotLib.dll put beside them serves both programs
#
# The programs of each folder come from the build of that architecture: this build's, and the
# 32-bit build that KESTOVA_PACKAGE_X86_BUILD names (the windows-x86 preset's folder; built
# first). A build of one architecture alone packs its own folder only. The programs are stripped.
# The programs install from src/app, the virtual robot library from src/sim.
set(KESTOVA_PACKAGE_X86_BUILD "" CACHE PATH
    "The 32-bit Windows build folder whose programs fill the package's x86 folder")

# Windows' own editors and the console's type command show the guide's lines as they are meant.
foreach(guide README.txt "Try without a loader.cmd")
  set(source ${PROJECT_SOURCE_DIR}/resources/windows/${guide})
  set(crlf ${CMAKE_BINARY_DIR}/packaging/${guide})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${crlf}.new "${text}")
  file(COPY_FILE ${crlf}.new ${crlf} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${crlf} DESTINATION . COMPONENT Guide)
endforeach()

# The monitoring and upkeep jobs as task scheduler files (schtasks /Create /XML; docs/fleet.md).
file(GLOB task_files ${PROJECT_SOURCE_DIR}/resources/windows-tasks/*.xml)
install(FILES ${task_files} DESTINATION tasks COMPONENT Guide)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(own_folder x64)
else()
  set(own_folder x86)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};KestovaUtilities;Programs;/${own_folder}")
if(own_folder STREQUAL x64 AND NOT KESTOVA_PACKAGE_X86_BUILD STREQUAL "")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
       "${KESTOVA_PACKAGE_X86_BUILD};KestovaUtilities;Programs;/x86")
endif()
list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};KestovaUtilities;Guide;/")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "Kestova Utilities")
set(CPACK_PACKAGE_VENDOR "Kestova Utilities developers")
set(CPACK_PACKAGE_FILE_NAME "Kestova-Utilities-${PROJECT_VERSION}-windows")
if(KESTOVA_PACKAGE_X86_BUILD STREQUAL "")
  string(APPEND CPACK_PACKAGE_FILE_NAME "-${own_folder}")
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
