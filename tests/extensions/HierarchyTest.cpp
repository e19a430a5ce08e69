#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/EngineFixture.h"
#include "toolbox/ext/CollectionExtension.h"
#include "toolbox/ext/TransformExtension.h"

using namespace chimney;
using hearth::SceneObject;
using hearth::Transform;
using hearth::Vector3;

namespace {

class HierarchyTest : public EngineTest {
protected:
    SceneObject* Child(SceneObject* parent, const char* name, Vector3 at = Vector3(0)) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetParent(parent->GetTransform(), false);
        o->GetTransform()->SetLocalPosition(at);
        return o;
    }
    static std::vector<std::string> Names(const std::vector<Transform*>& ts) {
        std::vector<std::string> out;
        for (Transform* t : ts) out.push_back(t->GetSceneObject()->GetName());
        return out;
    }
};

TEST_F(HierarchyTest, NamesPathsAndSearches) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = Child(a, "B");
    SceneObject* c = Child(b, "C");
    Child(a, "rope_1");
    Child(a, "rope_2_end");
    EXPECT_EQ(TransformExtension::GetPath(*c->GetTransform()), "/A/B/C");
    EXPECT_EQ(TransformExtension::GetPath(*a->GetTransform()), "/A");
    EXPECT_EQ(Names(TransformExtension::GetChildsWithPrefix(*a->GetTransform(), "rope")),
              (std::vector<std::string>{"rope_1", "rope_2_end"}));
    EXPECT_EQ(Names(TransformExtension::GetChildsWithPostfix(*a->GetTransform(), "_end")), (std::vector<std::string>{"rope_2_end"}));
    EXPECT_EQ(Names(TransformExtension::GetChildsWithContain(*a->GetTransform(), "2")), (std::vector<std::string>{"rope_2_end"}));
    // Breadth first includes the start; depth first only the descendants.
    EXPECT_EQ(TransformExtension::FindDeepChildBreadthFirst(*a->GetTransform(), "A"), a->GetTransform());
    EXPECT_EQ(TransformExtension::FindDeepChildDepthFirst(*a->GetTransform(), "A"), nullptr);
    EXPECT_EQ(TransformExtension::FindDeepChildDepthFirst(*a->GetTransform(), "C"), c->GetTransform());
    EXPECT_EQ(TransformExtension::FindDeepChildBreadthFirst(*a->GetTransform(), "missing"), nullptr);
    // Deep prefix search: descendants only, a child before its subtree, in child order.
    Child(b, "rope_0");
    Child(Child(c, "rope_c"), "rope_c_inner");
    EXPECT_EQ(Names(TransformExtension::GetDeepChildsWithPrefix(*a->GetTransform(), "rope")),
              (std::vector<std::string>{"rope_c", "rope_c_inner", "rope_0", "rope_1", "rope_2_end"}));
    EXPECT_TRUE(TransformExtension::GetDeepChildsWithPrefix(*a->GetTransform(), "A").empty());
}

TEST_F(HierarchyTest, MoveChildsReversesAndDestroyChildsEmptiesAtFrameEnd) {
    SceneObject* from = SceneObject::Create("from");
    SceneObject* to = SceneObject::Create("to");
    for (const char* n : {"a", "b", "c"}) Child(from, n);
    TransformExtension::MoveChilds(*from->GetTransform(), *to->GetTransform());
    EXPECT_EQ(from->GetTransform()->ChildCount(), 0);
    EXPECT_EQ(Names(TransformExtension::GetChilds(*to->GetTransform())), (std::vector<std::string>{"c", "b", "a"}));

    TransformExtension::DestroyChilds(*to->GetTransform());
    Step();
    EXPECT_EQ(to->GetTransform()->ChildCount(), 0);
}

