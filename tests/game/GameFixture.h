#pragma once
// The game's pieces on a started level flow: house templates of a known size with one
// chimney, and helpers to move the level into a state.
#include <string>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/Outline.h"
#include "engine/render/Renderer.h"
#include "engine/physics/Collider.h"
#include "game/GameDefine.h"
#include "game/House.h"
#include "level/LevelFlowFixture.h"

namespace chimney::testing {

class GameTest : public LevelFlowTest {
protected:
    void SetUp() override {
        LevelFlowTest::SetUp();
        GameDefine::RegisterLayers();
        User().SetFirstTimePlay(false);
    }

    // A house template `width` wide and 6 high (its mesh a scaled cube centred above the
    // base), with chimneys at the given x offsets from its centre.
    House* MakeHouse(float width, std::initializer_list<float> chimneys = {0.0f}) {
        hearth::SceneObject* root = hearth::SceneObject::CreateTemplate("House" + std::to_string(_houses++));
        hearth::SceneObject* mesh = hearth::SceneObject::CreateTemplate("Mesh");
        mesh->GetTransform()->SetParent(root->GetTransform(), false);
        mesh->GetTransform()->SetLocalPosition({0, 3, 0});
        mesh->GetTransform()->SetLocalScale({width, 6, 6});
        mesh->AddComponent<hearth::MeshFilter>()->SetSharedMesh(hearth::CreatePrimitiveMesh(hearth::PrimitiveType::Cube));
        auto* renderer = mesh->AddComponent<hearth::MeshRenderer>();
        auto* outline = root->AddComponent<hearth::Outline>();
        House* house = root->AddComponent<House>();
        house->SetHouseRenderer(renderer);
        house->SetOutline(outline);
        for (float x : chimneys) {
            hearth::SceneObject* chimney = hearth::SceneObject::CreateTemplate("Chimney");
            chimney->GetTransform()->SetParent(root->GetTransform(), false);
            chimney->GetTransform()->SetLocalPosition({x, 7, 0});
            chimney->SetLayer(GameDefine::LAYER_HOUSE());
            chimney->SetTag(std::string(GameDefine::TAG_CHIMNEY));
            auto* box = chimney->AddComponent<hearth::BoxCollider>();
            box->SetSize({1.4f, 0.9f, 1.4f});
            box->SetTrigger(true);
            house->AddChimney(chimney);
        }
        return house;
    }

    // Physics steps of the fixed step, as frames of exactly one step each.
    void FixedSteps(int steps) { StepFrames(steps, hearth::Time::FixedDeltaTime()); }

private:
    int _houses = 0;
};

}  // namespace chimney::testing
