# `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes
# updater_VERSION_ARCH.deb (scripts/package.sh does all of it).
set(CPACK_PACKAGE_NAME updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Updater developers")
set(CPACK_PACKAGE_CONTACT "The Updater developers <updater@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray utility that keeps installed programs up to date")
set(CPACK_PACKAGE_DESCRIPTION "Updater keeps the programs installed on a machine up to date from a shared
update folder, usually a network share. An administrator publishes an update
list in that folder; every client checks it on a timer, announces newer
versions and, on request, closes the running program and copies the new files
over the installed ones.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries it links give the dependencies; Qt's platform plugins are loaded at
# run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR under the real prefix, so that the menu entry names the real paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
include(CPack)
