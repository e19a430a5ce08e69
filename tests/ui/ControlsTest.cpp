// Controls driven by scripted input: slider, toggles, dropdown, scroll rect, input field.
#include <gtest/gtest.h>

#include "engine/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "UiFixture.h"

using namespace hearth;

namespace {

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        script = &ScriptedInput::Install();
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
        canvas = MakeCanvas();
    }
    void Click(Vector2 at) {
        script->MoveTo(at);
        Step();
        script->Press(at);
        Step();
        script->Release();
        Step();
    }
    // A slider of 400 x 20 at (100, 100): a fill area and a handle area spanning it.
    Slider* MakeSlider() {
        auto* background = MakeRect<Image>(canvas, {100, 100, 400, 20}, "Slider");
        auto* slider = background->GetSceneObject()->AddComponent<Slider>();
        auto* fillArea = CreateUiObject("Fill Area", background->GetSceneObject())->GetComponent<RectTransform>();
        fillArea->SetAnchors(Vector2(0), Vector2(1));
        fillArea->SetSizeDelta(Vector2(0));
        auto* fill = CreateUiObject("Fill", fillArea->GetSceneObject());
        fill->AddComponent<Panel>()->SetRaycastTarget(false);
        fill->GetComponent<RectTransform>()->SetSizeDelta(Vector2(0));
        auto* handleArea = CreateUiObject("Handle Area", background->GetSceneObject())->GetComponent<RectTransform>();
        handleArea->SetAnchors(Vector2(0), Vector2(1));
        handleArea->SetSizeDelta(Vector2(0));
        auto* handle = CreateUiObject("Handle", handleArea->GetSceneObject());
        handle->AddComponent<Image>();
        handle->GetComponent<RectTransform>()->SetSizeDelta({20, 0});
        slider->SetFillRect(fill->GetComponent<RectTransform>());
        slider->SetHandleRect(handle->GetComponent<RectTransform>());
        return slider;
    }
    ScriptedInput* script = nullptr;
    SceneObject* canvas = nullptr;
};

}  // namespace

TEST_F(ControlsTest, SliderValuesFromClicksDragsKeysAndCode) {
    Slider* slider = MakeSlider();
    slider->SetRange(0, 10);
    std::vector<float> seen;
    slider->OnValueChanged.AddCallable([&](float v) { seen.push_back(v); });

    Click({200, 110});  // a quarter of the way along
    EXPECT_NEAR(slider->Value(), 2.5f, 1e-3f);
    EXPECT_NEAR(slider->FillRect()->GetRect().width, 100, 1e-3f);

    // The handle follows a drag (no threshold) and the value stops at the ends.
    script->Press({300, 110});
    Step();
    EXPECT_NEAR(slider->Value(), 5.0f, 1e-3f);
    script->MoveTo({340, 110});
    Step();
    EXPECT_NEAR(slider->Value(), 6.0f, 1e-3f);
    script->MoveTo({900, 110});
    Step();
    EXPECT_EQ(slider->Value(), 10.0f);
    script->Release();
    Step();

    slider->SetWholeNumbers(true);
    slider->SetValue(3.4f);
    EXPECT_EQ(slider->Value(), 3.0f);
    slider->SetValue(std::numeric_limits<float>::quiet_NaN());  // broken input lands on the minimum
    EXPECT_EQ(slider->Value(), 0.0f);
    slider->SetDirection(SliderDirection::RightToLeft);
    Click({200, 110});
    EXPECT_NEAR(slider->Value(), 8.0f, 1e-3f);  // 7.5 from the right, rounded
    size_t events = seen.size();
    slider->SetValueWithoutNotify(1);
    EXPECT_EQ(seen.size(), events);

    // Arrow keys step the selected slider (right is towards the minimum when reversed).
    EventSystem::Current()->SetSelected(slider->GetSceneObject());
    script->Tap("right");
    StepFrames(2);
    EXPECT_EQ(slider->Value(), 0.0f);
}

TEST_F(ControlsTest, TogglesInAGroupKeepOneOn) {
    auto* groupObject = MakeRect<RectTransform>(canvas, {0, 0, 1280, 720}, "Group")->GetSceneObject();
    auto* group = groupObject->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    int changes = 0;
    for (int i = 0; i < 3; ++i) {
        auto* image = MakeRect<Image>(groupObject, {100.0f + 100 * i, 100, 80, 80}, "Toggle");
        auto* toggle = image->GetSceneObject()->AddComponent<Toggle>();
        toggle->SetIsOnWithoutNotify(i == 0);
        toggle->SetGroup(group);
        toggle->OnValueChanged.AddCallable([&](bool) { ++changes; });
        toggles.push_back(toggle);
    }
    Click({340, 140});
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[2]->IsOn());
    EXPECT_EQ(changes, 2);  // one off, one on
    Click({340, 140});      // the only one on stays on
    EXPECT_TRUE(toggles[2]->IsOn());
    group->AllowSwitchOff = true;
    Click({340, 140});
    EXPECT_FALSE(group->AnyTogglesOn());

    // A handler that destroys its toggle while the group is notifying.
    toggles[1]->SetIsOn(true);
    toggles[1]->OnValueChanged.AddCallable([&](bool on) {
        if (!on) DestroyImmediate(toggles[1]->GetSceneObject());
    });
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[0]->IsOn());
    EXPECT_EQ(group->Toggles().size(), 2u);
}

