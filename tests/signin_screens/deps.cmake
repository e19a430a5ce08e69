set(TEST_DEPS chimney_screens chimney_social chimney_cloud chimney_gameservices chimney_player_services chimney_platform_share chimney_level
  chimney_persistence chimney_core hearth_ui hearth_input hearth_render)
# The screens read the interface's fonts from the build's assets.
set(TEST_NEEDS chimney_fonts)
