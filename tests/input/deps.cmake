set(TEST_DEPS hearth hearth_input)
