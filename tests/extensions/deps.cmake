set(TEST_DEPS chimney_ext chimney_ext_graphics)