TEST_F(ControlsTest, DropdownOpensPicksAndClosesOnAnOutsideClick) {
    auto* box = MakeRect<Image>(canvas, {100, 500, 300, 50}, "Dropdown");
    auto* dropdown = box->GetSceneObject()->AddComponent<Dropdown>();
    auto* caption = CreateUiObject("Label", box->GetSceneObject())->AddComponent<Label>();
    caption->GetRectTransform()->SetSizeDelta({300, 50});
    // The template: a list of 300 x 40 rows hanging below the box.
    auto* templ = CreateUiObject("Template", box->GetSceneObject())->GetComponent<RectTransform>();
    templ->SetAnchors({0, 0}, {1, 0});
    templ->SetPivot({0.5f, 1});
    templ->SetSizeDelta({0, 160});
    templ->GetSceneObject()->AddComponent<Image>();
    auto* item = CreateUiObject("Item", templ->GetSceneObject());
    auto* itemRect = item->GetComponent<RectTransform>();
    itemRect->SetAnchors({0, 1}, {1, 1});
    itemRect->SetPivot({0.5f, 1});
    itemRect->SetSizeDelta({0, 40});
    item->AddComponent<Image>();
    auto* itemLabel = CreateUiObject("Item Label", item)->AddComponent<Label>();
    auto* dropdownItem = item->AddComponent<DropdownItem>();
    dropdownItem->ItemToggle = Ref<Toggle>(item->AddComponent<Toggle>());
    dropdownItem->Text = Ref<Label>(itemLabel);
    dropdown->SetTemplate(templ);
    dropdown->SetCaptionText(caption);
    dropdown->AddOptions({"Easy", "Normal", "Hard"});
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(caption->Text(), "Easy");
    EXPECT_FALSE(templ->GetSceneObject()->IsActiveSelf());
    int changes = 0;
    dropdown->OnValueChanged.AddCallable([&](int) { ++changes; });

    Click({250, 525});
    ASSERT_TRUE(dropdown->IsExpanded());
    // Rows below the box: "Hard" is the third, 80..120 below its bottom edge.
    Click({250, 500 - 100});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(caption->Text(), "Hard");
    EXPECT_EQ(changes, 1);
    Step();  // the closed list is gone at the end of its frame
    EXPECT_EQ(World::Get().FindByName("Dropdown List"), nullptr);

    Click({250, 525});
    ASSERT_TRUE(dropdown->IsExpanded());
    Click({1000, 100});  // outside: closes without a change
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(changes, 1);

    dropdown->SetValue(99);
    EXPECT_EQ(dropdown->Value(), 2);
    dropdown->ClearOptions();
    EXPECT_EQ(dropdown->Value(), -1);
    EXPECT_EQ(caption->Text(), "");
    Click({250, 525});  // an empty list still opens and closes cleanly
    Click({1000, 100});
    EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(ControlsTest, ScrollRectClampsSpringsBackAndCoasts) {
    // A 300 x 300 viewport over a 300 x 1000 content anchored at its top.
    auto* view = MakeRect<Image>(canvas, {100, 100, 300, 300}, "View");
    view->GetSceneObject()->AddComponent<RectMask2D>();
    auto* scroll = view->GetSceneObject()->AddComponent<ScrollRect>();
    auto* content = CreateUiObject("Content", view->GetSceneObject())->GetComponent<RectTransform>();
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 1000});
    scroll->SetContent(content);
    scroll->Horizontal = false;
    Step();
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1.0f, 1e-3f);  // at the top

    // Clamped: dragging past the top end stays at the end.
    scroll->Movement = ScrollRect::MovementType::Clamped;
    script->Press({250, 250});
    Step();
    script->MoveTo({250, 200});  // pull the content down: past the top
    Step();
    script->MoveTo({250, 150});
    Step();
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3f);
    script->MoveTo({250, 350});  // up by 150 from where the drag began
    Step();
    EXPECT_NEAR(content->AnchoredPosition().y, 150, 1e-3f);
    script->Release();
    Step();

    // Elastic: over the edge while held, springing back after release.
    scroll->Movement = ScrollRect::MovementType::Elastic;
    scroll->Inertia = false;
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3f);
    script->Press({250, 250});
    Step();
    script->MoveTo({250, 240});  // the drag begins here
    Step();
    script->MoveTo({250, 140});
    Step();
    float pulled = content->AnchoredPosition().y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -100);  // follows less than the pointer's 100
    script->Release();
    Step();
    StepFrames(6);
    float partway = content->AnchoredPosition().y;
    EXPECT_GT(partway, pulled);
    StepFrames(60);
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 0.5f);

    // Inertia: a fast flick keeps moving after release, slowing down.
    scroll->Inertia = true;
    script->Press({250, 150});
    Step();
    for (int i = 1; i <= 4; ++i) {
        script->MoveTo({250, 150 + 40.0f * i});
        Step();
    }
    script->Release();
    Step();
    float released = content->AnchoredPosition().y;
    EXPECT_GT(scroll->Velocity().y, 0);
    StepFrames(10);
    EXPECT_GT(content->AnchoredPosition().y, released);

    // The wheel scrolls, and normalized positions set from code are read back.
    scroll->StopMovement();
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(content->AnchoredPosition().y, 350, 1e-2f);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-4f);
    script->MoveTo({250, 250});
    script->Scroll(-1);  // towards the user: further down the list
    Step();
    EXPECT_NEAR(content->AnchoredPosition().y, 350 + scroll->ScrollSensitivity, 1e-2f);
}

