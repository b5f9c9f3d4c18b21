# Shared build settings and the helpers every folder uses to declare its targets.

add_library(quorin_flags INTERFACE)
target_include_directories(quorin_flags INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(quorin_flags INTERFACE -Wall -Wextra -fno-exceptions)
# __FILE__ reads as the engine's own folder layout ("EngineCore/LowLevel/Core/Array.h").
target_compile_options(quorin_flags INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(QUORIN_SANITIZE)
  target_compile_options(quorin_flags INTERFACE -fsanitize=${QUORIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(quorin_flags INTERFACE -fsanitize=${QUORIN_SANITIZE})
endif()
if(QUORIN_FUZZ)
  target_compile_options(quorin_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# One static library per room: every .cpp of the folder (not its subfolders).
function(quorin_add_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quorin_flags ${ARG_DEPS})
endfunction()

# One GoogleTest program per subsystem: every .cpp of its test folder.
function(quorin_add_test_suite name dir)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quorin_flags ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABEL}" DISCOVERY_TIMEOUT 60)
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

# One libFuzzer program per .cpp of Fuzz/ subfolder `dir`.
function(quorin_add_fuzzers dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(source ${sources})
    get_filename_component(base ${source} NAME_WE)
    add_executable(${base} ${source})
    target_compile_options(${base} PRIVATE -fsanitize=fuzzer)
    target_link_options(${base} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${base} PRIVATE quorin_flags ${ARG_DEPS})
  endforeach()
endfunction()
