#pragma once
// A fresh world with a 1280 x 720 screen and helpers to build interface trees.
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiSystem.h"
#include "support/EngineFixture.h"

namespace hearth::testing {

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(1280, 720);
    }

    // A constant-pixel-size overlay canvas: canvas units are screen pixels.
    SceneObject* MakeCanvas(int order = 0, const char* name = "Canvas") {
        SceneObject* o = CreateCanvas(name);
        o->GetComponent<CanvasScaler>()->UiScaleMode = CanvasScaleMode::ConstantPixelSize;
        o->GetComponent<Canvas>()->SetSortingOrder(order);
        UiSystem::Get().UpdateCanvases();
        return o;
    }

    // An element placed by its lower-left corner and size inside a full-size parent.
    template <typename T = Panel>
    T* MakeRect(SceneObject* parent, UiRect r, const char* name = "Element") {
        SceneObject* o = CreateUiObject(name, parent);
        RectTransform* rt = o->GetComponent<RectTransform>();
        rt->SetAnchors(Vector2(0), Vector2(0));
        rt->SetPivot(Vector2(0));
        rt->SetSizeDelta(r.Size());
        rt->SetAnchoredPosition(r.Min());
        if constexpr (std::is_same_v<T, RectTransform>)
            return rt;
        else
            return o->AddComponent<T>();
    }
};

}  // namespace hearth::testing

using hearth::testing::UiTest;