TEST_F(ControlsTest, InputFieldTakesFilteredTypedText) {
    auto* box = MakeRect<Image>(canvas, {100, 100, 300, 50}, "Name");
    auto* field = box->GetSceneObject()->AddComponent<InputField>();
    auto* text = CreateUiObject("Text", box->GetSceneObject())->AddComponent<Label>();
    text->GetRectTransform()->SetSizeDelta({280, 40});
    text->SetFontSize(20);
    auto* placeholder = CreateUiObject("Placeholder", box->GetSceneObject())->AddComponent<Label>();
    placeholder->SetText("Your name");
    field->SetTextComponent(text);
    field->SetPlaceholder(placeholder);
    field->CharacterLimit = 6;
    std::string ended;
    field->OnEndEdit.AddCallable([&](const std::string& s) { ended = s; });
    EXPECT_TRUE(placeholder->IsEnabled());

    Click({200, 125});
    ASSERT_TRUE(field->IsFocused());
    UiSystem::Get().QueueText("Zoë\n\x01 <b>");  // a line feed and a control byte never enter
    Step();
    EXPECT_EQ(field->Text(), "Zoë <b");  // six characters, the rest cut
    EXPECT_EQ(text->Text(), "Zoë <b");
    EXPECT_FALSE(placeholder->IsEnabled());
    field->Backspace();
    field->Backspace();
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->Text(), "Zo");  // a two-byte character goes whole
    // The caret stands after the text before it.
    Transform* caret = text->GetTransform()->Find("Caret");
    ASSERT_NE(caret, nullptr);
    float atEnd = caret->GetSceneObject()->GetComponent<RectTransform>()->AnchoredPosition().x;
    field->MoveCaret(-1);
    float beforeO = caret->GetSceneObject()->GetComponent<RectTransform>()->AnchoredPosition().x;
    EXPECT_NEAR(atEnd - beforeO, 1253 * 20.0f / 2048.0f, 1.0f);  // the width of "o" at 20 px
    field->InsertText("e");
    EXPECT_EQ(field->Text(), "Zeo");
    script->Tap("return");
    StepFrames(2);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, "Zeo");

    field->Content = InputField::ContentType::IntegerNumber;
    field->SetText("-12a3-4");
    EXPECT_EQ(field->Text(), "-1234");
    field->Content = InputField::ContentType::Alphanumeric;
    field->SetText("AB-12 cd");
    EXPECT_EQ(field->Text(), "AB12cd");
}

TEST_F(ControlsTest, ValueHandlersThatChangeTheirOwnControl) {
    Slider* slider = MakeSlider();
    slider->SetRange(0, 10);
    int raised = 0;
    // A handler that snaps the value back: it raises once more, then settles.
    slider->OnValueChanged.AddCallable([&](float v) {
        ++raised;
        if (v > 5) slider->SetValue(5);
    });
    slider->SetValue(8);
    EXPECT_EQ(slider->Value(), 5.0f);
    EXPECT_EQ(raised, 2);

    // A handler that destroys the slider while the pointer drags it.
    slider->OnValueChanged.AddCallable([&](float) { DestroyImmediate(slider->GetSceneObject()); });
    script->Press({450, 110});
    Step();
    script->MoveTo({470, 110});
    Step();
    script->Release();
    Step();
    EXPECT_EQ(World::Get().FindByName("Slider"), nullptr);
}
