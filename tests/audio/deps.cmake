set(TEST_DEPS chimney_audio)
