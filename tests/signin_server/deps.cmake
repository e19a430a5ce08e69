# The game's sign-in, leaderboard and cloud sync against a chimney-services server started in
# the test process on a loopback port.
set(TEST_DEPS chimney_social chimney_cloud chimney_gameservices chimney_level chimney_services)
