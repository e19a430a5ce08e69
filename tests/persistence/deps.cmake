set(TEST_DEPS chimney_persistence)
