set(TEST_DEPS chimney_player_services chimney_platform_share chimney_screens chimney_persistence_key)
# The screens read the interface's fonts from the build's assets.
set(TEST_NEEDS chimney_fonts)
set(TEST_LONG "ServicesScreensTest.PicturesOfTheScreensInThreeLanguages")
