set(TEST_DEPS hearth_terrain hearth_physics hearth_render hearth)
