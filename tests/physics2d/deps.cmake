set(TEST_DEPS hearth hearth_physics2d)
