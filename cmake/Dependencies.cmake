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
