# The Windows packages, made in the 64-bit windows build folder after both builds:
#
# `cpack -G ZIP` gives Kestova-Utilities-<version>-windows.zip, laid out for the operator who
# unpacks it:
#
#   README.txt                    both packages, which programs to use, where the maker's library
#                                 goes, the console program, the jobs, and the texts of its
#                                 failures (CRLF line ends)
#   Try without a loader.cmd      starts the windowed program of this Windows on its virtual loader
#   tasks\                        the status, clean and offsets-backup jobs for the task scheduler,
#                                 running C:\Program Files\Kestova Utilities\x64\kestova.exe
#   x64\  and  x86\               each: "Kestova Utilities.exe", kestova.exe and
#                                 KestovaVirtualLoader.dll, side by side, so that the one
#                                 RobotLib.dll put beside them serves both programs
#
# The target `msi` gives Kestova-Utilities-<version>-x64.msi and -x86.msi beside it (wixl, from
# resources/windows/kestova-utilities.wxs.in): each installs per machine the three programs of its
# architecture with README.txt and tasks\ into "Kestova Utilities" in Program Files (the x86 one
# in Program Files (x86) on 64-bit Windows), its task files running the kestova.exe installed
# beside them, and two Start-menu shortcuts: the tool, and the tool on the virtual loader. A fixed
# upgrade code for each architecture lets a newer package replace an older one.
#
# The programs of each architecture come from the build of that architecture: this build's, and
# the 32-bit build that KESTOVA_PACKAGE_X86_BUILD names (the windows-x86 preset's folder; built
# first). A build of one architecture alone packs its own folder only; a 64-bit one alone makes the
# x64 MSI only, a 32-bit one none. The programs are stripped. The programs install from src/app, the virtual robot library from src/sim.
set(KESTOVA_PACKAGE_X86_BUILD "" CACHE PATH
    "The 32-bit Windows build folder whose programs fill the package's x86 folder")

# Windows' own editors and the console's type command show the guide's lines as they are meant.
# The guide names the packages with this version.
foreach(guide README.txt "Try without a loader.cmd")
  set(source ${PROJECT_SOURCE_DIR}/resources/windows/${guide})
  set(crlf ${CMAKE_BINARY_DIR}/packaging/${guide})
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${crlf}.new "${text}")
  file(COPY_FILE ${crlf}.new ${crlf} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${crlf} DESTINATION . COMPONENT Guide)
endforeach()

