# chimney_module(NAME [EXCLUDE FILE ...] DEPS ...): a static library of every .cpp below the
# calling folder but the EXCLUDE ones (names relative to the folder, for a module of its own
# made of them there).
# Each src folder declares its own module and the modules it may use, so dependencies
# point one way (app -> game -> subsystems -> platform -> engine) and stay visible.
set(CHIMNEY_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CHIMNEY_WERROR)
  list(APPEND CHIMNEY_WARNINGS -Werror)
endif()

function(chimney_warnings target)
  target_compile_options(${target} PRIVATE ${CHIMNEY_WARNINGS})
endfunction()

# The fuzz build instruments every library for coverage and the sanitizers; only the targets
# themselves link libFuzzer's driver (fuzz/CMakeLists.txt).
if(CHIMNEY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CHIMNEY_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  # clang 14's function-type check cannot place its prologue data on coroutine frames
  # ("Cannot represent a difference across sections"): it is left out of this build.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CHIMNEY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer's default options (cmake/SanitizerOptions.cpp) go into every executable:
  # every target made from here on links the object itself (an archive member would never be
  # taken, the sanitizer's runtime comes first on the link line with a default of its own).
  add_library(chimney_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
  link_libraries(chimney_sanitizer_options)
endif()

function(chimney_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded ${M_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  # A subfolder with a CMakeLists.txt of its own is a module of its own (engine/audio, ...).
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      list(FILTER sources EXCLUDE REGEX "^${child}/")
      add_subdirectory(${child})
    endif()
  endforeach()
  if(NOT sources)
    # A folder whose code has not arrived yet: a header-only module.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  chimney_warnings(${name})
endfunction()

# chimney_test_folder(FOLDER [LONG FILTER] DEPS ...): one GoogleTest executable of every .cpp
# in tests/FOLDER. The tests LONG matches (a --gtest_filter pattern: whole game runs, pictures)
# carry the ctest label `long`, so the inner loop can leave them out with `ctest -LE long`.
function(chimney_test_folder folder)
  cmake_parse_arguments(T "" "LONG" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target tests_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${T_DEPS} chimney_testing GTest::gtest GTest::gmock GTest::gtest_main)
  chimney_warnings(${target})
  # SDL's dummy driver: nothing plays, so the game's headless runs step as fast as they can.
  # Tests run from the build folder, where the compiler ran: a shared compiler cache
  # (CCACHE_BASEDIR) makes __FILE__ relative to it, and tests find the source tree through it.
  # Each property holds one value: discovery flattens a list into separate arguments.
  set(environment ENVIRONMENT SDL_AUDIODRIVER=dummy ENVIRONMENT_MODIFICATION SDL_VIDEODRIVER=set:offscreen)
  if(T_LONG)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_FILTER "${T_LONG}"
      PROPERTIES ${environment} LABELS long)
    if(NOT T_LONG STREQUAL "*")
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_FILTER "-${T_LONG}"
        PROPERTIES ${environment})
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES ${environment})
  endif()
endfunction()
