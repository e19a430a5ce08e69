set(TEST_DEPS hearth hearth_input hearth_render)
set(TEST_NEEDS chimney-drop)
# Every test here runs the whole game.
set(TEST_LONG "*")
