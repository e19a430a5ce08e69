set(TEST_DEPS chimney_ads)
