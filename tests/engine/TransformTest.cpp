// Transform change tracking and the cached world values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Supplies no state of its own; the tests build their scenes from scratch on what EngineTest
// provides.
class TransformTest : public EngineTest {};

// Rebuilds the world matrix from local matrices alone, walking up from t and multiplying each
// parent on the left. It asks for no world value, so a stale cache cannot hide in the result. A
// null t gives the identity.
Matrix4 Reference(const Transform* t) {
    Matrix4 m(1.0f);
    for (; t; t = t->GetParent()) m = t->LocalMatrix() * m;
    return m;
}

// Returns the length of the largest column difference, not a sum, so one wrong axis or translation
// is enough to exceed a tolerance.
float Distance(const Matrix4& a, const Matrix4& b) {
    float d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, glm::length(a[c] - b[c]));
    return d;
}

TEST_F(TransformTest, TheChangeVersionMovesWithEveryChangeThatCanMoveTheTransform) {
    auto* root = SceneObject::Create("root")->GetTransform();
    auto* mid = SceneObject::Create("mid")->GetTransform();
    auto* leaf = SceneObject::Create("leaf")->GetTransform();
    auto* sibling = SceneObject::Create("sibling")->GetTransform();
    auto* other = SceneObject::Create("other")->GetTransform();
    mid->SetParent(root);
    leaf->SetParent(mid);
    sibling->SetParent(root);

    // The tree is root > mid > leaf, with sibling beside mid and other as a separate root. Neither
    // of the two edits below can move leaf.
    uint64_t seen = leaf->ChangeVersion();
    EXPECT_EQ(leaf->ChangeVersion(), seen) << "reading changes nothing";
    sibling->SetLocalPosition({1, 2, 3});
    other->SetLocalRotation(Euler(0, 90, 0));
    EXPECT_EQ(leaf->ChangeVersion(), seen) << "unrelated changes";

    // The entries run in order on one hierarchy, each starting from what the last one left. The
    // re-parent to other is undone by the next entry, which must come before the euler entry: with
    // mid still under other, turning root would not reach leaf.
    std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"own position", [&] { leaf->SetLocalPosition({0, 1, 0}); }},
        {"own world rotation", [&] { leaf->SetRotation(Euler(10, 0, 0)); }},
        {"parent scale", [&] { mid->SetLocalScale({2, 1, 1}); }},
        {"root position", [&] { root->SetPosition({4, 0, 0}); }},
        {"root twice, unread between", [&] {
             root->Translate({1, 0, 0});
             root->Translate({1, 0, 0});
         }},
        {"re-parent keeping the world placement", [&] { mid->SetParent(other, true); }},
        {"re-parent keeping the local placement", [&] { mid->SetParent(root, false); }},
        {"ancestor's euler angles", [&] { root->SetLocalEulerAngles({0, 0, 45}); }},
    };
    for (auto& [name, change] : changes) {
        seen = leaf->ChangeVersion();
        change();
        // Read before the matrix, so that the last check of the loop shows that computing the
        // world matrix does not itself move the version.
        uint64_t now = leaf->ChangeVersion();
        EXPECT_NE(now, seen) << name;
        EXPECT_LT(Distance(leaf->LocalToWorldMatrix(), Reference(leaf)), 1e-4f) << name;
        EXPECT_EQ(leaf->ChangeVersion(), now) << name;
    }

    // A reader that only looks at the child still sees a change made at the root after the
    // child was last read, however many changes came between.
    uint64_t childSeen = leaf->ChangeVersion();
    root->SetLocalPosition({9, 9, 9});
    (void)root->Position();  // the root is read, the child not
    mid->SetLocalPosition({1, 0, 0});
    EXPECT_NE(leaf->ChangeVersion(), childSeen);
}

TEST_F(TransformTest, CachedWorldValuesMatchTheHierarchyAfterRandomEdits) {
    // A fixed seed repeats the same sequence of edits, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3, 3), scale(0.5f, 2);
    std::vector<Transform*> all;
    for (int i = 0; i < 40; ++i) {
        Transform* t = SceneObject::Create("t")->GetTransform();
        // Parents are picked among transforms made earlier, so this builds a single tree rooted at
        // the first one, without cycles.
        if (!all.empty()) t->SetParent(all[random() % all.size()], false);
        all.push_back(t);
    }
    for (int round = 0; round < 400; ++round) {
        Transform* t = all[random() % all.size()];
        switch (random() % 5) {
            case 0: t->SetLocalPosition({value(random), value(random), value(random)}); break;
            case 1: t->SetLocalEulerAngles({value(random) * 60, value(random) * 60, value(random) * 60}); break;
            // Scales stay between 0.5 and 2, away from zero, because cases 3 and 4 may need to
            // invert a parent's matrix.
            case 2: t->SetLocalScale({scale(random), scale(random), scale(random)}); break;
            case 3: t->SetParent(all[random() % all.size()], random() % 2 == 0); break;  // cycles are refused
            case 4: t->SetPosition({value(random), value(random), value(random)}); break;
        }
        // The probe is drawn apart from the edited transform, so a transform may go unread through
        // many edits before its cached values are checked.
        Transform* probe = all[random() % all.size()];
        Matrix4 expected = Reference(probe);
        ASSERT_LT(Distance(probe->LocalToWorldMatrix(), expected), 1e-3f) << round;
        ASSERT_LT(glm::length(probe->Position() - Vector3(expected[3])), 1e-3f) << round;
    }
}

}  // namespace
