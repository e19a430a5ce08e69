set(TEST_DEPS chimney_audio)
# The tests read the generated game sounds.
set(TEST_NEEDS chimney_sounds)
