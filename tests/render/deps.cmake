set(TEST_DEPS hearth_render hearth)
