set(TEST_DEPS chimney_app)
# The real game's screens read its assets, fonts, sounds and models from the build.
set(TEST_NEEDS chimney_assets chimney_fonts chimney_sounds chimney_models)