# The monitoring and upkeep jobs as task scheduler files (schtasks /Create /XML; docs/fleet.md),
# written into `folder` for the kestova.exe the task scheduler finds at `program` (environment
# variables in it are the scheduler's to expand). Their sources are UTF-8 templates; schtasks reads
# UTF-16 with CRLF line ends.
find_program(KESTOVA_ICONV iconv REQUIRED)
file(GLOB task_templates ${PROJECT_SOURCE_DIR}/resources/windows-tasks/*.xml.in)
function(kestova_task_files folder program)
  set(KESTOVA_TASK_PROGRAM "${program}")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/${folder})
  set(files)
  foreach(template ${task_templates})
    get_filename_component(name ${template} NAME_WLE)
    set(utf8 ${CMAKE_BINARY_DIR}/packaging/utf8/${folder}/${name})
    set(task ${CMAKE_BINARY_DIR}/packaging/${folder}/${name})
    configure_file(${template} ${utf8} @ONLY NEWLINE_STYLE CRLF)
    execute_process(COMMAND ${KESTOVA_ICONV} -f UTF-8 -t UTF-16 ${utf8} OUTPUT_FILE ${task}.new
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "iconv could not write ${task} as UTF-16")
    endif()
    file(COPY_FILE ${task}.new ${task} ONLY_IF_DIFFERENT)
    file(REMOVE ${task}.new)
    list(APPEND files ${task})
  endforeach()
  set(task_files ${files} PARENT_SCOPE)
endfunction()

# The ZIP's jobs run the 64-bit program of a ZIP unpacked to Program Files (README.txt says so).
kestova_task_files(tasks-zip [[C:\Program Files\Kestova Utilities\x64\kestova.exe]])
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

# The MSI of each architecture, from files staged by the builds' own install rules (stripped) and
# the configured WiX source; cmake/WindowsMsi.cmake runs wixl.
if(own_folder STREQUAL x64)
  set(msi_dir ${CMAKE_BINARY_DIR}/packaging/msi)
  # In an MSI the tasks run the kestova.exe installed beside them: the x64 one and the x86 one on
  # 32-bit Windows under %ProgramFiles%, the x86 one on 64-bit Windows under %ProgramFiles(x86)%.
  kestova_task_files(tasks-program-files [[%ProgramFiles%\Kestova Utilities\kestova.exe]])
  kestova_task_files(tasks-program-files-x86 [[%ProgramFiles(x86)%\Kestova Utilities\kestova.exe]])
  # wixl takes a file's source relative to the folder it runs in (cmake/WindowsMsi.cmake runs it in
  # the WiX source's), never as an absolute path.
  file(COPY ${PROJECT_SOURCE_DIR}/resources/kestova-utilities.ico DESTINATION ${msi_dir})
  set(KESTOVA_MSI_ICON kestova-utilities.ico)
  set(KESTOVA_MSI_GUIDE ../README.txt)
  set(msi_archs x64)
  if(NOT KESTOVA_PACKAGE_X86_BUILD STREQUAL "")
    list(APPEND msi_archs x86)
  endif()
  set(msi_commands)
  foreach(arch ${msi_archs})
    set(KESTOVA_MSI_ARCH ${arch})
    set(KESTOVA_MSI_PROGRAMS ${arch})
    if(arch STREQUAL x64)
      set(KESTOVA_MSI_PRODUCT "Kestova Utilities")
      set(KESTOVA_MSI_UPGRADE_CODE A222DC21-D29A-4657-AD98-04E4F3A3008E)
      set(KESTOVA_MSI_SHORTCUTS_GUID 0B27B2A2-30FB-4D04-8BB4-E3E329571D6A)
      set(KESTOVA_MSI_TASKS_GUID 32EBA7AD-6A59-4FCC-A46A-9CFA5FF148E1)
      set(KESTOVA_MSI_PROGRAM_FILES ProgramFiles64Folder)
      set(KESTOVA_MSI_WIN64 yes)
      set(KESTOVA_MSI_TASKS ../tasks-program-files)
      set(build ${CMAKE_BINARY_DIR})
    else()
      set(KESTOVA_MSI_PRODUCT "Kestova Utilities (32-bit)")
      set(KESTOVA_MSI_UPGRADE_CODE 736B3C6E-7DC8-4AD8-85FB-348ABB0ADAE7)
      set(KESTOVA_MSI_SHORTCUTS_GUID 1125FFD8-9493-441F-9710-B1F2BE5B1FBE)
      set(KESTOVA_MSI_TASKS_GUID B78B7015-94BF-49DC-AF07-E64DD2EB2187)
      set(KESTOVA_MSI_TASKS_32_GUID 26BB3F76-6BF0-45F0-831D-69669FD9D804)
      set(KESTOVA_MSI_PROGRAM_FILES ProgramFilesFolder)
      set(KESTOVA_MSI_WIN64 no)
      set(KESTOVA_MSI_TASKS ../tasks-program-files-x86)
      set(KESTOVA_MSI_TASKS_32 ../tasks-program-files)
      set(build ${KESTOVA_PACKAGE_X86_BUILD})
    endif()
    set(wxs ${msi_dir}/Kestova-Utilities-${arch}.wxs)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/kestova-utilities.wxs.in ${wxs} @ONLY)
    list(APPEND msi_commands
         COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_dir}/${arch}
         COMMAND ${CMAKE_COMMAND} --install ${build} --component Programs
                 --prefix ${msi_dir}/${arch} --strip
         COMMAND ${CMAKE_COMMAND} -DWXS=${wxs} -DARCH=${arch} -DVERSION=${PROJECT_VERSION}
                 -DOUTPUT=${CMAKE_BINARY_DIR}/Kestova-Utilities-${PROJECT_VERSION}-${arch}.msi
                 -P ${PROJECT_SOURCE_DIR}/cmake/WindowsMsi.cmake)
  endforeach()
  add_custom_target(msi ${msi_commands}
                    COMMENT "Making the MSI packages: ${msi_archs}" VERBATIM)
  add_dependencies(msi kestova kestova-utilities kestova_virtual_robotlib)
endif()
