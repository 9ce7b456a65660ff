# Shared target settings: one place for warnings, so every module builds the same way.

function(dawn_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wnon-virtual-dtor -Wcast-align)
  if(DAWN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(WIN32)
    # The wide-character forms of the Windows calls, without the rarely used headers.
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                 _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# The asan preset keeps every run-time loaded library loaded to the end of the
# program, so that LeakSanitizer does not take their memory for leaks.
option(DAWN_KEEP_LIBRARIES_LOADED "Programs never unload libraries (for LeakSanitizer)" OFF)
function(dawn_keep_libraries_loaded target)
  if(DAWN_KEEP_LIBRARIES_LOADED)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/keep_libraries_loaded.cpp)
  endif()
endfunction()

# A console program whose entry is wmain on Windows (main elsewhere).
function(dawn_console_entry target)
  if(WIN32)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# dawn_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [SLOW gtest-filter])
# A GoogleTest executable registered with CTest, one CTest entry per test case;
# its entry (tests/support/test_main) puts every flag back after each test.
# The cases SLOW names take the label "slow" as well and start first, so that
# they run beside the rest rather than after it.
function(dawn_add_test)
  cmake_parse_arguments(ARG "" "NAME;SLOW" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  dawn_target_defaults(${ARG_NAME})
  dawn_keep_libraries_loaded(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock dawn_test_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # Suites that start threads also run under ThreadSanitizer (scripts/test
  # builds this target in the tsan preset and runs the label "threads").
  if("threads" IN_LIST ARG_LABELS)
    if(NOT TARGET dawn_threaded_tests)
      add_custom_target(dawn_threaded_tests)
    endif()
    add_dependencies(dawn_threaded_tests ${ARG_NAME})
  endif()
  if(WIN32)
    # The tests are listed and run under wine; without it they are only built.
    if(NOT TARGET dawn_wine_prefix)
      return()
    endif()
    add_dependencies(${ARG_NAME} dawn_wine_prefix)
  endif()
  # The discovered tests take one label: several are joined ("unit-threads"),
  # which ctest -L, a regular expression, still finds by each part.
  list(JOIN ARG_LABELS "-" label)
  set(properties)
  # Whole-program runs driven by an input script play against the wall clock:
  # at most two at once (the test presets' resource file has two "scripted"
  # slots; the address-sanitizer and Windows presets', whose runs are several
  # times slower, one), each with cores of its own, so a loaded machine cannot
  # starve the game or the menus of the polls a pad step needs.
  if("scripted" IN_LIST ARG_LABELS)
    list(APPEND properties RESOURCE_GROUPS "scripted:1" PROCESSORS 4)
  endif()
  if(NOT ARG_SLOW)
    gtest_discover_tests(${ARG_NAME} PROPERTIES LABELS "${label}" ${properties}
                         DISCOVERY_TIMEOUT 60)
    return()
  endif()
  gtest_discover_tests(${ARG_NAME} TEST_FILTER "-${ARG_SLOW}"
                       PROPERTIES LABELS "${label}" ${properties} DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${ARG_NAME} TEST_FILTER "${ARG_SLOW}"
                       PROPERTIES LABELS "${label}-slow" COST 1000 ${properties}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# dawn_add_benchmark(NAME name SOURCES ... [LIBS ...])
function(dawn_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  dawn_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# dawn_add_fuzzer(NAME fuzz_name SOURCES ... [LIBS ...])
# A libFuzzer target (preset "fuzz", clang). scripts/test runs each one for a
# short bounded time, starting from corpus/<name> beside the sources when present.
function(dawn_add_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  dawn_target_defaults(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
endfunction()
