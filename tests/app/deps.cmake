set(TEST_DEPS hearth hearth_input)
set(TEST_NEEDS chimney-drop)
