# Every library comes from Debian's packages (see scripts/bootstrap); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(glm REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Bullet REQUIRED)
find_package(box2d REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)

if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
  target_include_directories(glm::glm INTERFACE ${GLM_INCLUDE_DIRS})
endif()
add_library(chimney_stb INTERFACE)
target_include_directories(chimney_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
# Band-limited sample-rate conversion of sound clips.
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
add_library(chimney_harfbuzz INTERFACE)
target_link_libraries(chimney_harfbuzz INTERFACE PkgConfig::HARFBUZZ)
add_library(chimney_bullet INTERFACE)
target_include_directories(chimney_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(chimney_bullet INTERFACE ${BULLET_LIBRARIES})

# The preference key for the enciphered player records is a build setting: 32 printable ASCII
# characters. Override it with -DCHIMNEY_PREFS_KEY=... for a release of your own.
set(CHIMNEY_PREFS_KEY "Kz9#vQ2m!Lp7@Wx4$Rt6&Yh1*Nc8^Bd3" CACHE STRING
    "Preference store key (exactly 32 printable ASCII characters)")
string(LENGTH "${CHIMNEY_PREFS_KEY}" _chimney_key_length)
if(NOT _chimney_key_length EQUAL 32 OR NOT CHIMNEY_PREFS_KEY MATCHES "^[ -~]+$")
  message(FATAL_ERROR "CHIMNEY_PREFS_KEY must be exactly 32 printable ASCII characters")
endif()

# Navigation meshes, obstacles and crowds: Recast, Detour, DetourTileCache and DetourCrowd from
# Debian's librecast-dev (which ships no CMake or pkg-config files).
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation)
find_library(RECAST_LIBRARY Recast)
find_library(DETOUR_LIBRARY Detour)
find_library(DETOUR_TILECACHE_LIBRARY DetourTileCache)
find_library(DETOUR_CROWD_LIBRARY DetourCrowd)
if(NOT RECAST_INCLUDE_DIR OR NOT RECAST_LIBRARY OR NOT DETOUR_LIBRARY OR NOT DETOUR_TILECACHE_LIBRARY OR NOT DETOUR_CROWD_LIBRARY)
  message(FATAL_ERROR "Recast and Detour are missing (the navigation module needs them): install Debian's "
                      "librecast-dev, which scripts/bootstrap does")
endif()
add_library(chimney_recast INTERFACE)
target_include_directories(chimney_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(chimney_recast INTERFACE ${DETOUR_CROWD_LIBRARY} ${DETOUR_TILECACHE_LIBRARY} ${DETOUR_LIBRARY}
                      ${RECAST_LIBRARY})
