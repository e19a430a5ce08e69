set(TEST_DEPS chimney_level)
