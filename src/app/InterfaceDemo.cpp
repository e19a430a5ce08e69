#include "app/InterfaceDemo.h"

#include <string>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Placing.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiSystem.h"

namespace chimney::app {

using namespace hearth;

namespace {

// The look: deep blue panels at 85 % with a light border, warm buttons, white text with a
// soft shadow.
const Color PANEL{0.05f, 0.09f, 0.25f, 0.85f};
const Color BUTTON{0.85f, 0.27f, 0.23f, 1};
const Color WELL{0.02f, 0.04f, 0.14f, 0.9f};
const Color ACCENT{0.24f, 1.0f, 0.43f, 1};

struct Kit {
    std::shared_ptr<UiSprite> rounded;   // nine-sliced panel and button shape with a border
    std::shared_ptr<UiSprite> plain;     // nine-sliced, no border
    std::shared_ptr<UiSprite> circle;
};

Label* Text(SceneObject* parent, const std::string& text, float size, TextAnchor align = TextAnchor::MiddleCenter) {
    SceneObject* o = CreateUiObject("Text", parent);
    Fill(o);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(size);
    label->SetAlignment(align);
    label->SetText(text);
    label->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    return label;
}

Image* Box(SceneObject* parent, const char* name, const std::shared_ptr<UiSprite>& sprite, Color color) {
    SceneObject* o = CreateUiObject(name, parent);
    auto* image = o->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetType(Image::Type::Sliced);
    image->SetColor(color);
    return image;
}

// A row of the left column, laid out by the column's vertical group.
SceneObject* Row(SceneObject* column, const char* name, float height) {
    SceneObject* o = CreateUiObject(name, column);
    auto* e = o->AddComponent<LayoutElement>();
    e->SetPreferredHeight(height);
    e->SetMinHeight(height);
    e->SetFlexibleHeight(0);
    return o;
}

Button* MakeButton(SceneObject* parent, const Kit& kit, const char* name, const std::string& caption) {
    Image* image = Box(parent, name, kit.rounded, BUTTON);
    auto* button = image->GetSceneObject()->AddComponent<Button>();
    Text(image->GetSceneObject(), caption, 28)->SetStyle(FontStyle::Bold);
    return button;
}

}  // namespace

void AddInterfaceDemo() {
    InputSystem::Get();  // the mouse, touches and keys from SDL
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    Kit kit;
    kit.rounded = UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 2.5f, 0.78f), Vector4(22));
    kit.plain = UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 0, 1), Vector4(22));
    kit.circle = UiSprite::Create(UiTexture::MakeCircle(64));

    SceneObject* canvas = CreateCanvas("Interface Demo", {1280, 720}, 0.5f, 10);
    Image* panel = Box(canvas, "Panel", kit.rounded, PANEL);
    Place(panel->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 600});
    SceneObject* p = panel->GetSceneObject();

    // Left: a column of controls arranged by a vertical layout group.
    SceneObject* column = CreateUiObject("Controls", p);
    Place(column, {0, 0}, {0, 1}, {40, 0}, {540, -60}, {0, 0.5f});
    auto* layout = column->AddComponent<VerticalLayoutGroup>();
    layout->Spacing = 14;
    layout->ChildForceExpandHeight = false;

    Label* title = Text(Row(column, "Title", 64), "Chimney <color=#FFC56B>Drop</color>", 48, TextAnchor::MiddleLeft);
    title->SetStyle(FontStyle::Bold);
    Text(Row(column, "Body", 56),
         "Rich text: <b>bold</b>, <i>italic</i>, <color=#3CFF6E>green</color>, <color=red>red</color> and "
         "<size=30>big</size>. A <b>broken <i>tag</b> shows as text.",
         20, TextAnchor::UpperLeft);
    Label* status = Text(Row(column, "Status", 28), "Click, drag, scroll or type.", 20, TextAnchor::MiddleLeft);
    status->SetColor({0.8f, 0.86f, 1, 1});

    SceneObject* buttons = Row(column, "Buttons", 72);
    auto* buttonRow = buttons->AddComponent<HorizontalLayoutGroup>();
    buttonRow->Spacing = 16;
    int clicks = 0;
    Button* play = MakeButton(buttons, kit, "Play", "Play");
    play->OnClick.AddCallable(
        [status, clicks]() mutable {
            ++clicks;
            status->SetText(Format("<b>Play</b> clicked {0} time(s)", clicks));
        },
        status);
    Button* settings = MakeButton(buttons, kit, "Settings", "Settings");
    settings->OnClick.AddCallable([status] { status->SetText("<b>Settings</b> clicked"); }, status);
    Button* disabled = MakeButton(buttons, kit, "Disabled", "Disabled");
    disabled->SetInteractable(false);

    // Toggle: a box with a check mark and its caption.
    SceneObject* toggleRow = Row(column, "Music", 44);
    Image* toggleBox = Box(toggleRow, "Toggle", kit.rounded, {0.9f, 0.93f, 1, 1});
    Place(toggleBox->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {22, 0}, {44, 44});
    auto* toggle = toggleBox->GetSceneObject()->AddComponent<Toggle>();
    Image* check = Box(toggleBox->GetSceneObject(), "Check", kit.plain, ACCENT);
    Fill(check->GetSceneObject(), 9);
    toggle->SetCheckGraphic(check);
    Label* toggleText = Text(toggleRow, "Music on", 22, TextAnchor::MiddleLeft);
    Place(toggleText->GetSceneObject(), {0, 0}, {1, 1}, {30, 0}, {-60, 0});
    toggle->OnValueChanged.AddCallable([toggleText](bool on) { toggleText->SetText(on ? "Music on" : "Music <color=grey>off</color>"); },
                                       toggleText);

    // Slider with its value.
    SceneObject* sliderRow = Row(column, "Volume", 36);
    Image* track = Box(sliderRow, "Slider", kit.plain, WELL);
    Place(track->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {0, 0}, {380, 16}, {0, 0.5f});
    auto* slider = track->GetSceneObject()->AddComponent<Slider>();
    slider->SetTransition(Selectable::Transition::None);
    SceneObject* fillArea = CreateUiObject("Fill Area", track->GetSceneObject());
    Fill(fillArea);
    Image* fill = Box(fillArea, "Fill", kit.plain, ACCENT);
    Fill(fill->GetSceneObject());
    SceneObject* handleArea = CreateUiObject("Handle Area", track->GetSceneObject());
    Fill(handleArea);
    Image* handle = Box(handleArea, "Handle", kit.circle, Colors::White);
    handle->SetType(Image::Type::Simple);
    Place(handle->GetSceneObject(), {0, 0}, {0, 1}, {0, 0}, {36, 20});
    slider->SetFillRect(fill->GetRectTransform());
    slider->SetHandleRect(handle->GetRectTransform());
    slider->SetTargetGraphic(handle);
    Label* volume = Text(sliderRow, "Volume 70 %", 22, TextAnchor::MiddleLeft);
    Place(volume->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {400, 0}, {160, 36}, {0, 0.5f});
    slider->OnValueChanged.AddCallable([volume](float v) { volume->SetText(Format("Volume {0:F0} %", v * 100)); }, volume);
    slider->SetValue(0.7f);

    // Dropdown: caption, arrow, and a template list shown as a popup.
    SceneObject* dropdownRow = Row(column, "Difficulty", 48);
    Image* box = Box(dropdownRow, "Dropdown", kit.rounded, {0.16f, 0.23f, 0.48f, 1});
    Place(box->GetSceneObject(), {0, 0}, {0, 1}, {0, 0}, {300, 0}, {0, 0.5f});
    auto* dropdown = box->GetSceneObject()->AddComponent<Dropdown>();
    Label* caption = Text(box->GetSceneObject(), "", 22, TextAnchor::MiddleLeft);
    Place(caption->GetSceneObject(), {0, 0}, {1, 1}, {-12, 0}, {-64, 0});
    Label* arrow = Text(box->GetSceneObject(), "\xE2\x96\xBC", 18, TextAnchor::MiddleRight);
    Place(arrow->GetSceneObject(), {0, 0}, {1, 1}, {-16, 0}, {0, 0});
    Image* templ = Box(box->GetSceneObject(), "Template", kit.rounded, {0.1f, 0.15f, 0.36f, 1});
    Place(templ->GetSceneObject(), {0, 0}, {1, 0}, {0, -4}, {0, 160}, {0.5f, 1});
    SceneObject* item = CreateUiObject("Item", templ->GetSceneObject());
    Place(item, {0, 1}, {1, 1}, {0, -6}, {-12, 40}, {0.5f, 1});
    Image* itemBack = item->AddComponent<Image>();
    itemBack->SetColor({1, 1, 1, 0});
    auto* itemToggle = item->AddComponent<Toggle>();
    itemToggle->Colors().highlighted = {1, 1, 1, 1};
    Image* itemCheck = Box(item, "Check", kit.plain, {0.45f, 0.62f, 1, 0.35f});
    Fill(itemCheck->GetSceneObject(), 2);
    itemToggle->SetCheckGraphic(itemCheck);
    itemToggle->SetTargetGraphic(itemBack);
    auto* itemData = item->AddComponent<DropdownItem>();
    itemData->ItemToggle = Ref<Toggle>(itemToggle);
    itemData->Text = Ref<Label>(Text(item, "", 22, TextAnchor::MiddleLeft));
    Place(itemData->Text->GetSceneObject(), {0, 0}, {1, 1}, {0, 0}, {-28, 0});
    dropdown->SetTemplate(templ->GetRectTransform());
    dropdown->SetCaptionText(caption);
    dropdown->AddOptions({"Easy", "Normal", "Hard"});
    dropdown->SetValue(1);
    dropdown->OnValueChanged.AddCallable(
        [status, dropdown](int v) { status->SetText("Difficulty: <b>" + dropdown->Options()[v].text + "</b>"); }, status);

    // A name field.
    SceneObject* nameRow = Row(column, "Name", 48);
    Image* field = Box(nameRow, "Name Field", kit.rounded, WELL);
    Place(field->GetSceneObject(), {0, 0}, {0, 1}, {0, 0}, {300, 0}, {0, 0.5f});
    auto* input = field->GetSceneObject()->AddComponent<InputField>();
    Label* typed = Text(field->GetSceneObject(), "", 22, TextAnchor::MiddleLeft);
    Place(typed->GetSceneObject(), {0, 0}, {1, 1}, {0, 0}, {-28, 0});
    Label* placeholder = Text(field->GetSceneObject(), "<i>Your name</i>", 22, TextAnchor::MiddleLeft);
    Place(placeholder->GetSceneObject(), {0, 0}, {1, 1}, {0, 0}, {-28, 0});
    placeholder->SetColor({1, 1, 1, 0.45f});
    input->SetTextComponent(typed);
    input->SetPlaceholder(placeholder);
    input->CharacterLimit = 16;
    input->Content = InputField::ContentType::Name;
    input->OnEndEdit.AddCallable([status](const std::string& name) { status->SetText("Hello, <b>" + name + "</b>"); }, status);

    // Right: a scroll view of 100 rows with a scrollbar.
    Image* view = Box(p, "Scroll View", kit.rounded, WELL);
    Place(view->GetSceneObject(), {1, 0}, {1, 1}, {-40, 0}, {360, -60}, {1, 0.5f});
    auto* scroll = view->GetSceneObject()->AddComponent<ScrollRect>();
    scroll->Horizontal = false;
    SceneObject* viewport = CreateUiObject("Viewport", view->GetSceneObject());
    Place(viewport, {0, 0}, {1, 1}, {-12, 0}, {-40, -16});
    viewport->AddComponent<RectMask2D>();
    SceneObject* content = CreateUiObject("Content", viewport);
    Place(content, {0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1});
    auto* rows = content->AddComponent<VerticalLayoutGroup>();
    rows->Spacing = 4;
    rows->Padding = {6, 6, 6, 6};
    rows->ChildForceExpandHeight = false;
    auto* fitter = content->AddComponent<ContentSizeFitter>();
    fitter->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 1; i <= 100; ++i) {
        Image* row = Box(content, "Row", kit.plain, i % 2 ? Color{0.2f, 0.28f, 0.55f, 0.9f} : Color{0.14f, 0.2f, 0.44f, 0.9f});
        auto* e = row->GetSceneObject()->AddComponent<LayoutElement>();
        e->SetPreferredHeight(44);
        Text(row->GetSceneObject(), Format(i % 10 == 0 ? "<b>Row {0}</b>  <color=#FFC56B>★</color>" : "Row {0}", i), 22,
             TextAnchor::MiddleLeft)
            ->GetRectTransform()
            ->SetSizeDelta({-24, 0});
    }
    scroll->SetContent(content->GetComponent<RectTransform>());
    scroll->SetViewport(viewport->GetComponent<RectTransform>());
    Image* bar = Box(view->GetSceneObject(), "Scrollbar", kit.plain, {1, 1, 1, 0.12f});
    Place(bar->GetSceneObject(), {1, 0}, {1, 1}, {-8, 0}, {12, -24}, {1, 0.5f});
    auto* scrollbar = bar->GetSceneObject()->AddComponent<Scrollbar>();
    scrollbar->SetDirection(SliderDirection::BottomToTop);
    SceneObject* sliding = CreateUiObject("Sliding Area", bar->GetSceneObject());
    Fill(sliding);
    Image* barHandle = Box(sliding, "Handle", kit.plain, {1, 1, 1, 0.6f});
    Fill(barHandle->GetSceneObject());
    scrollbar->SetHandleRect(barHandle->GetRectTransform());
    scrollbar->SetTargetGraphic(barHandle);
    scroll->SetVerticalScrollbar(scrollbar);
    scrollbar->SetValueWithoutNotify(1);

    // A small button in the top-left corner shows and hides the panel, so the street shows.
    Button* showHide = MakeButton(canvas, kit, "Panel Button", "Panel");
    Place(showHide->GetSceneObject(), {0, 1}, {0, 1}, {16, -16}, {130, 48}, {0, 1});
    showHide->GetSceneObject()->GetComponentInChildren<Label>()->SetFontSize(22);
    showHide->OnClick.AddCallable([p] { p->SetActive(!p->IsActiveSelf()); }, p);

    Log::Info("Interface demo: a panel of buttons, a toggle, a slider, a dropdown, a name field and 100 rows");
}

}  // namespace chimney::app
