#include "app/InterfaceDemo.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
#include "engine/ui/Reflow.h"
#include "engine/Application.h"
#include "engine/input/Input.h"
#include "platform/ui/Paint.h"
#include "ui/InterfaceWidgets.h"
#include "ui/OptimizeScrollView.h"

namespace chimney::app {

using namespace hearth;

namespace {

// The look: deep blue panels at 85 % with a light border, warm buttons, white text with a
// soft shadow.
const Color PANEL{0.05f, 0.09f, 0.25f, 0.85f};
const Color BUTTON{0.85f, 0.27f, 0.23f, 1};
// WELL backs the parts that look sunken: the slider track, the name field and the scroll view.
const Color WELL{0.02f, 0.04f, 0.14f, 0.9f};
const Color ACCENT{0.24f, 1.0f, 0.43f, 1};

// Built once in AddInterfaceDemo and shared by the images, which differ only in tint and size.
struct Kit {
    std::shared_ptr<UiSprite> rounded;   // nine-sliced panel and button shape with a border
    std::shared_ptr<UiSprite> plain;     // nine-sliced, no border
    std::shared_ptr<UiSprite> circle;
};

// The label starts out covering its parent; callers that need margins call Place on it again,
// which replaces that rectangle.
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

// The new object has no placement yet: the caller places it, unless a layout group on the parent
// does so.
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
    // With the minimum equal to the preferred height and no flexible share, the row keeps its
    // height whatever space the column has left.
    e->SetPreferredHeight(height);
    e->SetMinHeight(height);
    e->SetFlexibleHeight(0);
    return o;
}

// The caption is a child of the button's own object, so it can be reached later through
// GetComponentInChildren.
Button* MakeButton(SceneObject* parent, const Kit& kit, const char* name, const std::string& caption) {
    Image* image = Box(parent, name, kit.rounded, BUTTON);
    auto* button = image->GetSceneObject()->AddComponent<Button>();
    Text(image->GetSceneObject(), caption, 28)->SetStyle(FontStyle::Bold);
    return button;
}

// A row of the long list: its number, every tenth one starred.
class DemoListRow final : public Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(DemoListRow)

public:
    Ref<Label> _text;
    Ref<Image> _back;
    void DeclareFields(FieldList& f) override { f("_text", _text)("_back", _back); }
    void OnUpdateItem(int index) override {
        // Short texts: no heap for the label's string.
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, (index + 1) % 10 == 0 ? "Row %d *" : "Row %d", index + 1);
        if (Label* t = _text.Get()) t->SetText(buffer);
        if (Image* b = _back.Get()) b->SetColor(index % 2 ? Color{0.2f, 0.28f, 0.55f, 0.9f} : Color{0.14f, 0.2f, 0.44f, 0.9f});
    }
};

// A cell of the big grid: its row and column, in a checker of two blues.
class DemoGridCell final : public Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(DemoGridCell)

public:
    static constexpr int COLUMNS = 100;
    Ref<Label> _text;
    Ref<Image> _back;
    void DeclareFields(FieldList& f) override { f("_text", _text)("_back", _back); }
    void OnUpdateItem(int index) override {
        const int row = index / COLUMNS, column = index % COLUMNS;
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%d,%d", row, column);
        if (Label* t = _text.Get()) t->SetText(buffer);
        if (Image* b = _back.Get())
            b->SetColor((row + column) % 2 ? Color{0.16f, 0.23f, 0.43f, 0.95f} : Color{0.24f, 0.33f, 0.6f, 0.95f});
    }
};

// Shows where the pointer is in canvas units (the canvas conversions), when it moves.
class DemoPointerReadout final : public Behaviour {
    HEARTH_COMPONENT(DemoPointerReadout)

public:
    Ref<Label> _text;
    Ref<Canvas> _canvas;
    void DeclareFields(FieldList& f) override { f("_text", _text)("_canvas", _canvas); }

protected:
    void OnUpdate() override {
        const Vector3 mouse = Input::MousePosition();
        const Vector2 pointer(mouse.x, mouse.y);
        if (pointer == _last) return;
        _last = pointer;
        Canvas* canvas = _canvas.Get();
        Label* text = _text.Get();
        if (!canvas || !text) return;
        const Vector2 p = HelperCanvas::ScreenToCanvas(*canvas, pointer);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Pointer %.0f, %.0f", p.x, p.y);
        text->SetText(buffer);
    }

private:
    Vector2 _last{-1e9f};
};

