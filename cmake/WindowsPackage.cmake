# The Windows package: `cpack -G ZIP` in the windows build folder gives
# Kestova-Utilities-<version>-windows-x64.zip with the program, the virtual robot library under a
# name that no one takes for the loader maker's library, and a README that says where the real one
# goes. The program itself installs from src/app/win32.
install(FILES $<TARGET_FILE:kestova_virtual_robotlib> DESTINATION . RENAME KestovaVirtualLoader.dll)
install(FILES ${PROJECT_SOURCE_DIR}/resources/windows-package-README.txt DESTINATION .
        RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "Kestova Utilities")
set(CPACK_PACKAGE_VENDOR "Kestova Utilities developers")
set(CPACK_PACKAGE_FILE_NAME "Kestova-Utilities-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
