set(TEST_DEPS hearth hearth_audio hearth_tween hearth_anim hearth_particles)
