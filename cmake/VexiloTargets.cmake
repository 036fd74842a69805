# Helpers that keep the per-layer targets uniform.

# vexilo_layer(NAME SOURCES ... DEPENDS ...)
# A static library for one layer (an interface library while the layer has no
# sources yet). Its include root is the project root, so code includes
# "fs/file_system.h", "engine/types/data_type.h" and so on.
function(vexilo_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
endfunction()

# vexilo_test(NAME SOURCES ... DEPENDS ...)
# One GoogleTest executable; every test case becomes its own CTest test.
# Tests run in a fresh temporary directory of their own (see tests/support).
function(vexilo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} vexilo_test_support GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vexilo_long_tests(TEST ...)
# Tests of this folder known to run for minutes: CTest starts them before the
# others, so that on a fresh build folder (no timings recorded yet) they do
# not start last and run alone while the other cores wait. Call after the
# tests' discovery; a name CTest does not know is ignored.
function(vexilo_long_tests)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/long_tests.cmake")
  set(lines "")
  foreach(test ${ARGN})
    string(APPEND lines "set_tests_properties(\"${test}\" PROPERTIES COST 100000)\n")
  endforeach()
  file(WRITE "${script}" "${lines}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
