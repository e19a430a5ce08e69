#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"
#include "toolbox/physics/ObjectFractured.h"

using namespace hearth;
using namespace chimney;

namespace {

// A column of four kinematic cube pieces under one object, made when it is switched on.
ObjectFractured* Column(int pieces = 4) {
    SceneObject* o = SceneObject::Create("Column");
    o->SetActive(false);
    o->GetTransform()->SetPosition({0, 0.5f, 0});
    for (int i = 0; i < pieces; ++i) {
        SceneObject* piece = SceneObject::Create("Piece");
        piece->GetTransform()->SetParent(o->GetTransform(), false);
        piece->GetTransform()->SetLocalPosition({0, static_cast<float>(i), 0});
        piece->AddComponent<BoxCollider>();
        piece->AddComponent<Rigidbody>()->SetKinematic(true);
    }
    auto* f = o->AddComponent<ObjectFractured>();
    f->SetForce(6);
    f->SetRadius(5);
    o->SetActive(true);
    return f;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

TEST_F(EngineTest, AnExplosionWaitsTwoStepsBlowsThePiecesApartAndResetPutsThemBackAtRest) {
    SceneObject* ground = SceneObject::Create("Ground");
    ground->GetTransform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    ObjectFractured* column = Column();
    ASSERT_EQ(column->PieceCount(), 4);
    StepFrames(30);  // kinematic pieces stand
    EXPECT_NEAR(column->Piece(3)->GetTransform()->Position().y, 3.5f, 1e-4f);
    // At the middle of the second piece: no direction away from it, yet no NaN.
    column->Init(column->Piece(1)->GetTransform()->Position());
    const float fixedStep = Time::FixedDeltaTime();
    Engine::Step(fixedStep);
    EXPECT_TRUE(column->IsExplosionPending());
    EXPECT_TRUE(column->Piece(0)->IsKinematic());
    Engine::Step(fixedStep);
    EXPECT_FALSE(column->IsExplosionPending());
    StepFrames(20);
    float moved = 0;
    for (int i = 0; i < column->PieceCount(); ++i) {
        Rigidbody* b = column->Piece(i);
        ASSERT_TRUE(Finite(b->Velocity()) && Finite(b->GetTransform()->Position()));
        moved = std::max(moved, glm::distance(b->GetTransform()->LocalPosition(), Vector3(0, static_cast<float>(i), 0)));
    }
    EXPECT_GT(moved, 0.5f);

    // One piece is destroyed meanwhile; the rest go back to their places, kinematic and still.
    DestroyImmediate(column->Piece(2)->GetSceneObject());
    column->ResetAll();
    StepFrames(30);
    for (int i : {0, 1, 3}) {
        Rigidbody* b = column->Piece(i);
        EXPECT_TRUE(b->IsKinematic());
        EXPECT_NEAR(glm::distance(b->GetTransform()->LocalPosition(), Vector3(0, static_cast<float>(i), 0)), 0, 1e-4f);
        EXPECT_NEAR(glm::length(b->GetTransform()->LocalEulerAngles()), 0, 0.01f);
    }
    EXPECT_EQ(column->Piece(2), nullptr);

    // A reset before the blast goes off calls it off.
    column->Init();
    column->ResetAll();
    StepFrames(10);
    EXPECT_TRUE(column->Piece(0)->IsKinematic());
    EXPECT_NEAR(column->Piece(3)->GetTransform()->LocalPosition().y, 3, 1e-4f);
}
