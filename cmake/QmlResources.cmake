# The QML resource tree, compiled into the static library kov_qml_resources:
#   qml/**          -> qrc:/qml/...       (windows, pages, popups, the control library)
#   images/**       -> qrc:/images/...
#   font/*.ttf|otf  -> qrc:/font/...      (text fonts, when the program ships any)
#   the icon font, built from font/iconfont/*.svg, -> qrc:/qml/cor_control/basic/iconfont.ttf
# The folders are globbed: adding a file needs no edit here (CMake re-globs at build time).
# Link kov_qml_resources into an executable to get the whole tree; no Q_INIT_RESOURCE is needed.

# The icon font needs Debian's python3-fontforge, which lives in the system interpreter.
set(_kov_ff_python "")
foreach(_candidate /usr/bin/python3 python3)
  find_program(_kov_python_${_candidate} NAMES ${_candidate} NO_CACHE)
  set(_py ${_kov_python_${_candidate}})
  if(_py)
    execute_process(COMMAND ${_py} -c "import fontforge" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(_kov_ff_python ${_py})
      break()
    endif()
  endif()
endforeach()
if(NOT _kov_ff_python)
  message(FATAL_ERROR "The icon font needs python3-fontforge (scripts/setup installs it)")
endif()

file(GLOB KOV_ICON_GLYPHS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/font/iconfont/*.svg)
set(KOV_ICON_FONT ${CMAKE_BINARY_DIR}/generated/iconfont/iconfont.ttf)
add_custom_command(OUTPUT ${KOV_ICON_FONT}
  COMMAND ${_kov_ff_python} ${CMAKE_SOURCE_DIR}/tools/iconfont/build_iconfont.py
          ${CMAKE_SOURCE_DIR}/qml/cor_control/basic/CorIcon.qml ${CMAKE_SOURCE_DIR}/font/iconfont ${KOV_ICON_FONT}
  DEPENDS ${KOV_ICON_GLYPHS} ${CMAKE_SOURCE_DIR}/qml/cor_control/basic/CorIcon.qml
          ${CMAKE_SOURCE_DIR}/tools/iconfont/build_iconfont.py
  COMMENT "Building the icon font"
  VERBATIM)
set_source_files_properties(${KOV_ICON_FONT} PROPERTIES GENERATED TRUE
  QT_RESOURCE_ALIAS qml/cor_control/basic/iconfont.ttf)

file(GLOB_RECURSE KOV_QML_RESOURCE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/qml/* ${CMAKE_SOURCE_DIR}/images/*
  ${CMAKE_SOURCE_DIR}/font/*.ttf ${CMAKE_SOURCE_DIR}/font/*.otf)
list(FILTER KOV_QML_RESOURCE_FILES EXCLUDE REGEX "(^|/)(README[^/]*|\\.[^/]*)$")

# Qt links the compiled resources into every executable that links the library; the library's
# own source is empty.
set(_kov_qml_resources_source ${CMAKE_BINARY_DIR}/generated/kov_qml_resources.cpp)
file(CONFIGURE OUTPUT ${_kov_qml_resources_source} CONTENT "// The QML resource tree is linked as objects (cmake/QmlResources.cmake).\n")
add_library(kov_qml_resources STATIC ${_kov_qml_resources_source})
qt_add_resources(kov_qml_resources kov_qml
  PREFIX "/"
  BASE ${CMAKE_SOURCE_DIR}
  FILES ${KOV_QML_RESOURCE_FILES} ${KOV_ICON_FONT})
