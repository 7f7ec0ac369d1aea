# udev rule for the device's hidraw nodes, made from the same VID/PID the code matches.
math(EXPR _vid "${KOV_USB_VID}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR _pid "${KOV_USB_PID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" _vid "${_vid}")
string(REGEX REPLACE "^0x" "" _pid "${_pid}")
string(TOLOWER "${_vid}" _vid)
string(TOLOWER "${_pid}" _pid)
# sysfs prints four hex digits.
string(LENGTH "${_vid}" _n)
while(_n LESS 4)
  set(_vid "0${_vid}")
  string(LENGTH "${_vid}" _n)
endwhile()
string(LENGTH "${_pid}" _n)
while(_n LESS 4)
  set(_pid "0${_pid}")
  string(LENGTH "${_pid}" _n)
endwhile()
set(KOV_UDEV_VID ${_vid})
set(KOV_UDEV_PID ${_pid})
configure_file(${CMAKE_SOURCE_DIR}/packaging/udev/70-zorva-controller.rules.in
               ${CMAKE_BINARY_DIR}/packaging/70-zorva-controller.rules @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-zorva-controller.rules DESTINATION share/udev)

# Launcher entry: starts the application and makes it the handler of the sign-in return scheme
# "corvane-zorva". Written at install time, so that Exec names the executable under the prefix
# actually used (cmake --install --prefix ...). Component "desktop_entry".
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/com.corvane.Zorvacontroller.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT desktop_entry)
install(CODE "set(KOV_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/desktop/com.corvane.Zorvacontroller.desktop.in\")"
        COMPONENT desktop_entry)
install(SCRIPT ${CMAKE_SOURCE_DIR}/packaging/desktop/write_desktop_entry.cmake COMPONENT desktop_entry)
