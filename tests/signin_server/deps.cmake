# The game's sign-in, leaderboard and cloud sync against a chimney-services server started in
# the test process on a loopback port.
set(TEST_DEPS chimney_social chimney_cloud chimney_gameservices chimney_level chimney_services)
# The verified-score test runs the game itself (as the player and as the server's verifier).
set(TEST_NEEDS chimney-drop)
set(TEST_LONG "*ProofOfItsRun*:*TwoGameProcesses*")
