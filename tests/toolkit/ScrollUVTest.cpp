#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"
#include "ui/ScrollUV.h"

using namespace chimney;
using hearth::SceneObject;
using hearth::Vector2;

namespace {

class ScrollUVTest : public EngineTest {
protected:
    // A quad whose renderer shares `material`, with a renderer scroller of `speed`.
    RendererScrollUV* Layer(const char* name, hearth::MaterialPtr material, Vector2 speed, SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name);
        if (parent) o->GetTransform()->SetParent(parent->GetTransform(), false);
        o->SetActive(false);
        auto* r = o->AddComponent<hearth::MeshRenderer>();
        r->SetSharedMaterial(material);
        auto* s = o->AddComponent<RendererScrollUV>();
        s->_speed = speed;
        o->SetActive(true);
        return s;
    }
    static Vector2 OffsetOf(RendererScrollUV* s) {
        return s->GetComponent<hearth::MeshRenderer>()->GetMaterial()->GetMainTextureOffset();
    }
};

TEST(ScrollStep, WrapsWithinOneTexture) {
    struct Case {
        float offset, speed, delta, want;
    } cases[] = {
        {0, 0.5f, 1.5f, 0.75f},     {0.75f, 0.5f, 1.0f, 0.25f}, {-0.5f, -1, 0.75f, -0.25f}, {0.5f, 1, 0.5f, 0},
        {0, 0.2f, 50000, 0},        {0.1f, 0.5f, 20001, 0.6f},  // a 10,000-unit jump lands where it would have
        {0.3f, 1, NAN, 0.3f},       {0.3f, 1, INFINITY, 0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(ScrollUVBase::Step(c.offset, c.speed, c.delta), c.want, 2e-3f) << c.delta;
}

TEST_F(ScrollUVTest, SharedMaterialScrollsApartAndStartsClamped) {
    auto shared = std::make_shared<hearth::Material>();
    RendererScrollUV* a = Layer("a", shared, {0.5f, 0});
    RendererScrollUV* b = Layer("b", shared, {0, 0});
    a->Scroll(1.5f);
    EXPECT_NEAR(OffsetOf(a).x, 0.75f, 1e-5f);
    EXPECT_EQ(OffsetOf(b), Vector2(0));
    EXPECT_EQ(shared->GetMainTextureOffset(), Vector2(0));  // the shared one never moves
    a->Scroll(1.0f);
    EXPECT_NEAR(OffsetOf(a).x, 0.25f, 1e-5f);

    b->_starting = {2, -3};
    b->ResetAll();
    EXPECT_EQ(OffsetOf(b), Vector2(1, -1));
    b->_speed = {0.1f, 0.1f};
    b->ScrollX(1);
    EXPECT_NEAR(OffsetOf(b).x, 0.1f, 1e-5f);  // 1.1 wrapped
    EXPECT_EQ(OffsetOf(b).y, -1);              // the other axis untouched
}

TEST_F(ScrollUVTest, ParallaxDrivesLayersByTheTargetsTravel) {
    auto material = std::make_shared<hearth::Material>();
    SceneObject* sleigh = SceneObject::Create("sleigh");
    SceneObject* background = SceneObject::Create("background");
    RendererScrollUV* hills = Layer("hills", material, {0.2f, 0.2f}, background);
    RendererScrollUV* trees = Layer("trees", material, {0.5f, 0}, background);
    background->SetActive(false);
    auto* parallax = background->AddComponent<ParallaxScrollUV>();
    parallax->_target = hearth::Ref<hearth::Transform>(sleigh->GetTransform());
    parallax->_ratioX = 0.1f;
    background->SetActive(true);
    parallax->GetChilds();
    EXPECT_EQ(parallax->ScrollerCount(), 2u);

    sleigh->GetTransform()->SetPosition({10, 5, 0});
    Step();
    EXPECT_NEAR(OffsetOf(hills).x, 0.2f, 1e-5f);
    EXPECT_NEAR(OffsetOf(trees).x, 0.5f, 1e-5f);
    EXPECT_EQ(OffsetOf(hills).y, 0);  // vertical travel ignored with _effectY off

    // A revive or a teleport: 10,000 units in one frame, and the layers stay in range.
    sleigh->GetTransform()->SetPosition({10010, 5, 0});
    Step();
    EXPECT_GT(OffsetOf(trees).x, -1.0f);
    EXPECT_LT(OffsetOf(trees).x, 1.0f);
    EXPECT_NEAR(OffsetOf(hills).x, 0.2f, 2e-3f);  // 200 whole textures further

    // A layer destroyed under the driver is skipped, not touched.
    hearth::World::Get().DestroyImmediate(trees->GetSceneObject());
    sleigh->GetTransform()->SetPosition({10020, 5, 0});
    Step();
    EXPECT_NEAR(OffsetOf(hills).x, 0.4f, 2e-3f);

    parallax->ResetAll();
    EXPECT_FALSE(parallax->IsInitialized());
    EXPECT_EQ(OffsetOf(hills), Vector2(0));
    Step();
    EXPECT_EQ(OffsetOf(hills), Vector2(0));  // stopped until Init
    parallax->SyncToTarget();
    parallax->Init();
    Step();
    EXPECT_EQ(OffsetOf(hills), Vector2(0));
}

TEST_F(ScrollUVTest, GroupAndInterfaceScrollers) {
    SceneObject* group = SceneObject::Create("group");
    SceneObject* raw = SceneObject::Create("raw");
    raw->GetTransform()->SetParent(group->GetTransform(), false);
    raw->AddComponent<hearth::RectTransform>();
    auto* rawImage = raw->AddComponent<hearth::RawImage>();
    rawImage->SetUvRect({0, 0, 2, 3});
    raw->SetActive(false);
    auto* rawScroll = raw->AddComponent<RawImageScrollUV>();
    rawScroll->_speed = {0.25f, 0};
    raw->SetActive(true);
    SceneObject* plain = SceneObject::Create("plain");  // no scroller: skipped
    plain->GetTransform()->SetParent(group->GetTransform(), false);

    auto* g = group->AddComponent<GroupScrollUV>();
    g->GetChilds();
    EXPECT_EQ(g->ScrollerCount(), 1u);
    g->_auto = true;
    StepFrames(60, 1.0f / 60);
    EXPECT_NEAR(rawImage->UvRect().x, 0.25f, 1e-3f);
    EXPECT_EQ(rawImage->UvRect().width, 2);  // size kept

    SceneObject* bare = SceneObject::Create("bare");
    bare->AddComponent<ImageScrollUV>()->Scroll(1);  // nothing to scroll: a warning, no crash
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning, "ImageScrollUV on bare: no surface to scroll"));
}

}  // namespace
