# Helpers shared by every module's CMakeLists.

set(SKRV_RUN_WITH_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/run-with-display.sh)

# Adds every sub folder of the calling folder that has a CMakeLists.txt, so
# that a new family of sources plugs in without touching its parent.
function(skrv_add_subdirs)
  file(GLOB children CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    if(NOT dir STREQUAL "tests")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Unity builds: the sources of a library are compiled in batches, one
# translation unit each, so that the wxWidgets, standard and library headers
# (and the load of the precompiled header) are paid once per batch instead of
# once per source. The engine's and libdrvx's sources take about half the
# CPU time they took one by one, a cold build of the suite about a third
# less. A developer who edits and rebuilds single sources may turn it off
# (-DSKRV_UNITY=OFF): with it, an edit recompiles the source's whole batch.
# A source whose file-local names cannot share a unit with its neighbours
# is marked SKIP_UNITY_BUILD_INCLUSION where it is listed.
option(SKRV_UNITY "Compile the libraries' and multi-source test programs' sources in batches (unity build)" ON)
set(SKRV_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
function(skrv_unity)
  if(SKRV_UNITY)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${SKRV_UNITY_BATCH})
  endif()
endfunction()
# skrv_unity_program(<target> <sources>): a test or benchmark program of
# several sources is compiled in batches too. In a batch every source is an
# included file, for which gcc takes a test deriving from a fixture in an
# anonymous namespace for a header's class that other units could see.
function(skrv_unity_program target)
  list(LENGTH ARGN count)
  if(SKRV_UNITY AND count GREATER 1)
    skrv_unity(${target})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# skrv_engine_visibility(<target>): engine objects are compiled once and
# linked twice: into libskrivane.so, whose version script keeps only the
# skrv_* interface, and into a test engine (libskrivane_core.so or
# libskrivane_engine.so), which shows every class to the tests. So the objects keep default visibility
# (inline functions included, so that a function-local static is one object
# in the test engine and its tests), and calls inside a library never go
# through its symbol table.
function(skrv_engine_visibility target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default
                                             VISIBILITY_INLINES_HIDDEN OFF)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
endfunction()

# The rooms at the bottom of the engine. Their modules, windows aside, also
# make the lower test engine libskrivane_core.so, which holds no source of a
# higher room: a call from below into the dialogs, the settings, the canvas
# or the shell then shows when the core library is linked.
set(SKRV_CORE_ROOMS model elements marking import)

# skrv_engine_module(<name> [WINDOWS] SOURCES ... [LIBS ...])
# The sources of one engine folder as the object library skrivane_<name>,
# linked into libskrivane and into a test engine, which the tests link to
# reach the engine's classes directly. A module of a core room goes into the
# core test engine (skrivane_core), other modules and the WINDOWS modules of
# a core room (its ui/ folders) into the full test engine (skrivane_engine).
function(skrv_engine_module name)
  cmake_parse_arguments(M "WINDOWS" "" "SOURCES;LIBS" ${ARGN})
  add_library(skrivane_${name} OBJECT ${M_SOURCES})
  skrv_engine_visibility(skrivane_${name})
  skrv_unity(skrivane_${name})
  target_include_directories(skrivane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/libskrivane/include
                                                     ${PROJECT_SOURCE_DIR}/libskrivane)
  target_link_libraries(skrivane_${name} PUBLIC ruvo_codes ruvo ruvowx drvx Threads::Threads ${M_LIBS})
  target_link_libraries(skrivane PRIVATE skrivane_${name})
  set_property(GLOBAL APPEND PROPERTY SKRV_ENGINE_MODULES skrivane_${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/libskrivane ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" room "${folder}")
  if(room IN_LIST SKRV_CORE_ROOMS AND NOT M_WINDOWS)
    set_property(GLOBAL APPEND PROPERTY SKRV_CORE_MODULES skrivane_${name})
  endif()
endfunction()

# skrv_guard_test(<test>): the test, and every process it starts, runs with
# the network guard (platform/testing/netguard.c) preloaded, which ends a
# process that tries to reach anything but loopback. The smart interface's
# default endpoint becomes a closed loopback port, so that no local peer
# gets a test's reports. Every registered test needs this; the test
# skrv_netguard_covers_every_test checks that none was missed. A long test
# also gets its start order here (cmake/TestCosts.cmake).
function(skrv_guard_test name)
  set(mods "LD_PRELOAD=path_list_prepend:$<TARGET_FILE:skrv_netguard>"
           "ORVENEX_IF_ENDPOINT=set:127.0.0.1:1")
  if(SKRV_SANITIZE OR SKRV_LIBFUZZER)
    # The guard is loaded before the sanitizer runtime, which harms nothing:
    # it defines none of the functions the runtime must own.
    list(APPEND mods "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${mods})
  if(DEFINED SKRV_TEST_COST_${name})
    set_property(TEST ${name} PROPERTY COST ${SKRV_TEST_COST_${name}})
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake)

# Test sources are the heaviest part of a cold build (GoogleTest and
# wxWidgets headers, no precompiled header) while the code they test is
# compiled, optimised, in the libraries. Unoptimised test code with line
# tables only compiles in about half the time; SKRV_OPTIMISE_TESTS=ON builds
# it like the rest.
option(SKRV_OPTIMISE_TESTS "Compile test programs with the build type's optimisation and full debug information" OFF)
# A test program whose own code does the heavy work (a header-only library's
# slow reference algorithm, instantiated in the test's source) is marked
# OPTIMISED in skrv_add_gtest and keeps the build type's optimisation, with
# line tables only: unoptimised it would run several times longer.
function(skrv_test_code_flags target)
  if(NOT SKRV_OPTIMISE_TESTS AND NOT SKRV_SANITIZE AND NOT SKRV_SANITIZE_THREAD AND NOT SKRV_LIBFUZZER)
    if(ARGV1 STREQUAL "OPTIMISED")
      target_compile_options(${target} PRIVATE -g1)
    else()
      target_compile_options(${target} PRIVATE -O0 -g1)
    endif()
  endif()
endfunction()

# The time-out of every test. It only ends a hang: on two busy cores running
# eight tests at once a healthy window test takes many times what it takes
# alone.
set(SKRV_TEST_TIMEOUT 900)

# What every test runs with for the sanitizers (a test registered by hand
# adds it to its ENVIRONMENT too). LSAN_OPTIONS: leaks of the font libraries
# under GTK are not ours (platform/testing/lsan.supp); TSAN_OPTIONS likewise
# for the toolkit's caches (tsan.supp). Under ThreadSanitizer OpenCV runs
# without its thread pool: the pool is not instrumented, so the sanitizer
# cannot see how it hands work over and reports OpenCV's own work as races;
# with one thread OpenCV works in the calling thread, where every access of
# ours stays in view (libdrvx applies the setting, see
# libdrvx/vision/opencv_threads.cpp).
set(SKRV_SANITIZER_TEST_ENV
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/testing/lsan.supp:print_suppressions=0"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/testing/tsan.supp:second_deadlock_stack=1")
if(SKRV_SANITIZE_THREAD)
  list(APPEND SKRV_SANITIZER_TEST_ENV "OPENCV_FOR_THREADS_NUM=1")
endif()

# skrv_add_gtest(<name> SOURCES ... [LIBS ...] [WINDOWS] [OPTIMISED] [TIMEOUT s] [LABELS ...])
# One GoogleTest program registered as one CTest test. WINDOWS tests get the
# wxWidgets test main and run on a display (Xvfb when none is set).
function(skrv_add_gtest name)
  if(NOT SKRV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "WINDOWS;OPTIMISED" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_OPTIMISED)
    skrv_test_code_flags(${name} OPTIMISED)
  else()
    skrv_test_code_flags(${name})
  endif()
  skrv_unity_program(${name} ${T_SOURCES})
  if(T_WINDOWS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} skrv_testing_wx GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${SKRV_RUN_WITH_DISPLAY} $<TARGET_FILE:${name}>)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} skrv_testing GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A time-out only ends a hang: a test's own figure below the floor counts
  # as the floor.
  if(NOT T_TIMEOUT OR T_TIMEOUT LESS SKRV_TEST_TIMEOUT)
    set(T_TIMEOUT ${SKRV_TEST_TIMEOUT})
  endif()
  # NO_AT_BRIDGE: window tests need no accessibility bus, and its client
  # leaks at exit.
  set(env "SKRV_TEST_DATA=${PROJECT_SOURCE_DIR}/testdata" "SKRV_TEST_OUT=${CMAKE_BINARY_DIR}/test-out"
          "SKRV_BUILD_ROOT=${CMAKE_BINARY_DIR}" ${SKRV_SANITIZER_TEST_ENV})
  if(T_WINDOWS)
    list(APPEND env "NO_AT_BRIDGE=1")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  skrv_guard_test(${name})
  add_dependencies(${name} skrv_netguard)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# skrv_add_window_script_test(<name> SCRIPT <file> [ENV var=value ...] ARGS ...)
# A shell script that drives our programs on a display (Xvfb when none is
# set) as a user does, with a window test's time-out, environment and
# network guard.
function(skrv_add_window_script_test name)
  if(NOT SKRV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SCRIPT" "ENV;ARGS" ${ARGN})
  add_test(NAME ${name} COMMAND ${SKRV_RUN_WITH_DISPLAY} ${T_SCRIPT} ${T_ARGS})
  set(env "NO_AT_BRIDGE=1" ${T_ENV} ${SKRV_SANITIZER_TEST_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${SKRV_TEST_TIMEOUT} ENVIRONMENT "${env}")
  skrv_guard_test(${name})
endfunction()

# skrv_add_fuzzer(<name> SOURCES ... LIBS ... [SECONDS n] [RUNS n] [SEEDS dir])
# A target that defines LLVMFuzzerTestOneInput. With SKRV_LIBFUZZER it is
# linked with libFuzzer and the test command fuzzes for SECONDS. Otherwise it
# is linked with our own small mutation driver, and the test command replays
# the seeds and then tries a fixed count (RUNS) of mutations drawn from a
# fixed random sequence: the same inputs however busy the machine is, so the
# test takes the same work each time and a failure comes back on every run.
# RUNS is chosen per target for about two seconds of one core; fuzzing for
# longer is what the libFuzzer build is for.
function(skrv_add_fuzzer name)
  if(NOT SKRV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS;RUNS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 10000)
  endif()
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(SKRV_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # libFuzzer adds what it finds to its first folder: a corpus in the
    # build tree, so that the seeds in the sources stay as they are.
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} ${corpus} ${F_SEEDS})
  else()
    target_link_libraries(${name} PRIVATE skrv_fuzz_driver)
    add_test(NAME ${name} COMMAND ${name} --runs ${F_RUNS} ${F_SEEDS})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/testing/lsan.supp:print_suppressions=0")
  # "fuzzers" builds every fuzz target and what they load, nothing else.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  skrv_guard_test(${name})
  add_dependencies(${name} skrv_netguard)
endfunction()

# skrv_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program.
# Benchmarks print figures and never fail the build; they are not CTest tests.
function(skrv_add_benchmark name)
  if(NOT SKRV_BUILD_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  skrv_unity_program(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# skrv_plugin(<target> <folder>): an element or device plug-in placed in its
# folder beside libskrivane.so, named <target>.so without the lib prefix.
function(skrv_plugin target folder)
  set_target_properties(${target} PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${SKRV_LIB_DIR}/${folder}
    BUILD_RPATH "$ORIGIN/..;$ORIGIN")
  # What the designer loads at run time; the designer_all target builds them.
  set_property(GLOBAL APPEND PROPERTY SKRV_RUNTIME_PLUGINS ${target})
endfunction()

# skrv_tree_paths(<target> <PRIVATE|PUBLIC> NAME=path ...): compile
# definitions like target_compile_definitions, except that a definition
# whose value is an absolute path (or a $<TARGET_FILE:...>) names a file of
# the build or source tree: the program gets it as skrv_tree_path("<path
# relative to the build folder>"), found when it runs
# (platform/testing/include/skrvtest/tree_path.h, included into every source
# of the target). Compiled-in absolute paths would make every such program
# miss the compiler cache in a clone in another folder.
function(skrv_tree_paths target scope)
  set(defs "")
  foreach(def ${ARGN})
    if(def MATCHES "^([A-Za-z_0-9]+)=\"?([^\"]*)\"?$")
      set(name ${CMAKE_MATCH_1})
      set(value ${CMAKE_MATCH_2})
      if(IS_ABSOLUTE "${value}" OR value MATCHES "^\\$<")
        list(APPEND defs "${name}=skrv_tree_path(\"$<PATH:RELATIVE_PATH,${value},${CMAKE_BINARY_DIR}>\")")
        continue()
      endif()
    endif()
    list(APPEND defs "${def}")
  endforeach()
  target_compile_definitions(${target} ${scope} ${defs})
  target_compile_options(${target} ${scope}
    "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/testing/include/skrvtest/tree_path.h")
endfunction()

