# Shared build settings and the helpers every folder uses to declare its targets.

add_library(quorin_flags INTERFACE)
target_include_directories(quorin_flags INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(quorin_flags INTERFACE -Wall -Wextra -fno-exceptions)
if(QUORIN_WERROR)
  target_compile_options(quorin_flags INTERFACE -Werror)
endif()
# __FILE__ and debug information read as the engine's own folder layout ("EngineCore/LowLevel/Foundation/Array.h"),
# which also keeps objects the same whichever folder the checkout sits in.
target_compile_options(quorin_flags INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Links of the sanitizer test programs took seconds each with the system linker; lld takes a fraction.
# (Debian 12's mold placed the read-only-after-relocation range of some programs on an unmapped page,
# which the loader then refused to start, depending only on the program's size.)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUORIN_LINKER_lld)
if(QUORIN_LINKER_lld)
  target_link_options(quorin_flags INTERFACE -fuse-ld=lld)
endif()

if(QUORIN_SANITIZE)
  # Line tables are all a report needs for file and line; fuller debug information only slows compiles and links.
  target_compile_options(quorin_flags INTERFACE -fsanitize=${QUORIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g1)
  target_link_options(quorin_flags INTERFACE -fsanitize=${QUORIN_SANITIZE})
endif()
if(QUORIN_FUZZ)
  target_compile_options(quorin_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# With QUORIN_UNITY, a target of several sources compiles them in a few unity files (a room passes
# NO_UNITY to keep per-file compiles). File-local names must then be unique across the room.
function(quorin_unity_build name no_unity)
  get_target_property(sources ${name} SOURCES)
  list(LENGTH sources count)
  if(QUORIN_UNITY AND NOT no_unity AND count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    # g++ takes every .cpp of a unity file for a header and then warns about a class built on a
    # file-local type (a test fixture), which only matters when a header is shared between files.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One static library per room: every .cpp of the folder (not its subfolders).
function(quorin_add_library name dir)
  cmake_parse_arguments(ARG "NO_UNITY" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quorin_flags ${ARG_DEPS})
  quorin_unity_build(${name} "${ARG_NO_UNITY}")
  set_property(GLOBAL APPEND PROPERTY QUORIN_ROOM_LIBRARIES ${name})
endfunction()

# Writes the rooms as the build declares them, for the layer check: one line per library, its name,
# the folders of its sources and the libraries it links directly ("-" for none), comma-separated.
function(quorin_write_rooms file)
  get_property(libraries GLOBAL PROPERTY QUORIN_ROOM_LIBRARIES)
  set(text "")
  foreach(library ${libraries})
    get_target_property(sources ${library} SOURCES)
    set(folders)
    foreach(source ${sources})
      get_filename_component(folder ${source} DIRECTORY)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
      list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    get_target_property(links ${library} LINK_LIBRARIES)
    set(deps)
    foreach(link ${links})
      if(link IN_LIST libraries)
        list(APPEND deps ${link})
      endif()
    endforeach()
    if(NOT deps)
      set(deps "-")
    endif()
    list(JOIN folders "," folders)
    list(JOIN deps "," deps)
    string(APPEND text "${library} ${folders} ${deps}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# One GoogleTest program per subsystem: every .cpp of its test folder. A suite whose sources hold
# test suites named "...Threads" joins QuorinThreadSuites, the target the thread-sanitizer build makes.
#
# A program runs as a few processes, GoogleTest's shards, not one process per case: a sanitizer start-up
# (and, for drawing tests, an EGL display) per case cost more than most cases. A thread-sanitizer build
# registers only the "...Threads" suites, one process per program.
set(QUORIN_TEST_CASES_PER_SHARD 30 CACHE STRING "Test cases a shard process runs, roughly")
function(quorin_add_test_suite name dir)
  cmake_parse_arguments(ARG "NO_UNITY" "LABEL;UNCHECKED_LEAKS;CASES_PER_SHARD" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # Cases counted from the sources; a parameterised case mostly runs on both back ends. Those of the
  # suites that UNCHECKED_LEAKS names (a filter of "*" and name characters) are counted apart.
  set(cases 0)
  set(unchecked 0)
  string(REPLACE "*" "[A-Za-z0-9_]*" unchecked_suites "${ARG_UNCHECKED_LEAKS}")
  set(threaded_sources)
  set(threaded_cases 0)
  foreach(source ${sources})
    file(STRINGS ${source} found REGEX "^(TYPED_)?TEST(_F|_P)?\\(")
    file(STRINGS ${source} parameterised REGEX "^TEST_P\\(")
    list(LENGTH found count)
    list(LENGTH parameterised extra)
    math(EXPR cases "${cases} + ${count} + ${extra}")
    if(ARG_UNCHECKED_LEAKS)
      file(STRINGS ${source} found_unchecked REGEX "^(TYPED_)?TEST(_F)?\\(${unchecked_suites},")
      file(STRINGS ${source} parameterised_unchecked REGEX "^TEST_P\\(${unchecked_suites},")
      list(LENGTH found_unchecked count)
      list(LENGTH parameterised_unchecked extra)
      math(EXPR unchecked "${unchecked} + ${count} + 2 * ${extra}")
    endif()
    list(FILTER found INCLUDE REGEX "TEST(_F|_P)?\\([A-Za-z0-9_]*Threads,")
    if(found)
      list(APPEND threaded_sources ${source})
      list(LENGTH found count)
      math(EXPR threaded_cases "${threaded_cases} + ${count}")
    endif()
  endforeach()

  # A thread-sanitizer build runs only the "...Threads" suites, so it compiles only the sources that hold them.
  if(QUORIN_SANITIZE STREQUAL "thread" AND threaded_sources)
    set(sources ${threaded_sources})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quorin_flags ${ARG_DEPS} GTest::gtest_main)
  if(TARGET QuorinTestLeakRules)
    target_link_libraries(${name} PRIVATE QuorinTestLeakRules)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  # Test code runs once per check, and its optimisation was most of the build's time; the libraries it
  # checks keep the build type's.
  target_compile_options(${name} PRIVATE -Og)
  quorin_unity_build(${name} "${ARG_NO_UNITY}")

  if(threaded_sources)
    if(NOT TARGET QuorinThreadSuites)
      add_custom_target(QuorinThreadSuites)
    endif()
    add_dependencies(QuorinThreadSuites ${name})
  endif()

  if(QUORIN_SANITIZE STREQUAL "thread")
    if(threaded_sources)
      add_test(NAME ${name}.Threads COMMAND ${name} --gtest_filter=*Threads.*)
      # A cold run has no times yet: the programs with the most threaded cases (network peers, time-outs)
      # start first rather than end the phase alone.
      set_tests_properties(${name}.Threads PROPERTIES LABELS "${ARG_LABEL};Threads" COST ${threaded_cases})
    endif()
    return()
  endif()
  # Suites of slow cases (drawing, network timeouts) name a smaller share.
  set(per ${QUORIN_TEST_CASES_PER_SHARD})
  if(ARG_CASES_PER_SHARD)
    set(per ${ARG_CASES_PER_SHARD})
  endif()
  if(ARG_UNCHECKED_LEAKS)
    # Tests (a GoogleTest filter) whose leak check now and then crashes in the sanitizer's own tracer
    # while it stops llvmpipe's threads, after they passed: they run without that one check. They are
    # the slow ones (drawing): the rest of the program shares its processes at the usual rate.
    math(EXPR checked "${cases} - ${unchecked}")
    quorin_test_shards(${checked} ${QUORIN_TEST_CASES_PER_SHARD} checked_shards)
    quorin_test_shards(${unchecked} ${per} unchecked_shards)
    quorin_add_test_shards(${name} ${name} ${checked_shards} "${ARG_LABEL}" "-${ARG_UNCHECKED_LEAKS}" "")
    quorin_add_test_shards(${name} ${name}.Unchecked ${unchecked_shards} "${ARG_LABEL}" "${ARG_UNCHECKED_LEAKS}"
                           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  else()
    quorin_test_shards(${cases} ${per} shards)
    quorin_add_test_shards(${name} ${name} ${shards} "${ARG_LABEL}" "" "")
  endif()
endfunction()

# The shards for `cases` cases at `per` a shard: at least one.
function(quorin_test_shards cases per result)
  math(EXPR shards "(${cases} + ${per} - 1) / ${per}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(${result} ${shards} PARENT_SCOPE)
endfunction()

# Tests <prefix>.0 … <prefix>.<shards-1>, each running one shard of the program's cases that pass `filter`.
# The largest programs start first (CTest's cost), so a short tail of small ones finishes the run.
function(quorin_add_test_shards program prefix shards label filter environment)
  math(EXPR last "${shards} - 1")
  set(arguments)
  if(filter)
    set(arguments --gtest_filter=${filter})
  endif()
  foreach(index RANGE ${last})
    add_test(NAME ${prefix}.${index} COMMAND ${program} ${arguments})
    set_tests_properties(${prefix}.${index} PROPERTIES LABELS "${label}" COST ${shards}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${environment}")
  endforeach()
endfunction()

# One benchmark program per .cpp of Bench/ subfolder `dir`.
function(quorin_add_benchmarks dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(source ${sources})
    get_filename_component(base ${source} NAME_WE)
    add_executable(${base} ${source})
    target_link_libraries(${base} PRIVATE quorin_flags ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# The cost of a test that runs the player or a tool, mostly several times from a script (a corpus written by
# a tool and replayed too). Most take as long as a shard of the largest programs, so on a run without
# recorded times they start with those (a shard's cost is its program's shard count) rather than after
# every shard, where the longest of them ended the phase alone.
set(QUORIN_SCRIPTED_TEST_COST 20)

# One libFuzzer program per .cpp of Fuzz/ subfolder `dir`. In a test build (no libFuzzer) each target
# becomes a replay program instead, and a test writes its seed corpus with its "<Name>Corpus.sh" (the
# script named after the target, without "Fuzz" or "DecodeFuzz"; a script whose usage names a tool
# "<qelname>" is given that tool) and runs the target over it under the build's sanitizers.
function(quorin_add_fuzzers dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(source ${sources})
    get_filename_component(base ${source} NAME_WE)
    if(QUORIN_FUZZ)
      add_executable(${base} ${source})
      target_compile_options(${base} PRIVATE -fsanitize=fuzzer)
      target_link_options(${base} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${base} PRIVATE quorin_flags ${ARG_DEPS})
      continue()
    endif()
    set(target ${base}Replay)
    add_executable(${target} ${source} ${PROJECT_SOURCE_DIR}/Fuzz/FuzzReplay.cpp)
    target_link_libraries(${target} PRIVATE quorin_flags ${ARG_DEPS})
    string(REGEX REPLACE "(Decode)?Fuzz$" "" stem ${base})
    set(script ${PROJECT_SOURCE_DIR}/${dir}/${stem}Corpus.sh)
    set(arguments $<TARGET_FILE:${target}> ${CMAKE_CURRENT_BINARY_DIR}/corpus/${base})
    if(EXISTS ${script})
      list(APPEND arguments ${script})
      file(STRINGS ${script} usage REGEX "usage: .*<qel[a-z]+>")
      if(usage)
        string(REGEX MATCH "<qel[a-z]+>" tool "${usage}")
        string(REGEX REPLACE "[<>]" "" tool "${tool}")
        list(APPEND arguments $<TARGET_FILE:${tool}>)
      endif()
    endif()
    add_test(NAME ${base}.Replay COMMAND bash ${PROJECT_SOURCE_DIR}/Fuzz/ReplayCorpus.sh ${arguments})
    set_tests_properties(${base}.Replay PROPERTIES LABELS Fuzz)
    if(EXISTS ${script})
      set_tests_properties(${base}.Replay PROPERTIES COST ${QUORIN_SCRIPTED_TEST_COST})
    endif()
  endforeach()
endfunction()
