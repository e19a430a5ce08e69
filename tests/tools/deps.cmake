set(TEST_DEPS hearth nlohmann_json::nlohmann_json)
# The tests read the generated models.
set(TEST_NEEDS chimney_models)
