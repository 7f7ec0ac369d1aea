# One precompiled header of the standard library and Qt Core's common classes, made once and reused
# by the product libraries and the tests of a clang build. Clang maps the header and reads only the
# declarations a unit uses: one to two CPU seconds less per unit. GCC reads all of it into every
# unit, which cost more than it saved, so GCC builds have none.
#
# The header is made without any target's definitions (no QT_*_LIB, no KOV_TESTING): a unit may
# define more than the header was made with, never less. It holds nothing whose content depends on
# such a definition (QtTest's header, for one, adds its GUI helpers only under QT_GUI_LIB). It is
# made with the definitions Qt gives every unit of the build type, though: the header fixes
# Q_ASSERT, which QT_NO_DEBUG switches off in every configuration but Debug.
option(KOV_PCH "Reuse one precompiled header in the product libraries and the tests (clang only)" ON)

# A fuzz build instruments some product libraries with flags of their own, which a shared header
# cannot match: it has none.
set(KOV_PCH_TARGET "")
set(KOV_TEST_PCH_TARGET "")
if(KOV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KOV_FUZZ)
  set(_pch_source ${CMAKE_BINARY_DIR}/kov_pch.cpp)
  file(CONFIGURE OUTPUT ${_pch_source} CONTENT "// The unit that makes the shared precompiled header.\n")
  add_library(kov_pch STATIC ${_pch_source})
  set_target_properties(kov_pch PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_include_directories(kov_pch PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
  get_target_property(_pch_definitions Qt6::Core INTERFACE_COMPILE_DEFINITIONS)
  if(_pch_definitions)
    list(FILTER _pch_definitions EXCLUDE REGEX "^QT_[A-Z0-9_]+_LIB$")
    target_compile_definitions(kov_pch PRIVATE ${_pch_definitions})
  endif()
  target_precompile_headers(kov_pch PRIVATE
    <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
    <string> <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QList> <QMap> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>)
  set(KOV_PCH_TARGET kov_pch)

  # The tests' header adds QtTest to it, with its GUI and widget helpers: every test executable
  # links Qt's Widgets (kov_add_test), so that every test unit has the definitions it is made with.
  # QtTest costs a test unit one to two CPU seconds to read, in some 150 units.
  if(KOV_BUILD_TESTS)
    add_library(kov_test_pch STATIC ${_pch_source})
    set_target_properties(kov_test_pch PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    target_include_directories(kov_test_pch PRIVATE
      $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>
      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    if(_pch_definitions)
      target_compile_definitions(kov_test_pch PRIVATE ${_pch_definitions})
    endif()
    target_compile_definitions(kov_test_pch PRIVATE QT_GUI_LIB QT_WIDGETS_LIB QT_TESTLIB_LIB)
    target_precompile_headers(kov_test_pch PRIVATE
      <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
      <string> <utility> <vector>
      <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
      <QList> <QMap> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
      <QSignalSpy> <QTest>)
    set(KOV_TEST_PCH_TARGET kov_test_pch)
  endif()
endif()

# kov_use_pch(<target>): the target's units start from the shared header, where there is one.
function(kov_use_pch target)
  if(KOV_PCH_TARGET)
    target_precompile_headers(${target} REUSE_FROM ${KOV_PCH_TARGET})
  endif()
endfunction()

# kov_use_test_pch(<target>): the same for a test executable that links Qt's Test and Widgets.
function(kov_use_test_pch target)
  if(KOV_TEST_PCH_TARGET)
    target_precompile_headers(${target} REUSE_FROM ${KOV_TEST_PCH_TARGET})
  endif()
endfunction()
