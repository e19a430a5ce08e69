# Batched compilation (CHIMNEY_UNITY): each library's and test program's .cpp files are
# compiled CHIMNEY_UNITY_BATCH at a time, as one translation unit that includes them in
# order. A build from scratch then parses the shared headers (the standard library,
# GoogleTest, the engine) and emits their inline code once per batch instead of once per file:
# the sanitizer build does about a third of the work. An edit recompiles its whole batch, so
# the dev preset keeps one file per unit; the presets that build from scratch (asan, the
# release builds, fuzz) batch.
#
# A batch file includes its sources by paths relative to itself (build/<preset>/unity/ ->
# ../../../src/...), so the compiler only sees relative paths and a shared compiler cache
# (CCACHE_BASEDIR) still matches them between checkouts.
#
# Files in one batch share a translation unit: two files of a target must not define the same
# name at file scope (in an anonymous namespace or static). A file that cannot share one is
# listed in CHIMNEY_UNITY_ALONE (its path below the repository) and compiled on its own.
option(CHIMNEY_UNITY "Compile each target's sources in batches (one translation unit per batch)" OFF)
set(CHIMNEY_UNITY_BATCH 8 CACHE STRING "Source files per batch when CHIMNEY_UNITY is on")
set(CHIMNEY_UNITY_ALONE
  src/app/GameCharacters.cpp src/app/ServicesScreens.cpp src/app/WinterLook.cpp
  src/engine/Dispatcher.cpp src/engine/Engine.cpp src/engine/Log.cpp src/engine/World.cpp
  src/engine/audio/GamepadRumble.cpp src/engine/input/Keys.cpp
  src/engine/physics/PhysicsWorld.cpp src/engine/physics/Rigidbody.cpp src/engine/physics2d/Physics2DWorld.cpp
  src/game/Santa.cpp src/level/LevelPalette.cpp src/level/LevelUserData.cpp
  tests/engine/EventTest.cpp tests/engine/particles/ParticleWalkTest.cpp tests/level/LevelColorSequenceTest.cpp
  tests/player_services/ShippedTablesTest.cpp tests/toolbox/PathfindingTileConnectTest.cpp
  src/engine/Random.cpp server/tests/CrashSafetyTest.cpp tools/modelgen/Models.cpp)

function(chimney_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept "")
  set(batched "")
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    file(RELATIVE_PATH below_root ${PROJECT_SOURCE_DIR} ${source})
    string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
    if(NOT source MATCHES "\\.cpp$" OR NOT in_build EQUAL -1 OR below_root MATCHES "^\\.\\./"
       OR below_root IN_LIST CHIMNEY_UNITY_ALONE)
      list(APPEND kept "${source}")
    else()
      list(APPEND batched "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(unity_dir ${CMAKE_BINARY_DIR}/unity)
  set(index 0)
  set(in_batch 0)
  set(content "")
  set(batch_files "")
  foreach(source ${batched})
    file(RELATIVE_PATH relative ${unity_dir} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL CHIMNEY_UNITY_BATCH)
      set(batch ${unity_dir}/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batch_files ${batch})
      math(EXPR index "${index} + 1")
      set(in_batch 0)
      set(content "")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(batch ${unity_dir}/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    list(APPEND batch_files ${batch})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batch_files})
  # A type of a file's anonymous namespace held by one of its classes is what the file means
  # to do; GCC only warns because, seen from the batch, the file is an included one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${batch_files} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
endfunction()

# Batches every library and program defined in DIR and below (called once, at the end of the
# top-level CMakeLists.txt, when every target exists).
function(chimney_unity_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    chimney_unity_target(${target})
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    chimney_unity_directory(${child})
  endforeach()
endfunction()
