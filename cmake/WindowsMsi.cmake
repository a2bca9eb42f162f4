# Makes one MSI package from the WiX source that cmake/WindowsPackage.cmake configured for an
# architecture (its files staged by the target `msi`):
#
#   cmake -DWXS=packaging/msi/Kestova-Utilities-x64.wxs -DARCH=x64 -DVERSION=1.0.0
#         -DOUTPUT=Kestova-Utilities-1.0.0-x64.msi -P cmake/WindowsMsi.cmake
#
# The target `msi` runs it with the project's version; the MSI check (scripts/windows-msi-check.sh)
# with a lower one, for a package to upgrade from.
foreach(variable WXS ARCH VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WindowsMsi.cmake needs -D${variable}=...")
  endif()
endforeach()
find_program(KESTOVA_WIXL wixl)
find_program(KESTOVA_MSIBUILD msibuild)
if(NOT KESTOVA_WIXL OR NOT KESTOVA_MSIBUILD)
  message(FATAL_ERROR "wixl and msibuild (Debian's wixl and msitools) are needed for the MSI: "
                      "scripts/setup-windows-cross.sh installs them")
endif()

get_filename_component(OUTPUT ${OUTPUT} ABSOLUTE)
get_filename_component(WXS ${WXS} ABSOLUTE)
get_filename_component(sources ${WXS} DIRECTORY)
set(made ${OUTPUT}.new)
file(REMOVE ${made})
# In the WiX source's folder: the files' sources are relative to it.
execute_process(COMMAND ${KESTOVA_WIXL} -a ${ARCH} -D Version=${VERSION} -o ${made} ${WXS}
                WORKING_DIRECTORY ${sources} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl could not make ${OUTPUT} from ${WXS}")
endif()

# What wixl does not write, in the tables themselves: the install folder at the end of the system's
# PATH with the console program's component ("=" set on install, "-" taken off on removal, "*" the
# machine's variable, "[~];" after what is there), the actions that write and remove it, and the
# uninstall entry's InstallLocation set where the folder is known (after CostFinalize, before
# RegisterProduct writes the entry).
execute_process(
  COMMAND
    ${KESTOVA_MSIBUILD} ${made}
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('SystemPath', '=-*PATH', '[~];[InstallFolder]', 'ConsoleProgram')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 WHERE `Action` = 'SetInstallLocation'"
    -q "UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'SetInstallLocation'"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not add the PATH entry and InstallLocation to ${OUTPUT}")
endif()

# The x86 package holds its task files twice, one set for each Windows (see its WiX source): the
# component conditions, which wixl does not write, choose one at install time.
if(ARCH STREQUAL x86)
  execute_process(
    COMMAND
      ${KESTOVA_MSIBUILD} ${made}
      -q "UPDATE `Component` SET `Condition` = 'VersionNT64' WHERE `Component` = 'TasksOn64BitWindows'"
      -q "UPDATE `Component` SET `Condition` = 'NOT VersionNT64' WHERE `Component` = 'TasksOn32BitWindows'"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild could not set the task components' conditions in ${OUTPUT}")
  endif()
endif()
file(RENAME ${made} ${OUTPUT})
message(STATUS "Made ${OUTPUT} (version ${VERSION})")
