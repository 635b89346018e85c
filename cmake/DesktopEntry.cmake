# Run at install time (install(SCRIPT)): writes the menu entry for the prefix the program is
# installed under, which `cmake --install --prefix` may change after configuring, and installs
# it through file(INSTALL), so that DESTDIR and the install manifest hold it.
#
# Expects: UPDATER_DESKTOP_TEMPLATE, UPDATER_DESKTOP_WORK (a scratch file in the build tree),
# UPDATER_BINDIR, UPDATER_DATADIR (relative to the prefix), UPDATER_COMMAND.

# One argument of the Exec key: quoted, the characters still special inside quotes escaped,
# '%' doubled so it is no field code; then the escapes of every string value.
function(desktop_exec_argument text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "`" "\\`" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  string(REPLACE "%" "%%" text "${text}")
  desktop_string("\"${text}\"" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(desktop_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
string(REGEX REPLACE "/$" "" prefix "${prefix}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  # On the PATH and in the icon theme: both by name.
  set(UPDATER_EXEC "${UPDATER_COMMAND}")
  set(UPDATER_ICON "updater")
else()
  # A folder of its own (~/Updater, /opt/Updater): the menu finds neither by name.
  desktop_exec_argument("${prefix}/${UPDATER_BINDIR}/${UPDATER_COMMAND}" UPDATER_EXEC)
  desktop_string("${prefix}/${UPDATER_DATADIR}/icons/hicolor/scalable/apps/updater.svg" UPDATER_ICON)
endif()
configure_file("${UPDATER_DESKTOP_TEMPLATE}" "${UPDATER_DESKTOP_WORK}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${UPDATER_DATADIR}/applications" TYPE FILE
     RENAME updater.desktop FILES "${UPDATER_DESKTOP_WORK}")
