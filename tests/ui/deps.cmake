set(TEST_DEPS hearth_ui hearth_render hearth_input hearth)
