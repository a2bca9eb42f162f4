# The Debian package: `cpack -G DEB` in a build folder gives kestova-utilities_<version>_<arch>.deb
# with the program, the virtual robot library and what resources/ installs. Its dependencies come
# from the binaries themselves (dpkg-shlibdeps). `cpack -G RPM` gives the RPM with the same files,
# kestova-utilities-<version>-1.<arch>.rpm, its dependencies likewise found by rpm itself.

# The release that PROJECT_VERSION names, in seconds since 1970 (UTC): the date of the changelog
# entry, the metainfo's release and the manual page. Moves with the version.
set(KESTOVA_RELEASE_EPOCH 1797292800)
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KESTOVA_RELEASE_EPOCH})
string(TIMESTAMP KESTOVA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTOVA_RELEASE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
endif()

set(KESTOVA_HOMEPAGE "https://kestova.invalid/utilities" CACHE STRING
    "Home page named in the package and the AppStream metainfo")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestova-utilities)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestova")
set(CPACK_PACKAGE_CONTACT "Kestova Utilities developers <dev@kestova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for USB disc-publishing autoloaders")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestova Utilities services one 4200-series or SE-3 disc-publishing autoloader
attached over USB: it identifies the loader and offers drive configuration,
printhead alignment and cleaning, disc-height and picker-position calibration
and firmware update. A virtual loader of both models ships with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageKind.cmake)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTOVA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Our own maintainer scripts, which also keep CPack from adding ldconfig calls for the private
# virtual robot library (it is outside the library path).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
# Installed folders are readable by all, whatever the builder's umask: the package takes them as
# they are. Set before any install rule, which each take the value at hand.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The RPM: the same files; its scriptlets do for the udev rule what the Debian ones do, and for the
# jobs' units what rpm's systemd macros write (the system's presets decide on the first install;
# disabled and stopped on an erase; systemd reloaded, and running timers restarted on an upgrade).
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
# The udev rule and the units work only where udev and systemd look: not relocatable.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_SUMMARY "Service tool for USB disc-publishing autoloaders")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "${KESTOVA_HOMEPAGE}")
set(CPACK_RPM_COMPRESSION_TYPE xz)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm/post)
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm/preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm/postun)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/packaging/rpm-changelog)
# The packager as the Debian package names its maintainer. No build-ID links under /usr/lib, and
# none of rpm's own passes over the files (CPack has stripped them, and rpm would strip their
# comment sections too): the RPM's files are the Debian package's, byte for byte.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _build_id_links none
%define __os_install_post %{nil}")
# Folders that belong to the system (udev, systemd, the print system, the desktop's), not to the
# package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/applications /usr/lib/udev /usr/lib/udev/rules.d /usr/lib/systemd /usr/lib/systemd/system
    /usr/lib/sysusers.d
    /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/zsh /usr/share/zsh/site-functions
    /usr/share/fish /usr/share/fish/vendor_completions.d
    /usr/share/cups /usr/share/cups/usb
    /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/16x16 /usr/share/icons/hicolor/16x16/apps
    /usr/share/icons/hicolor/48x48 /usr/share/icons/hicolor/48x48/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
    /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps)
set(CPACK_RPM_USER_FILELIST "%doc /usr/share/doc/kestova-utilities/changelog.gz"
                            "%license /usr/share/doc/kestova-utilities/copyright")

# The changelog and copyright that every Debian package carries.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# The RPM's %changelog: the same release, in the form rpm reads.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KESTOVA_RELEASE_EPOCH})
string(TIMESTAMP KESTOVA_RELEASE_RPM_DATE "%a %b %d %Y" UTC)
if(saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/rpm-changelog
     "* ${KESTOVA_RELEASE_RPM_DATE} ${CPACK_PACKAGE_CONTACT} - ${PROJECT_VERSION}-1\n"
     "- Release ${PROJECT_VERSION}.\n")
find_program(KESTOVA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${KESTOVA_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  VERBATIM)
add_custom_target(kestova_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
