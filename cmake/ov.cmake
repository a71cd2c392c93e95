# Helpers shared by every layer's CMakeLists.txt.

# Precompiled headers: the toolkit's and GoogleTest's headers, which every
# widget source and test parses again otherwise (most of its compile time).
# Only headers from outside the project, so that editing our own headers
# never rebuilds them. -DOV_PCH=OFF builds without them, which shows a source
# that misses an include the precompiled header hid.
option(OV_PCH "Precompile the toolkit's and GoogleTest's headers" ON)
set(OV_PCH_STD <algorithm> <cstdio> <cstring> <functional> <map> <memory> <optional> <set> <string>
  <string_view> <unordered_map> <utility> <vector>)
set(OV_PCH_QT
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QEvent> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QList> <QtCore/QMimeData> <QtCore/QObject> <QtCore/QPointer>
  <QtCore/QRegularExpression> <QtCore/QSignalBlocker> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
  <QtGui/QAction> <QtGui/QClipboard> <QtGui/QCloseEvent> <QtGui/QColor> <QtGui/QFont>
  <QtGui/QFontMetrics> <QtGui/QGuiApplication> <QtGui/QKeyEvent> <QtGui/QKeySequence>
  <QtGui/QPainter> <QtGui/QPixmap> <QtGui/QScreen> <QtGui/QShortcut>
  <QtWidgets/QAbstractButton> <QtWidgets/QApplication> <QtWidgets/QBoxLayout> <QtWidgets/QCheckBox>
  <QtWidgets/QComboBox> <QtWidgets/QDialog> <QtWidgets/QFrame> <QtWidgets/QGroupBox>
  <QtWidgets/QHeaderView> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QMainWindow>
  <QtWidgets/QMenu> <QtWidgets/QMenuBar> <QtWidgets/QPlainTextEdit> <QtWidgets/QProgressBar>
  <QtWidgets/QPushButton> <QtWidgets/QRadioButton> <QtWidgets/QStatusBar>
  <QtWidgets/QStyle> <QtWidgets/QTextEdit> <QtWidgets/QToolBar> <QtWidgets/QTreeWidget>
  <QtWidgets/QWidget>)
set(OV_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(OV_PCH_QTEST <QtTest/QSignalSpy> <QtTest/QTest>)

# Batched compiles: the sources of a library or program are compiled a few at a
# time as one source. At -O0 under the sanitizers each source emits again every
# inline function of the toolkit, the standard library and GoogleTest it uses,
# which is most of a source's time. Names private to a source (anonymous
# namespace, static) must therefore differ from those of the other sources of
# its folder. A source that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION.
option(OV_UNITY "Compile the sources of each library and program in batches" ON)
set(OV_UNITY_BATCH 8 CACHE STRING "Sources per batch")
if(OV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${OV_UNITY_BATCH})
endif()

# ov_precompile_qt_libraries(<folder>...)
# Every static library made under the folders (and their subfolders) that
# links the widget toolkit reuses one precompiled header, made once by
# ov_pch_qt. GCC uses it only where the macros it was made with are defined
# alike, so ov_pch_qt links what every widget layer links (-Winvalid-pch
# says when a library no longer matches).
function(ov_precompile_qt_libraries)
  if(NOT OV_PCH)
    return()
  endif()
  set(qt_libs)
  set(dirs ${ARGN})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(type STREQUAL "STATIC_LIBRARY" AND "Qt6::Widgets" IN_LIST libs)
        list(APPEND qt_libs ${t})
      endif()
    endforeach()
  endwhile()
  if(NOT qt_libs)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
  file(WRITE ${CMAKE_BINARY_DIR}/ov_pch_qt.cpp "// Makes the precompiled toolkit headers.\n")
  add_library(ov_pch_qt OBJECT ${CMAKE_BINARY_DIR}/ov_pch_qt.cpp)
  target_link_libraries(ov_pch_qt PRIVATE Qt6::Widgets Qt6::PrintSupport)
  target_precompile_headers(ov_pch_qt PRIVATE ${OV_PCH_STD} ${OV_PCH_QT})
  foreach(t IN LISTS qt_libs)
    target_precompile_headers(${t} REUSE_FROM ov_pch_qt)
  endforeach()
endfunction()

# ov_add_layer(<name> [DEPS <targets>...])
# Builds every .cpp of the calling folder into the static library ov_<name>.
# Sources are globbed so that new files join without editing this file.
function(ov_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(ov_${name} STATIC ${srcs} ${hdrs})
  target_include_directories(ov_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(ov_${name} PUBLIC ${ARG_DEPS})
endfunction()

# ov_add_test_suite(<name> [DEPS <targets>...] [MAIN <file or object library>] [ISOLATE <regex>...])
# One test program per test folder, built from every *_test.cpp in it.
# Each GoogleTest suite runs as one ctest entry "test_<name>:<Suite>", all its
# cases in one process, with the environment the program expects; the cases of
# a suite whose name matches an ISOLATE expression (and of every *DeathTest
# suite) run one process each, for suites whose cases cannot share a process.
function(ov_add_test_suite name)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS;ISOLATE" ${ARGN})
  find_package(GTest REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_testutil.cpp)
  set(exe test_${name})
  if(ARG_MAIN AND TARGET ${ARG_MAIN})
    # A main() shared by several programs, compiled once (an object library).
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${ARG_MAIN} ${ARG_DEPS} GTest::gtest GTest::gmock)
  elseif(ARG_MAIN)
    add_executable(${exe} ${srcs} ${ARG_MAIN})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  target_link_libraries(${exe} PRIVATE ov_test_sanitizer)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${exe} PRIVATE
    OV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    OV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Each program makes its own precompiled header: the source-folder macros
  # differ between programs, and GCC needs them alike.
  if(OV_PCH)
    set(pch ${OV_PCH_STD} ${OV_PCH_GTEST})
    if("Qt6::Widgets" IN_LIST ARG_DEPS)
      list(APPEND pch ${OV_PCH_QT})
    endif()
    if("Qt6::Test" IN_LIST ARG_DEPS)
      list(APPEND pch ${OV_PCH_QTEST})
    endif()
    target_precompile_headers(${exe} PRIVATE ${pch})
  endif()
  # Death tests fork the process they run in: they keep a process each.
  ov_discover_gtest_suites(${exe} ISOLATE "DeathTest$" ${ARG_ISOLATE})
endfunction()

# ov_discover_gtest_suites(<target> [ISOLATE <regex>...])
# The ctest entries of a GoogleTest program are made when ctest starts, from
# what the built program lists (cmake/ov_gtest_suites.cmake), so that new
# suites and cases join without running CMake again.
set(OV_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ov_gtest_suites.cmake)
function(ov_discover_gtest_suites target)
  cmake_parse_arguments(ARG "" "" "ISOLATE" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(tests_file ${base}_suites.cmake)
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "\
if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${tests_file}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${OV_GTEST_SUITES_SCRIPT}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(OV_PROGRAM [==[${target}]==])
    set(OV_EXE [==[$<TARGET_FILE:${target}>]==])
    set(OV_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(OV_TESTS_FILE [==[${tests_file}]==])
    set(OV_CASES [==[${base}_cases.txt]==])
    set(OV_ISOLATE [==[${ARG_ISOLATE}]==])
    set(OV_ENV [==[TZ=Europe/Berlin]==])
    include([==[${OV_GTEST_SUITES_SCRIPT}]==])
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
