set(TEST_DEPS hearth_nav hearth_terrain hearth_physics hearth)
