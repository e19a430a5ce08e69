#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"
#include "toolbox/ext/ui/RectTransformExtension.h"

using namespace chimney;
using hearth::RectTransform;
using hearth::Vector2;

namespace {

class LayoutRectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::SceneObject* root = hearth::SceneObject::Create("root");
        _parent = root->AddComponent<RectTransform>();
        _parent->SetSizeDelta({200, 100});
        hearth::SceneObject* child = hearth::SceneObject::Create("child");
        child->GetTransform()->SetParent(root->GetTransform(), false);
        _child = child->AddComponent<RectTransform>();
        _child->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        _child->SetSizeDelta({50, 20});
        _image = child->AddComponent<hearth::Image>();
    }
    RectTransform* _parent = nullptr;
    RectTransform* _child = nullptr;
    hearth::Image* _image = nullptr;
};

TEST_F(LayoutRectTest, SizesAboutThePivotAndAnchorsOntoCorners) {
    RectTransformExtension::SetSize(*_child, {80, 40});
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(80, 40));
    EXPECT_EQ(_child->AnchoredPosition(), Vector2(0));  // the centre stayed

    RectTransformExtension::AnchorToCorners(*_child);
    EXPECT_EQ(_child->OffsetMin(), Vector2(0));
    EXPECT_EQ(_child->OffsetMax(), Vector2(0));
    EXPECT_NEAR(_child->AnchorMin().x, 0.3f, 1e-5f);
    EXPECT_NEAR(_child->AnchorMax().y, 0.7f, 1e-5f);
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(80, 40));
    RectTransformExtension::AnchorToCorners(*_parent);  // no parent: nothing
    EXPECT_EQ(RectTransformExtension::GetSize(*_parent), Vector2(200, 100));

    RectTransformExtension::Center(*_child, true);
    RectTransformExtension::SetSize(*_child, {20, 10});
    RectTransformExtension::SetBottomLeftPosition(*_child, {10, 10});
    EXPECT_EQ(Vector2(_child->GetTransform()->LocalPosition()), Vector2(20, 15));
    RectTransformExtension::SetRightTopPosition(*_child, {10, 10});
    EXPECT_EQ(Vector2(_child->GetTransform()->LocalPosition()), Vector2(0, 5));
}

TEST_F(LayoutRectTest, GraphicsShrinkOrGrowToTheirLimits) {
    RectTransformExtension::SetSize(*_child, {80, 40});
    GraphicExtension::ClampSize(*_image, 100, 10);  // r = 4
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(20, 10));
    GraphicExtension::ClampSize(*_image, 100, 100);  // fits: unchanged
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(20, 10));
    GraphicExtension::ExtendSize(*_image, 200, 0);  // the height unbounded
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(200, 100));
    GraphicExtension::ExtendSize(*_image, 0, -5);  // no limit at all: nothing
    EXPECT_EQ(RectTransformExtension::GetSize(*_child), Vector2(200, 100));
}

}  // namespace
