set(TEST_DEPS chimney_core)