// One card of the widgets page, its caption on top; wide: four a row, narrow: two.
SceneObject* WidgetCard(SceneObject* page, const Kit& kit, int index, const char* caption) {
    Image* card = Box(page, caption, kit.rounded, {0.1f, 0.15f, 0.36f, 0.92f});
    const int column = index % 4, row = index / 4;
    Place(card->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-450.0f + 300.0f * column, 140.0f - 290.0f * row}, {286, 276});
    Reflow::Add(*card->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {index % 2 ? 170.0f : -170.0f, 435.0f - 290.0f * (index / 2)},
                                           {326, 276}, {0.5f, 0.5f}});
    Label* title = Text(card->GetSceneObject(), caption, 22);
    title->SetStyle(FontStyle::Bold);
    title->SetColor({1.0f, 0.77f, 0.42f, 1});
    Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -26}, {-16, 36});
    return card->GetSceneObject();
}

SceneObject* AddWidgetsPage(SceneObject* canvas, const Kit& kit, Label* status) {
    Image* panel = Box(canvas, "Widgets", kit.rounded, PANEL);
    Place(panel->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {1240, 620});
    Reflow::Add(*panel->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {700, 1220}, {0.5f, 0.5f}});
    SceneObject* page = panel->GetSceneObject();

    // 1. Hold to confirm: the fill and the seconds follow the hold.
    SceneObject* holdCard = WidgetCard(page, kit, 0, "Hold button");
    Image* holdBack = Box(holdCard, "Hold", kit.rounded, BUTTON);
    Place(holdBack->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -10}, {200, 80});
    Image* holdFill = Box(holdBack->GetSceneObject(), "Fill", kit.plain, {1, 1, 1, 0.35f});
    Fill(holdFill->GetSceneObject(), 6);
    holdFill->SetType(Image::Type::Filled);
    holdFill->SetFillMethod(Image::FillMethod::Horizontal);
    holdFill->SetFillAmount(0);
    holdFill->SetRaycastTarget(false);
    Label* holdText = Text(holdBack->GetSceneObject(), "Hold 0 s", 26);
    holdText->SetStyle(FontStyle::Bold);
    auto* hold = holdBack->GetSceneObject()->AddComponent<HoldingButton>();
    hold->_holdingTime = 2.0f;
    hold->_text = Ref<Label>(holdText);
    hold->_format = "Hold {0} s";
    hold->_image = Ref<Image>(holdFill);
    hold->SetTargetGraphic(holdBack);
    hold->OnCompleted.AddCallable([status] { status->SetText("<b>Held</b> for two seconds"); }, status);
    Text(holdCard, "Press and hold for 2 s", 18)->GetRectTransform()->SetAnchoredPosition({0, -96});

    // 2. A settings button that fans its group out.
    SceneObject* groupCard = WidgetCard(page, kit, 1, "Settings group");
    Image* gear = Box(groupCard, "Gear Button", kit.circle, {0.16f, 0.23f, 0.43f, 1});
    gear->SetType(Image::Type::Simple);
    Place(gear->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-80, -60}, {72, 72});
    auto* gearButton = gear->GetSceneObject()->AddComponent<Button>();
    Image* gearIcon = Box(gear->GetSceneObject(), "Icon", nullptr, Colors::White);
    gearIcon->SetSprite(paint::MakeIcon(paint::Icon::Gear, 96));
    gearIcon->SetType(Image::Type::Simple);
    Fill(gearIcon->GetSceneObject(), 12);
    gearIcon->SetRaycastTarget(false);
    std::vector<Ref<Selectable>> fanned;
    const paint::Icon icons[] = {paint::Icon::Music, paint::Icon::Sound, paint::Icon::Vibrate};
    const Vector2 places[] = {{-80, 40}, {10, 20}, {40, -60}};
    for (int i = 0; i < 3; ++i) {
        Image* b = Box(groupCard, "Fanned", kit.circle, {0.86f, 0.2f, 0.22f, 1});
        b->SetType(Image::Type::Simple);
        Place(b->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, places[i], {60, 60});
        Image* icon = Box(b->GetSceneObject(), "Icon", nullptr, Colors::White);
        icon->SetSprite(paint::MakeIcon(icons[i], 96));
        icon->SetType(Image::Type::Simple);
        Fill(icon->GetSceneObject(), 12);
        icon->SetRaycastTarget(false);
        fanned.push_back(Ref<Selectable>(b->GetSceneObject()->AddComponent<Button>()));
    }
    gear->GetTransform()->SetAsLastSibling();
    groupCard->SetActive(false);
    auto* group = groupCard->AddComponent<SettingGroup>();
    group->_settingButton = Ref<Button>(gearButton);
    group->_settingIcon = Ref<Graphic>(gearIcon);
    group->_selectables = fanned;
    groupCard->SetActive(true);

    // 3. Toggle decorations: a sliding knob and a colour.
    SceneObject* toggleCard = WidgetCard(page, kit, 2, "Toggles");
    Image* track = Box(toggleCard, "Switch", kit.rounded, {0.18f, 0.22f, 0.36f, 1});
    Place(track->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {120, 56});
    Image* knob = Box(track->GetSceneObject(), "Knob", kit.circle, Colors::White);
    knob->SetType(Image::Type::Simple);
    Place(knob->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-32, 0}, {44, 44});
    knob->SetRaycastTarget(false);
    SceneObject* switchObject = track->GetSceneObject();
    switchObject->SetActive(false);
    auto* switchToggle = switchObject->AddComponent<Toggle>();
    switchToggle->SetTargetGraphic(track);
    auto* slide = switchObject->AddComponent<ToggleSlider>();
    slide->_slider = Ref<Graphic>(knob);
    slide->_onPosition = {32, 0};
    slide->_offPosition = {-32, 0};
    slide->_onColor = ACCENT;
    slide->_offColor = {0.72f, 0.76f, 0.86f, 1};
    switchObject->SetActive(true);
    Image* bell = Box(toggleCard, "Colour Toggle", nullptr, Colors::White);
    bell->SetSprite(paint::MakeIcon(paint::Icon::Music, 96, 3));
    bell->SetType(Image::Type::Simple);
    Place(bell->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -64}, {72, 72});
    SceneObject* bellObject = bell->GetSceneObject();
    bellObject->SetActive(false);
    auto* bellToggle = bellObject->AddComponent<Toggle>();
    bellToggle->SetTransition(Selectable::Transition::None);
    auto* tint = bellObject->AddComponent<ToggleColor>();
    tint->_graphics = {Ref<Graphic>(bell)};
    tint->_offColor = {1, 1, 1, 0.3f};
    bellObject->SetActive(true);

    // 4. A slider and its value.
    SceneObject* sliderCard = WidgetCard(page, kit, 3, "Slider value");
    Image* sliderTrack = Box(sliderCard, "Slider", kit.plain, WELL);
    Place(sliderTrack->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -30}, {220, 16});
    SceneObject* sliderObject = sliderTrack->GetSceneObject();
    sliderObject->SetActive(false);
    auto* slider = sliderObject->AddComponent<Slider>();
    slider->SetTransition(Selectable::Transition::None);
    SceneObject* fillArea = CreateUiObject("Fill Area", sliderObject);
    Fill(fillArea);
    Image* sliderFill = Box(fillArea, "Fill", kit.plain, ACCENT);
    Fill(sliderFill->GetSceneObject());
    SceneObject* handleArea = CreateUiObject("Handle Area", sliderObject);
    Fill(handleArea);
    Image* handle = Box(handleArea, "Handle", kit.circle, Colors::White);
    handle->SetType(Image::Type::Simple);
    Place(handle->GetSceneObject(), {0, 0}, {0, 1}, {0, 0}, {32, 16});
    slider->SetFillRect(sliderFill->GetRectTransform());
    slider->SetHandleRect(handle->GetRectTransform());
    slider->SetTargetGraphic(handle);
    slider->SetValue(0.5f);
    Label* sliderText = Text(sliderCard, "", 40);
    sliderText->SetStyle(FontStyle::Bold);
    sliderText->GetRectTransform()->SetAnchoredPosition({0, 40});
    auto* sliderValue = sliderObject->AddComponent<SliderValue>();
    sliderValue->_text = Ref<Label>(sliderText);
    sliderValue->_format = "{0:F2}";
    sliderObject->SetActive(true);

    // 5. A gift to drag around inside its frame.
    SceneObject* dragCard = WidgetCard(page, kit, 4, "Draggable");
    Image* frame = Box(dragCard, "Frame", kit.rounded, WELL);
    Place(frame->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {240, 190});
    Image* gift = Box(frame->GetSceneObject(), "Gift", kit.rounded, {0.86f, 0.2f, 0.22f, 1});
    Place(gift->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {56, 56});
    Image* ribbon = Box(gift->GetSceneObject(), "Ribbon", kit.plain, {1.0f, 0.82f, 0.3f, 1});
    Place(ribbon->GetSceneObject(), {0.5f, 0}, {0.5f, 1}, {0, 0}, {12, 0});
    ribbon->SetRaycastTarget(false);
    SceneObject* giftObject = gift->GetSceneObject();
    giftObject->SetActive(false);
    giftObject->AddComponent<UIDraggable>()->_limitRectTransform = Ref<RectTransform>(frame->GetRectTransform());
    giftObject->SetActive(true);

    // 6. A flip-book: the three sound icons in turn.
    SceneObject* flipCard = WidgetCard(page, kit, 5, "Flip-book");
    Image* flip = Box(flipCard, "Frames", nullptr, Colors::White);
    flip->SetType(Image::Type::Simple);
    Place(flip->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -16}, {96, 96});
    SceneObject* flipObject = flip->GetSceneObject();
    flipObject->SetActive(false);
    auto* book = flipObject->AddComponent<FrameByFrameImage>();
    for (paint::Icon icon : {paint::Icon::Music, paint::Icon::Sound, paint::Icon::Vibrate, paint::Icon::Gear})
        book->_sprites.push_back(paint::MakeIcon(icon, 96, 3));
    book->_interval = 0.4f;
    book->_loopInterval = 0.4f;
    flipObject->SetActive(true);

    // 7. A rainbow.
    SceneObject* rainbowCard = WidgetCard(page, kit, 6, "Rainbow text");
    SceneObject* rainbowObject = CreateUiObject("Rainbow", rainbowCard);
    Place(rainbowObject, {0, 0.5f}, {1, 0.5f}, {0, -16}, {-20, 120});
    rainbowObject->SetActive(false);
    Label* rainbowText = rainbowObject->AddComponent<Label>();
    rainbowText->SetFontSize(40);
    rainbowText->SetStyle(FontStyle::Bold);
    rainbowText->SetAlignment(TextAnchor::MiddleCenter);
    rainbowText->SetWrap(true);
    rainbowText->SetText("Merry Christmas!");
    rainbowText->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    auto* rainbow = rainbowObject->AddComponent<TextColorChanger>();
    rainbow->_colors = {Color(1.0f, 0.23f, 0.23f, 1), Color(1.0f, 0.77f, 0.42f, 1), Color(0.24f, 1.0f, 0.43f, 1),
                        Color(0.45f, 0.7f, 1.0f, 1), Color(0.8f, 0.5f, 1.0f, 1)};
    rainbow->_interval = 0.15f;
    rainbowObject->SetActive(true);

    // 8. The build's version, placement by aspect ratio, the pointer in canvas units and the
    // drag threshold for this screen's density.
    SceneObject* infoCard = WidgetCard(page, kit, 7, "Screen");
    SceneObject* versionObject = CreateUiObject("Version", infoCard);
    Place(versionObject, {0, 1}, {1, 1}, {0, -70}, {-20, 30});
    versionObject->SetActive(false);
    Label* versionText = versionObject->AddComponent<Label>();
    versionText->SetFontSize(20);
    versionText->SetAlignment(TextAnchor::MiddleCenter);
    versionObject->AddComponent<Version>()->_format = "Version {0}";
    versionObject->SetActive(true);
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    const float ratio = std::max(w, h) / std::max(1.0f, std::min(w, h));
    Label* aspect = Text(infoCard, Format("Aspect {0:F2}: the badge moves", ratio), 18);
    aspect->GetRectTransform()->SetAnchoredPosition({0, 50});
    Image* badge = Box(infoCard, "Badge", kit.circle, {1.0f, 0.77f, 0.42f, 1});
    badge->SetType(Image::Type::Simple);
    Place(badge->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {28, 28});
    SceneObject* badgeObject = badge->GetSceneObject();
    badgeObject->SetActive(false);
    auto* byAspect = badgeObject->AddComponent<UIPositionByAspect>();
    byAspect->_position21 = {100, 10};
    byAspect->_position169 = {60, 10};
    byAspect->_position53 = {20, 10};
    byAspect->_position1610 = {-20, 10};
    byAspect->_position32 = {-60, 10};
    byAspect->_position43 = {-100, 10};
    badgeObject->SetActive(true);
    Label* pointer = Text(infoCard, "Pointer", 18);
    pointer->GetRectTransform()->SetAnchoredPosition({0, -40});
    auto* readout = pointer->GetSceneObject()->AddComponent<DemoPointerReadout>();
    readout->_text = Ref<Label>(pointer);
    readout->_canvas = Ref<Canvas>(canvas->GetComponent<Canvas>());
    int threshold = 0;
    if (EventSystem* events = EventSystem::Current()) threshold = events->PixelDragThreshold;
    Text(infoCard, Format("Drag threshold {0} px at {1:F0} dpi", threshold, Screen::Dpi()), 18)
        ->GetRectTransform()
        ->SetAnchoredPosition({0, -80});
    return page;
}

}  // namespace