TEST_F(HierarchyTest, CenterOnChildsKeepsChildrenInPlace) {
    SceneObject* root = SceneObject::Create("root");
    root->GetTransform()->SetPosition(Vector3(5, 5, 5));
    TransformExtension::CenterOnChilds(*root->GetTransform());
    EXPECT_EQ(root->GetTransform()->Position(), Vector3(0));  // no children: the origin

    SceneObject* l = Child(root, "l", Vector3(-2, 0, 0));
    SceneObject* r = Child(root, "r", Vector3(6, 4, 0));
    TransformExtension::CenterOnChilds(*root->GetTransform());
    EXPECT_EQ(root->GetTransform()->Position(), Vector3(2, 2, 0));
    EXPECT_EQ(l->GetTransform()->Position(), Vector3(-2, 0, 0));
    EXPECT_EQ(r->GetTransform()->Position(), Vector3(6, 4, 0));
    EXPECT_EQ(Names(TransformExtension::GetChilds(*root->GetTransform())), (std::vector<std::string>{"l", "r"}));
}

TEST_F(HierarchyTest, WalksSkipDestroyedNodes) {
    SceneObject* root = SceneObject::Create("root");
    std::vector<SceneObject*> kids;
    for (const char* n : {"x", "y", "z"}) kids.push_back(Child(root, n));
    Child(kids[1], "deep");
    // A caller destroying the results as it goes: the later ones read as destroyed, not freed.
    const std::vector<Transform*> found = TransformExtension::GetChilds(*root->GetTransform());
    hearth::World::Get().DestroyImmediate(kids[1]);
    EXPECT_EQ(Names(TransformExtension::GetChilds(*root->GetTransform())), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(TransformExtension::FindDeepChildDepthFirst(*root->GetTransform(), "deep"), nullptr);
    EXPECT_EQ(TransformExtension::FindDeepChildBreadthFirst(*root->GetTransform(), "deep"), nullptr);
    EXPECT_TRUE(TransformExtension::GetDeepChildsWithPrefix(*root->GetTransform(), "de").empty());
    // One child already on its way out: DestroyChilds takes the rest, once each.
    hearth::Destroy(kids[0]);
    TransformExtension::DestroyChilds(*root->GetTransform());
    Step();
    EXPECT_EQ(root->GetTransform()->ChildCount(), 0);
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(HierarchyTest, ShuffleIsAPermutationAndLeavesShortRangesAlone) {
    std::vector<int> empty, one{7}, many{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ArrayExtension::Shuffle(empty);
    ListExtension::Shuffle(one);
    ArrayExtension::Shuffle(many);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(one, std::vector<int>{7});
    std::vector<int> sorted = many;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(ArrayExtension::Contains(many, 9));
    EXPECT_FALSE(ArrayExtension::Contains(empty, 9));
}

}  // namespace

namespace {

class Settings final : public hearth::Behaviour {
    HEARTH_COMPONENT(Settings)
public:
    float speed = 1;
    std::string label = "a";
    int runtime = 0;  // not a setting: never copied
    void DeclareFields(hearth::FieldList& f) override { f("speed", speed)("label", label); }
};

class OtherSettings final : public hearth::Behaviour {
    HEARTH_COMPONENT(OtherSettings)
public:
    float speed = 3;
    void DeclareFields(hearth::FieldList& f) override { f("speed", speed); }
};

TEST_F(HierarchyTest, CopyOfTakesTheSettingsOfTheSameClassOnly) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    auto* to = a->AddComponent<Settings>();
    auto* from = b->AddComponent<Settings>();
    from->speed = 7;
    from->label = "seven";
    from->runtime = 9;
    EXPECT_EQ(ObjectExtension::GetCopyOf(*to, *from), to);
    EXPECT_EQ(to->speed, 7);
    EXPECT_EQ(to->label, "seven");
    EXPECT_EQ(to->runtime, 0);
    // Another class behind the same base: nothing.
    hearth::Behaviour& base = *to;
    hearth::Behaviour& other = *b->AddComponent<OtherSettings>();
    EXPECT_EQ(ObjectExtension::GetCopyOf(base, other), nullptr);
    EXPECT_EQ(to->speed, 7);
}

}  // namespace
