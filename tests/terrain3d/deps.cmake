set(TEST_DEPS chimney_terrain3d hearth_nav hearth_terrain hearth)
