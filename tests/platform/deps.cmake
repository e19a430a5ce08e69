set(TEST_DEPS chimney_platform)
