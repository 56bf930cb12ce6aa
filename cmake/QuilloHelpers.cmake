# Shared build settings and the helpers every folder uses.

add_library(quillo_warnings INTERFACE)
target_compile_options(quillo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wno-unused-parameter)

if(QUILLO_SANITIZE)
  list(JOIN QUILLO_SANITIZE "," _quillo_san)
  add_compile_options(-fsanitize=${_quillo_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_quillo_san})
endif()

if(QUILLO_FUZZ)
  # Every library a fuzz target reaches carries the fuzzer's coverage counters: without them
  # libFuzzer sees only its harness, cannot tell a new path from an old one and never grows the
  # corpus. The targets themselves add the fuzzer's main (quillo_fuzz).
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  # Every fuzz target, so that a fuzz run builds them alone (quillo_fuzz adds each).
  add_custom_target(quillo_fuzzers)
endif()

# quillo_library(NAME [STATIC|SHARED] SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# One library per folder; its headers are included as "<folder>/<file>.h" from the source root.
function(quillo_library name)
  cmake_parse_arguments(Q "SHARED" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(Q_SHARED)
    add_library(${name} SHARED ${Q_SOURCES})
  else()
    add_library(${name} STATIC ${Q_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_LIBS} PRIVATE quillo_warnings ${Q_PRIVATE_LIBS})
endfunction()

# quillo_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [RUN_SERIAL])
# A GoogleTest binary registered with ctest. Labels: core (no servers, no display),
# peers (starts real servers on loopback), ui (Qt widgets offscreen); threads (left out of the
# thread sanitizer run: GStreamer hands buffers between threads through atomics it cannot see).
function(quillo_test name)
  if(NOT QUILLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(Q "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gmock_main quillo_warnings)
  target_compile_definitions(${name} PRIVATE
    QUILLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT Q_LABELS)
    set(Q_LABELS core)
  endif()
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${Q_LABELS}" TIMEOUT ${Q_TIMEOUT}
    ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QUILLO_TEST_PROGRAM_FOLDER=${QUILLO_PROGRAM_FOLDER};${Q_ENV}")
  if(Q_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# quillo_fuzz(NAME SOURCES ... LIBS ...): a libFuzzer target "fuzz_<NAME>", built only with
# QUILLO_FUZZ (clang) into <build>/fuzz/. Declare it in the folder's tests/<folder>/CMakeLists.txt.
# CI runs each one briefly over its seed corpus in tests/fuzz/corpus/<NAME>/ (if that exists).
function(quillo_fuzz name)
  if(NOT QUILLO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${Q_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${Q_LIBS})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(quillo_fuzzers fuzz_${name})
endfunction()
