# Install-time script: writes the launcher entry with Exec naming <prefix>/bin/ZorvaController.
# Input: KOV_DESKTOP_TEMPLATE (set by the install code before this script), CMAKE_INSTALL_PREFIX.
set(_exe "${CMAKE_INSTALL_PREFIX}/bin/ZorvaController")
# Inside a quoted Exec argument the characters " ` $ and \ are escaped with a backslash; then the
# desktop file's string rules double every backslash.
string(REPLACE "\\" "\\\\" _exe "${_exe}")
string(REGEX REPLACE "([\"`$])" "\\\\\\1" _exe "${_exe}")
string(REPLACE "\\" "\\\\" _exe "${_exe}")
set(KOV_DESKTOP_EXEC "\"${_exe}\"")
set(_out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/com.corvane.Zorvacontroller.desktop")
message(STATUS "Installing: ${_out}")
configure_file("${KOV_DESKTOP_TEMPLATE}" "${_out}" @ONLY)