void AddInterfaceDemo() {
    InputSystem::Get();  // the mouse, touches and keys from SDL
    SceneObject* eventSystem = SceneObject::Create("EventSystem");
    eventSystem->AddComponent<EventSystem>();
    eventSystem->AddComponent<AutoDragThreshold>();
    Kit kit;
    kit.rounded = UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 2.5f, 0.78f), Vector4(22));
    kit.plain = UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 0, 1), Vector4(22));
    kit.circle = UiSprite::Create(UiTexture::MakeCircle(64));

    SceneObject* canvas = CreateCanvas("Interface Demo", {1280, 720}, 0.5f, 10);
    Image* panel = Box(canvas, "Panel", kit.rounded, PANEL);
    Place(panel->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {1240, 620});
    SceneObject* p = panel->GetSceneObject();

    // Left: a column of controls arranged by a vertical layout group.
    SceneObject* column = CreateUiObject("Controls", p);
    Place(column, {0, 0}, {0, 1}, {30, 0}, {520, -60}, {0, 0.5f});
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

    // Middle: 10,000 rows on a dozen recycled views, with a scrollbar.
    Image* view = Box(p, "Long List", kit.rounded, WELL);
    Place(view->GetSceneObject(), {0, 0}, {0, 1}, {570, 0}, {290, -60}, {0, 0.5f});
    Reflow::Add(*view->GetSceneObject(), {{0, 0}, {0, 0}, {30, 30}, {300, 560}, {0, 0}});
    SceneObject* listObject = view->GetSceneObject();
    listObject->SetActive(false);  // set up before the list sizes its views
    SceneObject* viewport = CreateUiObject("Viewport", listObject);
    Place(viewport, {0, 0}, {1, 1}, {-10, 0}, {-36, -16});
    viewport->AddComponent<RectMask2D>();
    viewport->AddComponent<Image>()->SetColor({1, 1, 1, 0.001f});  // catches the wheel and drags between rows
    SceneObject* content = CreateUiObject("Content", viewport);
    auto* scroll = listObject->AddComponent<ScrollRect>();
    scroll->Horizontal = false;
    scroll->SetContent(content->GetComponent<RectTransform>());
    scroll->SetViewport(viewport->GetComponent<RectTransform>());
    SceneObject* rowTemplate = SceneObject::CreateTemplate("Row");
    EnsureRectTransform(*rowTemplate).SetSizeDelta({254, 48});
    Image* rowBack = Box(rowTemplate, "Back", kit.plain, {0.2f, 0.28f, 0.55f, 0.9f});
    Fill(rowBack->GetSceneObject(), 2);
    auto* rowButton = rowBack->GetSceneObject()->AddComponent<Button>();
    Label* rowText = Text(rowBack->GetSceneObject(), "", 22, TextAnchor::MiddleLeft);
    rowText->GetRectTransform()->SetSizeDelta({-24, 0});
    auto* row = rowTemplate->AddComponent<DemoListRow>();
    row->_text = Ref<Label>(rowText);
    row->_back = Ref<Image>(rowBack);
    rowButton->OnClick.AddCallable([status, rowText] { status->SetText("Chose <b>" + rowText->Text() + "</b>"); }, status);
    auto* list = listObject->AddComponent<OptimizeScrollView>();
    list->SetItemPrefab(rowTemplate->GetComponent<RectTransform>());
    list->SetRow(10000);
    Image* bar = Box(listObject, "Scrollbar", kit.plain, {1, 1, 1, 0.12f});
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
    listObject->SetActive(true);

    // Right: a 100 x 100 grid, scrolling both ways.
    Image* gridView = Box(p, "Grid", kit.rounded, WELL);
    Place(gridView->GetSceneObject(), {1, 0}, {1, 1}, {-30, 0}, {330, -60}, {1, 0.5f});
    Reflow::Add(*gridView->GetSceneObject(), {{1, 0}, {1, 0}, {-30, 30}, {330, 560}, {1, 0}});
    SceneObject* gridObject = gridView->GetSceneObject();
    gridObject->SetActive(false);
    SceneObject* gridViewport = CreateUiObject("Viewport", gridObject);
    Fill(gridViewport, 8);
    gridViewport->AddComponent<RectMask2D>();
    gridViewport->AddComponent<Image>()->SetColor({1, 1, 1, 0.001f});
    SceneObject* gridContent = CreateUiObject("Content", gridViewport);
    auto* gridScroll = gridObject->AddComponent<ScrollRect>();
    gridScroll->SetContent(gridContent->GetComponent<RectTransform>());
    gridScroll->SetViewport(gridViewport->GetComponent<RectTransform>());
    SceneObject* cellTemplate = SceneObject::CreateTemplate("Cell");
    EnsureRectTransform(*cellTemplate).SetSizeDelta({78, 62});
    Image* cellBack = Box(cellTemplate, "Back", kit.plain, {0.2f, 0.28f, 0.55f, 0.9f});
    Fill(cellBack->GetSceneObject(), 2);
    Label* cellText = Text(cellBack->GetSceneObject(), "", 18);
    auto* cell = cellTemplate->AddComponent<DemoGridCell>();
    cell->_text = Ref<Label>(cellText);
    cell->_back = Ref<Image>(cellBack);
    auto* grid = gridObject->AddComponent<OptimizeScrollView>();
    grid->SetItemPrefab(cellTemplate->GetComponent<RectTransform>());
    grid->SetRow(DemoGridCell::COLUMNS);
    grid->SetColumn(DemoGridCell::COLUMNS);
    gridObject->SetActive(true);
    Reflow::Add(*column, {{0, 1}, {0, 1}, {40, -30}, {620, 560}, {0, 1}});
    Reflow::Add(*p, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {700, 1220}, {0.5f, 0.5f}});

    SceneObject* widgets = AddWidgetsPage(canvas, kit, status);
    widgets->SetActive(false);

    // Buttons in the top-left corner: the lists, the widgets, or neither (the street shows).
    SceneObject* tabs = CreateUiObject("Tabs", canvas);
    Place(tabs, {0, 1}, {0, 1}, {16, -16}, {430, 48}, {0, 1});
    auto* tabRow = tabs->AddComponent<HorizontalLayoutGroup>();
    tabRow->Spacing = 10;
    Button* listsTab = MakeButton(tabs, kit, "Lists Button", "Lists");
    Button* widgetsTab = MakeButton(tabs, kit, "Widgets Button", "Widgets");
    Button* showHide = MakeButton(tabs, kit, "Panel Button", "Hide");
    for (Button* b : {listsTab, widgetsTab, showHide}) b->GetSceneObject()->GetComponentInChildren<Label>()->SetFontSize(22);
    listsTab->OnClick.AddCallable([p, widgets] {
        p->SetActive(true);
        widgets->SetActive(false);
    }, p);
    widgetsTab->OnClick.AddCallable([p, widgets] {
        p->SetActive(false);
        widgets->SetActive(true);
    }, p);
    showHide->OnClick.AddCallable([p, widgets] {
        p->SetActive(false);
        widgets->SetActive(false);
    }, p);

    Log::Info("Interface demo: buttons, a toggle, a slider, a dropdown, a name field, a list of 10,000 rows, a 100 x 100 grid"
              " and, under \"Widgets\", the toolkit's widgets");
}

}  // namespace chimney::app
