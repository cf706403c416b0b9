# Shared settings for the project's own targets.

if(VU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors in our own code only; third-party headers come in as SYSTEM.
function(vu_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()

# vu_library(name SOURCES ... [DEPS ...])
function(vu_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SOURCES)
    return()  # a layer with nothing in it yet
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
  vu_warnings(${name})
endfunction()

# vu_test(name SOURCES ... DEPS ... [LABELS ...]) builds one GoogleTest suite and registers it with CTest.
function(vu_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  vu_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
  if(VU_SANITIZE)
    # A callback that outlives the test's frame then fails at once instead of by luck.
    # GCC 12's runtime misreads some dynamic TLS blocks in its __tls_get_addr hook, and the leak
    # checker's tracer then crashes at exit now and then; without the hook it scans TLS as a whole.
    set(asan "detect_stack_use_after_return=1:intercept_tls_get_addr=0")
    set(own ${A_ENV})
    list(FILTER own INCLUDE REGEX "^ASAN_OPTIONS=")
    if(own MATCHES "^ASAN_OPTIONS=(.*)")
      set(asan "${CMAKE_MATCH_1}:${asan}")
    endif()
    list(FILTER A_ENV EXCLUDE REGEX "^ASAN_OPTIONS=")
    list(APPEND A_ENV "ASAN_OPTIONS=${asan}")
  endif()
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)
