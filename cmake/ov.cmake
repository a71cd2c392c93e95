# Helpers shared by every layer's CMakeLists.txt.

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

# ov_add_test_suite(<name> [DEPS <targets>...] [MAIN <file>])
# One test program per test folder, built from every *_test.cpp in it.
# Each test runs as its own ctest case with the environment the program expects.
function(ov_add_test_suite name)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS" ${ARGN})
  include(GoogleTest)
  find_package(GTest REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_testutil.cpp)
  set(exe test_${name})
  if(ARG_MAIN)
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
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=Europe/Berlin" TIMEOUT 300)
endfunction()
