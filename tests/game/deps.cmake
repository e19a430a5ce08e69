set(TEST_DEPS chimney_game)
