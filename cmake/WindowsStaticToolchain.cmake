# The whole program for 64-bit Windows, cross-built with Debian's mingw-w64 against the static
# Qt and OpenSSL that scripts/windows-toolkit.sh builds:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsStaticToolchain.cmake -DUPDATER_WINDOWS_TOOLKIT=DIR ...
# DIR holds openssl/ and qt/ (the environment variable of the same name also works).
include(${CMAKE_CURRENT_LIST_DIR}/MingwW64Toolchain.cmake)

if(NOT UPDATER_WINDOWS_TOOLKIT AND DEFINED ENV{UPDATER_WINDOWS_TOOLKIT})
  set(UPDATER_WINDOWS_TOOLKIT "$ENV{UPDATER_WINDOWS_TOOLKIT}")
endif()
# try_compile projects read this file again; they must find the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UPDATER_WINDOWS_TOOLKIT)

if(UPDATER_WINDOWS_TOOLKIT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${UPDATER_WINDOWS_TOOLKIT}/qt" "${UPDATER_WINDOWS_TOOLKIT}/openssl")
  list(APPEND CMAKE_PREFIX_PATH "${UPDATER_WINDOWS_TOOLKIT}/qt" "${UPDATER_WINDOWS_TOOLKIT}/openssl")
  set(OPENSSL_ROOT_DIR "${UPDATER_WINDOWS_TOOLKIT}/openssl")
  set(OPENSSL_USE_STATIC_LIBS ON)
endif()
# Qt's host tools (moc, rcc, uic) come from the build machine's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# One executable that needs no DLL beside it: the C++ runtime and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and other built programs run under Wine.
find_program(UPDATER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(UPDATER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${UPDATER_WINE}")
endif()
