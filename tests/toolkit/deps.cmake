set(TEST_DEPS chimney_ui)
