# The QML resource tree, compiled into the static library kov_qml_resources:
#   qml/**          -> qrc:/qml/...       (windows, pages, popups, the control library)
#   images/**       -> qrc:/images/...
#   font/*.ttf|otf  -> qrc:/font/...      (text fonts, when the program ships any)
#   the icon font, built from font/iconfont/*.svg, -> qrc:/qml/cor_control/basic/iconfont.ttf
# The folders are globbed: adding a file needs no edit here (CMake re-globs at build time).
# Link kov_qml_resources into an executable to get the whole tree; no Q_INIT_RESOURCE is needed.
# Every .qml and .js file of the tree is also compiled ahead of time by qmlcachegen (byte code, no
# generated C++ for bindings); the engine takes the compiled unit for its qrc: path instead of
# parsing and compiling the source at run time. The sources stay in the tree.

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

# The ahead-of-time compiled QML: one unit per file plus the loader that hands them to the engine by
# resource path. An object library, so the loader's static registration reaches every executable
# that links kov_qml_resources (a static library's unreferenced objects would be dropped).
set(_kov_qmlcache_dir ${CMAKE_BINARY_DIR}/generated/qmlcache)
set(_kov_qmlcache_sources "")
set(_kov_qmlcache_paths "")
foreach(_file IN LISTS KOV_QML_RESOURCE_FILES)
  if(NOT _file MATCHES "\\.(qml|js)$")
    continue()
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9_/]" "_" _unit ${_file})
  set(_out ${_kov_qmlcache_dir}/${_unit}.cpp)
  get_filename_component(_out_dir ${_out} DIRECTORY)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out_dir}
    COMMAND Qt6::qmlcachegen --bare --only-bytecode --resource-path /${_file} -o ${_out} ${CMAKE_SOURCE_DIR}/${_file}
    DEPENDS Qt6::qmlcachegen ${CMAKE_SOURCE_DIR}/${_file}
    COMMENT "Compiling ${_file} ahead of time"
    VERBATIM)
  list(APPEND _kov_qmlcache_sources ${_out})
  list(APPEND _kov_qmlcache_paths /${_file})
endforeach()
set(_kov_qmlcache_list ${_kov_qmlcache_dir}/resource_paths.rsp)
list(JOIN _kov_qmlcache_paths "\n" _kov_qmlcache_list_text)
file(CONFIGURE OUTPUT ${_kov_qmlcache_list} CONTENT "${_kov_qmlcache_list_text}\n")
# qmlcachegen writes a loader only into a file whose name ends in "qmlcache_loader.cpp".
set(_kov_qmlcache_loader ${_kov_qmlcache_dir}/kov_qml_qmlcache_loader.cpp)
add_custom_command(OUTPUT ${_kov_qmlcache_loader}
  COMMAND Qt6::qmlcachegen --resource-name qmlcache_kov_qml -o ${_kov_qmlcache_loader} @${_kov_qmlcache_list}
  DEPENDS Qt6::qmlcachegen ${_kov_qmlcache_list}
  COMMENT "Generating the loader of the compiled QML"
  VERBATIM)
add_library(kov_qml_cache OBJECT ${_kov_qmlcache_sources} ${_kov_qmlcache_loader})
# Generated data and a small loader: no sanitizers needed, which keeps their compile time low.
# Each generated unit is a block of data in its own namespace behind one Qt header, which takes
# most of a unit's two CPU seconds; compiled sixteen to a unit, the header is read six times, not
# ninety.
set_target_properties(kov_qml_cache PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF COMPILE_OPTIONS "-Wall;-Wextra"
  UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
target_link_libraries(kov_qml_cache PRIVATE Qt6::Qml)
target_link_libraries(kov_qml_resources INTERFACE $<TARGET_OBJECTS:kov_qml_cache> Qt6::Qml)
