# Helpers shared by every directory of the build.
include_guard(GLOBAL)

# kiv_sources(<out-var> <dir>): the library sources of one directory, without
# tests, benchmarks, fuzzers and programs' main files.
function(kiv_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cc)
  list(FILTER all EXCLUDE REGEX "(_test|_pgtest|_testprog|_benchmark|_fuzz|_main)\\.cc$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# kiv_test_sources(<out-var> <dir>): the *_test.cc files of one directory.
function(kiv_test_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cc)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Every program carries its own copy of the time-zone library and exports it,
# so that libkivcommon resolves its calls against the program that loads it.
function(kiv_carry_timezone target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:kivtz>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE -rdynamic)
endfunction()

# A program linking libkivcommon also carries the program-side start-up code.
function(kiv_link_common target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:kivprogram>)
  target_link_libraries(${target} PRIVATE kivcommon)
endfunction()

# Target `programs`: every program and library that installs (no tests).
add_custom_target(programs)

# kiv_add_program(<name> SOURCES ... [LIBS ...]): a component or tool in bin/.
function(kiv_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  kiv_carry_timezone(${name})
  kiv_link_common(${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  add_dependencies(programs ${name})
endfunction()

# Test code is compiled for a quick build rather than for speed (at -O0 about
# a fifth faster than at -O1): the code under test keeps the build's own
# optimisation.
function(kiv_test_optimization target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kiv_add_test(<name> SOURCES ... [LIBS ...] [WRAPPER cmd...] [NO_COMMON]): one GoogleTest
# binary registered with CTest. Tests run from the source directory of the caller.
function(kiv_add_test name)
  if(NOT KIV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_COMMON" "" "SOURCES;LIBS;WRAPPER" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  kiv_carry_timezone(${name})
  if(NOT T_NO_COMMON)
    kiv_link_common(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  kiv_test_optimization(${name})
  # One precompiled header for every test binary on libkivcommon: the first
  # makes it, the others reuse it (so they define the same export symbol).
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL kiv_test_EXPORTS)
  if(KIV_PCH AND NOT T_NO_COMMON)
    get_property(pch_owner GLOBAL PROPERTY KIV_TEST_PCH_OWNER)
    if(pch_owner)
      target_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
      target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector>
        ${CMAKE_SOURCE_DIR}/common/definitions/type_traits_parser.h)
      set_property(GLOBAL PROPERTY KIV_TEST_PCH_OWNER ${name})
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE
    KIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KIV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KIV_PYTHON="${KIV_PYTHON}")
  get_property(progs GLOBAL PROPERTY KIV_TEST_PROGRAMS)
  foreach(p IN LISTS progs)
    if(TARGET ${p})
      add_dependencies(${name} ${p})
    endif()
  endforeach()
  # WRAPPER: a command that runs the test binary (e.g. with a server).
  add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # The tests set the settings they need; the caller's own stay out.
  set(clear)
  foreach(v IN LISTS KIV_SETTINGS_VARIABLES)
    list(APPEND clear "${v}=unset:")
  endforeach()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${clear}")
endfunction()

# Environment variables that change what the programs do.
set(KIV_SETTINGS_VARIABLES
  KIV_DEBUG_FAIL_RECORDS_NUMBER KIV_DEBUG_MODE KIV_DEFAULT_DATETIME_PATTERN
  KIV_DEFAULT_DATE_PATTERN KIV_DEFAULT_DECIMAL_PRECISION KIV_DEFAULT_DECIMAL_SCALE
  KIV_DEFAULT_DECIMAL_SEPARATOR KIV_DEFAULT_ENCODING KIV_DEFAULT_FIELD_SEPARATOR
  KIV_DEFAULT_LOCALE KIV_DEFAULT_RECORD_SEPARATOR KIV_DEFAULT_THOUSANDS_SEPARATOR
  KIV_DEFAULT_TIMESTAMP_PATTERN KIV_DEFAULT_TIME_NANO_PATTERN KIV_DEFAULT_TIME_PATTERN
  KIV_GENERATE_NULL_PROBABILITY KIV_LOG_INTERVAL KIV_PARTITIONS KIV_TEMPORARY_FILES_PATH
  KIV_RUN_ID_FILE KIV_RUN_ID_FILE_LOCK_WAIT KIV_ANON_SALT_PATH KIV_LOOKUP_PREFIX KIV_QRD_QRD)

# kiv_add_test_programs(<dir> [NO_COMMON]): every *_testprog.cc of a directory
# becomes a helper program tests/<stem> that tests run as a real process.
function(kiv_add_test_programs dir)
  if(NOT KIV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_COMMON" "" "" ${ARGN})
  file(GLOB progs CONFIGURE_DEPENDS ${dir}/*_testprog.cc)
  foreach(src IN LISTS progs)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_testprog$" "" stem ${stem})
    add_executable(${stem} ${src})
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    kiv_carry_timezone(${stem})
    if(NOT T_NO_COMMON)
      kiv_link_common(${stem})
    endif()
    set_property(GLOBAL APPEND PROPERTY KIV_TEST_PROGRAMS ${stem})
  endforeach()
endfunction()
