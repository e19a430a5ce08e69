#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "support/EngineFixture.h"
#include "ui/InterfaceWidgets.h"

using namespace hearth;
using namespace chimney;

namespace {

class InterfaceWidgetsTest : public EngineTest {
protected:
    SceneObject* Canvas() {
        if (!_canvas) _canvas = CreateCanvas("Canvas");
        return _canvas;
    }
    static void Press(HoldingButton* b) {
        PointerEventData data;
        data.button = PointerButton::Left;
        b->OnPointerDown(data);
    }
    static void Release(HoldingButton* b) {
        PointerEventData data;
        data.button = PointerButton::Left;
        b->OnPointerUp(data);
    }
    SceneObject* _canvas = nullptr;
};

TEST_F(InterfaceWidgetsTest, TheDragThresholdGrowsWithTheScreenDensityAndNeverShrinks) {
    struct Case {
        int threshold;
        float dpi;
        int expected;
    };
    for (Case c : {Case{10, 480, 30}, Case{10, 120, 10}, Case{10, 160, 10}, Case{10, 0, 10},
                   Case{10, std::numeric_limits<float>::quiet_NaN(), 10}, Case{10, 1e30f, 1000000000}})
        EXPECT_EQ(AutoDragThreshold::ScaledThreshold(c.threshold, c.dpi), c.expected) << c.dpi;
    Screen::SetDpi(480);
    SceneObject* o = SceneObject::Create("EventSystem");
    auto* events = o->AddComponent<EventSystem>();
    events->PixelDragThreshold = 10;
    o->AddComponent<AutoDragThreshold>();
    EXPECT_EQ(events->PixelDragThreshold, 30);
}

TEST_F(InterfaceWidgetsTest, AHoldingButtonCompletesOncePerPressAndAReleaseOnThePressFrameRaisesNothing) {
    SceneObject* o = CreateUiObject("Hold", Canvas());
    auto* hold = o->AddComponent<HoldingButton>();
    int floats = 0, ints = 0, completes = 0;
    hold->OnHoldingFloat.AddCallable([&](float) { ++floats; }, hold);
    hold->OnHoldingInt.AddCallable([&](int) { ++ints; }, hold);
    hold->OnCompleted.AddCallable([&] { ++completes; }, hold);
    Step();
    Press(hold);
    StepFrames(15, 0.1f);  // 1.5 seconds
    EXPECT_EQ(floats, 9);  // every frame before the first second: 0.1 .. 0.9
    EXPECT_EQ(ints, 0);    // the whole seconds stay 0 until completion
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(hold->IsCompleted());
    Release(hold);
    EXPECT_EQ(hold->TimeFloat(), 0);
    StepFrames(5, 0.1f);
    EXPECT_EQ(completes, 1);
    Press(hold);
    StepFrames(11, 0.1f);
    EXPECT_EQ(completes, 2);

    // Pressed and released before any frame: nothing is raised, nothing is held.
    floats = completes = 0;
    Release(hold);
    Press(hold);
    Release(hold);
    StepFrames(20, 0.1f);
    EXPECT_EQ(floats, 0);
    EXPECT_EQ(completes, 0);
    EXPECT_FALSE(hold->IsPressing());

    // A handler that destroys the button on completion.
    Ref<SceneObject> alive(o);
    hold->OnCompleted.AddCallable([o] { DestroyImmediate(o); }, hold);
    Press(hold);
    StepFrames(12, 0.1f);
    EXPECT_EQ(alive.Get(), nullptr);
}

TEST_F(InterfaceWidgetsTest, TheRainbowTextColoursEachCharacterAndMovesOneColourAStep) {
    SceneObject* o = CreateUiObject("Rainbow", Canvas());
    auto* label = o->AddComponent<Label>();
    label->SetText("a<b>b</b> c");
    auto* rainbow = o->AddComponent<TextColorChanger>();
    rainbow->_colors = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    rainbow->_interval = 10;  // the test steps by hand
    // Left to right, the markup dropped: a, b and c take colours 0, 2 and 1, the space stays plain.
    rainbow->Step();
    EXPECT_EQ(label->Text(), "<color=#FF0000>a</color><color=#0000FF>b</color> <color=#00FF00>c</color>");
    EXPECT_EQ(rainbow->OffsetColor(), 1);
    // The next step starts from colour 1.
    rainbow->Step();
    EXPECT_EQ(label->Text(), "<color=#00FF00>a</color><color=#FF0000>b</color> <color=#0000FF>c</color>");
    EXPECT_EQ(rainbow->OffsetColor(), 2);

    SceneObject* first = CreateUiObject("First", Canvas());
    first->SetActive(false);
    first->AddComponent<Label>()->SetText("ab c");
    auto* fresh = first->AddComponent<TextColorChanger>();
    fresh->_colors = rainbow->_colors;
    fresh->_interval = 10;
    first->SetActive(true);
    EXPECT_EQ(first->GetComponent<Label>()->Text(), "<color=#FF0000>a</color><color=#0000FF>b</color> <color=#00FF00>c</color>");
    EXPECT_EQ(fresh->OffsetColor(), 1);
    EXPECT_TRUE(first->GetComponent<Label>()->RichText());

    // No colours: nothing runs, the text stays.
    SceneObject* plain = CreateUiObject("Plain", Canvas());
    plain->AddComponent<Label>()->SetText("snow");
    plain->AddComponent<TextColorChanger>()->Step();
    StepFrames(3);
    EXPECT_EQ(plain->GetComponent<Label>()->Text(), "snow");
}

TEST_F(InterfaceWidgetsTest, APositionIsChosenByTheScreensAspectRatio) {
    UIPositionByAspect p;
    p._position21 = {21, 0};
    p._position169 = {169, 0};
    p._position53 = {53, 0};
    p._position1610 = {1610, 0};
    p._position32 = {32, 0};
    p._position43 = {43, 0};
    struct Case {
        float w, h, expected;
    };
    for (Case c : {Case{1920, 1200, 1610}, Case{1920, 1080, 169}, Case{2400, 1080, 21}, Case{1080, 1920, 169},
                   Case{1280, 768, 53}, Case{960, 640, 32}, Case{1024, 768, 43}, Case{0, 0, 43}})
        EXPECT_EQ(p.PositionFor(c.w, c.h).x, c.expected) << c.w << "x" << c.h;
}

TEST_F(InterfaceWidgetsTest, ASettingGroupClickedTwiceTurnsBackFromWhereItStands) {
    SceneObject* panel = CreateUiObject("Panel", Canvas());
    Button* button = CreateUiObject("Settings", panel)->AddComponent<Button>();
    Image* icon = CreateUiObject("Icon", button->GetSceneObject())->AddComponent<Image>();
    Button* music = CreateUiObject("Music", panel)->AddComponent<Button>();
    music->GetComponent<RectTransform>()->SetAnchoredPosition({0, 200});
    panel->SetActive(false);  // set up before it goes live, as scene data is
    auto* group = panel->AddComponent<SettingGroup>();
    group->_settingButton = Ref<Button>(button);
    group->_settingIcon = Ref<Graphic>(icon);
    group->_selectables = {Ref<Selectable>(music)};
    panel->SetActive(true);
    UiSystem::Get().UpdateCanvases();
    const Vector3 shown = music->GetTransform()->Position();
    Step();
    // Hidden without animation at the start: folded into the icon, inactive.
    EXPECT_FALSE(music->GetSceneObject()->IsActiveSelf());
    const Vector3 folded = icon->GetTransform()->Position();
    button->OnClick.Raise();
    StepFrames(6, 0.025f);  // half the 0.3 s
    const Vector3 middle = music->GetTransform()->Position();
    EXPECT_GT(glm::distance(middle, folded), 1.0f);
    EXPECT_GT(glm::distance(middle, shown), 1.0f);
    EXPECT_FALSE(music->Interactable());  // not usable while moving
    button->OnClick.Raise();               // back, from where it stands
    Step(0.001f);
    EXPECT_LT(glm::distance(music->GetTransform()->Position(), middle), 2.0f);
    StepFrames(20, 0.025f);
    EXPECT_FALSE(group->IsShowing());
    EXPECT_FALSE(music->GetSceneObject()->IsActiveSelf());
    EXPECT_NEAR(glm::distance(music->GetTransform()->Position(), folded), 0.0f, 0.01f);
    group->ChangeState(false);
    EXPECT_TRUE(music->Interactable());
    EXPECT_NEAR(glm::distance(music->GetTransform()->Position(), shown), 0.0f, 0.01f);
    EXPECT_NEAR(icon->GetTransform()->LocalEulerAngles().z, 300.0f, 0.01f);
}

TEST_F(InterfaceWidgetsTest, TogglesSlidersFlipBooksAndDraggablesFollowTheirControls) {
    // The sliding knob and the toggle colour.
    SceneObject* t = CreateUiObject("Toggle", Canvas());
    auto* toggle = t->AddComponent<Toggle>();
    Image* knob = CreateUiObject("Knob", t)->AddComponent<Image>();
    toggle->SetIsOnWithoutNotify(false);
    auto* slide = t->AddComponent<ToggleSlider>();
    slide->_slider = Ref<Graphic>(knob);
    slide->_onPosition = {20, 0};
    slide->_offPosition = {-20, 0};
    auto* colour = t->AddComponent<ToggleColor>();
    colour->_graphics = {Ref<Graphic>(knob)};
    t->SetActive(false);
    t->SetActive(true);
    EXPECT_EQ(knob->GetRectTransform()->AnchoredPosition(), Vector2(-20, 0));
    EXPECT_FLOAT_EQ(knob->GetColor().a, 0.5f);
    toggle->SetIsOn(true);
    StepFrames(20, 0.02f);
    EXPECT_NEAR(knob->GetRectTransform()->AnchoredPosition().x, 20, 0.01f);
    EXPECT_FLOAT_EQ(knob->GetColor().a, 1.0f);

    // The slider's value label.
    SceneObject* s = CreateUiObject("Slider", Canvas());
    auto* slider = s->AddComponent<Slider>();
    Label* value = CreateUiObject("Value", s)->AddComponent<Label>();
    auto* sliderValue = s->AddComponent<SliderValue>();
    sliderValue->_text = Ref<Label>(value);
    sliderValue->_format = "{0:F2}";
    s->SetActive(false);
    s->SetActive(true);
    slider->SetValue(0.25f);
    EXPECT_EQ(value->Text(), "0.25");

    // A flip-book without frames does nothing; with three it cycles.
    SceneObject* f = CreateUiObject("Flip", Canvas());
    f->AddComponent<Image>();
    auto* empty = f->AddComponent<FrameByFrameImage>();
    StepFrames(3);
    EXPECT_EQ(empty->CurrentFrame(), -1);
    SceneObject* g = CreateUiObject("Flip3", Canvas());
    g->SetActive(false);
    Image* image = g->AddComponent<Image>();
    auto* flip = g->AddComponent<FrameByFrameImage>();
    for (int i = 0; i < 3; ++i) flip->_sprites.push_back(UiSprite::Create(std::make_shared<UiTexture>(8 + i, 8)));
    flip->_interval = 0.1f;
    g->SetActive(true);
    EXPECT_EQ(flip->CurrentFrame(), 0);
    StepFrames(6, 0.1f);
    EXPECT_EQ(flip->CurrentFrame(), 0);  // round again
    EXPECT_EQ(image->GetRectTransform()->SizeDelta().x, 8);

    // A draggable stays inside its frame.
    SceneObject* frameObject = CreateUiObject("Frame", Canvas());
    Place(frameObject, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    SceneObject* d = CreateUiObject("Drag", frameObject);
    Place(d, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 20});
    auto* drag = d->AddComponent<UIDraggable>();
    drag->_limitRectTransform = Ref<RectTransform>(frameObject->GetComponent<RectTransform>());
    const Vector3 start = d->GetTransform()->Position();
    const float scale = frameObject->GetTransform()->LossyScale().x;
    drag->DragBy({10000, 0});
    EXPECT_NEAR(d->GetTransform()->Position().x - start.x, 90 * scale, 0.01f);
    drag->_allowDragX = false;
    drag->DragBy({-50, -10000});
    EXPECT_NEAR(d->GetTransform()->Position().x - start.x, 90 * scale, 0.01f);
    EXPECT_NEAR(d->GetTransform()->Position().y - start.y, -40 * scale, 0.01f);
    drag->DragBy({std::numeric_limits<float>::quiet_NaN(), 0});
    EXPECT_TRUE(std::isfinite(d->GetTransform()->Position().x));
    drag->ResetAll();
    EXPECT_EQ(d->GetTransform()->Position(), start);

    // The version label.
    Application::SetVersion("1.2.3");
    SceneObject* v = CreateUiObject("Version", Canvas());
    v->SetActive(false);
    v->AddComponent<Label>();
    v->AddComponent<Version>()->_format = "v{0}";
    v->SetActive(true);
    EXPECT_EQ(v->GetComponent<Label>()->Text(), "v1.2.3");
}

}  // namespace
