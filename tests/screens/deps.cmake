set(TEST_DEPS chimney_screens chimney_street chimney_level_ui chimney_audio_ui chimney_ads_ui chimney_persistence_ui chimney_platform_ui
  chimney_level chimney_audio chimney_ads chimney_persistence chimney_core hearth_ui hearth_input hearth_render)
# The screens read the interface's fonts from the build's assets.
set(TEST_NEEDS chimney_fonts)
# The screenshots stand the screens over the game's street.
list(APPEND TEST_NEEDS chimney_models)
# The pictures of every screen at three sizes.
set(TEST_LONG "Sizes/ScreenShots.*")
