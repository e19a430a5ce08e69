set(TEST_DEPS chimney_codec)
