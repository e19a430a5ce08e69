# Install rules and the Debian package.
#
#   cmake --install build/<preset> --prefix DIR   bin/chimney-drop, bin/chimney-toolbox,
#                                                 bin/chimney-services; share/chimney-drop (the
#                                                 scene data and the generated sounds and
#                                                 models); the desktop entry, its icons and the
#                                                 AppStream metadata; the licence
#   cd build/<preset> && cpack -G DEB             chimney-drop_<version>_<arch>.deb
#
# The game finds share/chimney-drop beside its bin folder, so an install can be moved; its
# compiled-in fallback is the data folder of the prefix it was configured for. The interface
# fonts are the system's (fonts-dejavu-core, fonts-droid-fallback), not copies.

# The game's icon, drawn by the game itself from its own models at each size the desktop asks
# for. It depends on the scene and the model, not on every relink of the game. Nothing may
# answer at the services address: the drawing starts the managers, and must not sign in
# anywhere (port 1 is never a game-services server).
set(CHIMNEY_ICON_SIZES 48 128 256)
set(CHIMNEY_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(_icon_outputs "")
foreach(size ${CHIMNEY_ICON_SIZES})
  set(_icon ${CHIMNEY_ICON_DIR}/${size}x${size}/chimney-drop.png)
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CHIMNEY_ICON_DIR}/${size}x${size} ${CHIMNEY_ICON_DIR}/data-${size}
    COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:chimney-drop> --headless --demo icon --size ${size}x${size} --frames 3
            --data-dir ${CHIMNEY_ICON_DIR}/data-${size} --services http://127.0.0.1:1 --screenshot ${_icon}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CHIMNEY_ICON_DIR}/data-${size}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/app/IconScene.cpp ${CHIMNEY_MODELS_DIR}/Gift0.glb
    COMMENT "Drawing the game's ${size} px icon"
    VERBATIM)
  list(APPEND _icon_outputs ${_icon})
endforeach()
add_custom_target(chimney_icons ALL DEPENDS ${_icon_outputs})
add_dependencies(chimney_icons chimney-drop)

install(TARGETS chimney-drop chimney-toolbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CHIMNEY_BUILD_SERVER)
  install(TARGETS chimney-services RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CHIMNEY_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/chimney-drop)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CHIMNEY_DATA_DESTINATION}
  PATTERN README.md EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/sounds ${CMAKE_BINARY_DIR}/assets/models
  DESTINATION ${CHIMNEY_DATA_DESTINATION})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/chimney-drop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${CHIMNEY_ICON_SIZES})
  install(FILES ${CHIMNEY_ICON_DIR}/${size}x${size}/chimney-drop.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/chimney-drop.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/chimney-drop.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/chimney-drop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The licence, as Debian's machine-readable copyright file names it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
string(REGEX REPLACE "^MIT License\n\n" "" _licence "${_licence}")
string(REGEX REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REGEX REPLACE "\n$" "" _licence "${_licence}")
string(REGEX REPLACE "\n" "\n " _licence "${_licence}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: chimney-drop

Files: *
Copyright: 2027 The Chimney Drop authors
License: MIT
 ${_licence}
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chimney-drop)

# The Debian package: dependencies found from the installed programs' libraries.
set(CPACK_PACKAGE_NAME chimney-drop)
set(CPACK_PACKAGE_VENDOR "The Chimney Drop authors")
set(CPACK_PACKAGE_CONTACT "The Chimney Drop authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Casual 3D gift-delivery game: drop gifts down chimneys from Santa's sleigh")
set(CPACK_PACKAGE_DESCRIPTION "Santa rides his sleigh along an endless winter street; hold to aim a gift along its arc and let go to throw it down a chimney. With chimney-toolbox (grid searches and mazes on map files) and chimney-services (the game-services server).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY chimney-drop)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The interface fonts; Mesa draws where the system has no other OpenGL driver; the CJK faces
# give Japanese text its own glyph forms (the fallback face draws it otherwise).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-droid-fallback, libgl1-mesa-dri | libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_GENERATOR DEB)
include(CPack)

# The staged install runs (tests/install/staged_install.sh); it needs everything built.
if(CHIMNEY_BUILD_TESTS)
  add_test(NAME install_staged COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/staged_install.sh
    ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
  set_tests_properties(install_staged PROPERTIES LABELS install TIMEOUT 300
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
endif()
