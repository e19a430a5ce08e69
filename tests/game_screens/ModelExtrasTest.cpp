// The extras of a model's nodes come from a file: wrong kinds of values are skipped with a
// warning and the defaults, never thrown on (a collider size of strings crashed the game).
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/ModelExtras.h"
#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Model.h"
#include "support/EngineFixture.h"

namespace {

using namespace hearth;
using chimney::app::ApplyModelExtras;
using chimney::app::ExtrasVector;

class ModelExtrasTest : public hearth::testing::EngineTest {};

TEST_F(ModelExtrasTest, ThreeFiniteNumbersOrNothing) {
    struct Case {
        const char* json;
        bool found;
    } cases[] = {
        {R"({"size": [1, 2.5, 3]})", true},  {R"({"size": [1, 2]})", false},       {R"({"size": ["1", 2, 3]})", false},
        {R"({"size": [1, null, 3]})", false}, {R"({"size": [1e39, 1, 1]})", false}, {R"({"size": "big"})", false},
        {R"({})", false},                     {R"([1, 2, 3])", false},
    };
    for (const Case& c : cases) {
        const auto v = ExtrasVector(nlohmann::json::parse(c.json), "size");
        EXPECT_EQ(v.has_value(), c.found) << c.json;
    }
    EXPECT_EQ(*ExtrasVector(nlohmann::json::parse(R"({"size": [1, 2.5, 3]})"), "size"), Vector3(1, 2.5f, 3));
}

TEST_F(ModelExtrasTest, ADamagedColliderGetsTheDefaultsAndAWarning) {
    SceneObject* root = SceneObject::Create("Root");
    root->AddComponent<ModelNode>()->SetExtras(R"({"tag": "House", "collider": {"shape": "box", "size": [4, 2, 3]}})");
    SceneObject* child = SceneObject::Create("Child");
    child->GetTransform()->SetParent(root->GetTransform());
    child->AddComponent<ModelNode>()->SetExtras(
        R"({"tag": 7, "layer": [], "collider": {"shape": "box", "center": [0, "up", 0], "size": {"x": 1}, "trigger": "yes"}})");
    SceneObject* broken = SceneObject::Create("Broken");
    broken->GetTransform()->SetParent(root->GetTransform());
    broken->AddComponent<ModelNode>()->SetExtras("{not json");

    ApplyModelExtras(*root);

    EXPECT_EQ(root->GetTag(), "House");
    ASSERT_NE(root->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(root->GetComponent<BoxCollider>()->Size(), Vector3(4, 2, 3));
    auto* box = child->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Center(), Vector3(0));
    EXPECT_EQ(box->Size(), Vector3(1));
    EXPECT_FALSE(box->IsTrigger());
    EXPECT_EQ(broken->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 2) << "one for the collider, one for the text that is not JSON";
}

}  // namespace
