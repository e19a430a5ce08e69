#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/Reset.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace chimney::ui {

using namespace hearth;

namespace {

// Lays a button's caption (and its icon, when it has one) out as one centred group inside
// the button; the caption gets the room that is left and shrinks to fit it, so no language
// pushes the icon or the text out of the button. Laid out again whenever the button's size
// or the caption's text changes.
class CaptionLayout final : public Component, public ILayoutController {
    HEARTH_COMPONENT(CaptionLayout)

public:
    static constexpr float PADDING = 14, ICON = 38, GAP = 12;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override {}
    bool IsLayoutGroup() const override { return true; }
};

void CaptionLayout::SetLayoutHorizontal() {
    auto* button = GetComponent<Button>();
    Label* label = button ? CaptionOf(button) : nullptr;
    auto* own = GetComponent<RectTransform>();
    if (!label || !own) return;
    Image* icon = IconOf(button);
    const bool withIcon = icon && icon->GetSceneObject()->IsActiveSelf();
    const float width = own->GetRect().width;
    const float room = std::max(1.0f, width - 2 * PADDING - (withIcon ? ICON + GAP : 0.0f));
    const float natural = label->Text().empty() ? 0.0f : label->MeasureWidth();
    const float box = std::min(natural + 2, room);
    Place(label->GetSceneObject(), {0.5f, 0}, {0.5f, 1}, {0, 0}, {box, -8});
    const float shown = std::min(label->TextExtent().x, box);
    const float total = (withIcon ? ICON + GAP : 0.0f) + shown;
    if (withIcon) Place(icon->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-total * 0.5f + ICON * 0.5f, 0}, {ICON, ICON});
    const float x = -total * 0.5f + (withIcon ? ICON + GAP : 0.0f) + shown * 0.5f;
    label->GetComponent<RectTransform>()->SetAnchoredPosition({x, 0});
}

}  // namespace

float ShrinkMinimum(float size) { return std::max(12.0f, std::round(size * 0.6f)); }

const Kit& Kit::Get() {
    static std::unique_ptr<Kit> kit;
    if (!kit) {
        kit = std::make_unique<Kit>();
        kit->panel = UiSprite::Create(UiTexture::MakeRoundedRect(96, 28, 2.5f, 0.80f), Vector4(32));
        kit->button = UiSprite::Create(UiTexture::MakeRoundedRect(96, 30, 2.0f, 0.88f), Vector4(34));
        kit->white = UiSprite::Create(UiTexture::MakeWhite());
        kit->circle = UiSprite::Create(UiTexture::MakeCircle(96));
        // The reset empties the pointer, so the next call paints a fresh kit. A reference returned
        // before a reset dangles after it: fetch the kit anew instead of keeping it.
        OnWorldReset([] { kit.reset(); });
    }
    return *kit;
}

Label* MakeText(SceneObject* parent, const char* name, const std::string& text, float size, TextAnchor align, bool bold) {
    SceneObject* o = CreateUiObject(name, parent);
    Fill(o);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(size);
    label->SetAlignment(align);
    label->SetStyle(bold ? FontStyle::Bold : FontStyle::Normal);
    label->SetText(text);
    label->SetColor(Colors::White);
    const float offset = size >= look::NUMBER ? 2.5f : 1.5f;
    label->SetShadow({0, 0.01f, 0.06f, 0.6f}, {offset, -offset});
    label->SetShrinkToFit(true, ShrinkMinimum(size));  // a translation longer than the box shrinks, never spills
    return label;
}

Image* MakeImage(SceneObject* parent, const char* name, std::shared_ptr<UiSprite> sprite, Color color, bool sliced) {
    SceneObject* o = CreateUiObject(name, parent);
    auto* image = o->AddComponent<Image>();
    image->SetSprite(std::move(sprite));
    if (sliced) image->SetType(Image::Type::Sliced);
    image->SetColor(color);
    return image;
}

Image* MakePanel(SceneObject* parent, const char* name) { return MakeImage(parent, name, Kit::Get().panel, look::PANEL, true); }

Image* MakeVeil(SceneObject* parent, Color color) {
    Image* veil = MakeImage(parent, "Veil", Kit::Get().white, color);
    Fill(veil->GetSceneObject());
    return veil;
}

Button* MakeButton(SceneObject* parent, const char* name, const std::string& caption, ButtonStyle style,
                   std::shared_ptr<UiSprite> icon) {
    const Kit& kit = Kit::Get();
    Color base = style == ButtonStyle::Primary ? look::PRIMARY : look::SECONDARY;
    // The circle is drawn whole, while the rounded picture is sliced so that its corners keep
    // their shape on wide buttons.
    Image* back = MakeImage(parent, name, style == ButtonStyle::Icon ? kit.circle : kit.button, base, style != ButtonStyle::Icon);
    SceneObject* o = back->GetSceneObject();
    auto* button = o->AddComponent<Button>();
    button->SetTargetGraphic(back);
    ColorBlock colors;
    colors.normal = Colors::White;
    colors.highlighted = {1.15f, 1.15f, 1.15f, 1};
    colors.selected = {1.45f, 1.45f, 1.45f, 1};  // the keyboard's selection reads at a glance
    colors.pressed = {0.72f, 0.72f, 0.78f, 1};
    colors.disabled = {0.55f, 0.55f, 0.6f, 0.45f};
    colors.fadeDuration = 0.08f;
    button->SetColors(colors);
    if (icon) {
        Image* image = MakeImage(o, "Icon", std::move(icon), Colors::White);
        image->SetRaycastTarget(false);
        Place(image->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {48, 48});
    }
    if (!caption.empty()) {
        // Created empty and filled through SetCaption, which lays out icon and text together; the
        // icon must therefore exist before this point.
        MakeText(o, "Label", "", look::BUTTON, TextAnchor::MiddleCenter, true);
        SetCaption(button, caption);
    }
    return button;
}

void SetCaption(Button* button, const std::string& caption) {
    Label* label = CaptionOf(button);
    if (!label) return;
    label->SetText(caption);
    if (!button->GetComponent<CaptionLayout>()) button->GetSceneObject()->AddComponent<CaptionLayout>();
    // At once, so the caption is where it belongs before the next frame's layout pass.
    button->GetComponent<CaptionLayout>()->SetLayoutHorizontal();
}

Label* CaptionOf(Button* button) {
    for (Transform* child : button->GetTransform()->Children())
        if (child->GetSceneObject()->GetName() == "Label") return child->GetSceneObject()->GetComponent<Label>();
    return nullptr;
}

Image* IconOf(Button* button) {
    for (Transform* child : button->GetTransform()->Children())
        if (child->GetSceneObject()->GetName() == "Icon") return child->GetSceneObject()->GetComponent<Image>();
    return nullptr;
}

void PanelAppear::OnEnabled() {
    _tween.Stop();
    CanvasGroup* group = GetComponent<CanvasGroup>();
    if (!group) group = GetSceneObject()->AddComponent<CanvasGroup>();
    // The tween's callback holds Refs and a copy of the start scale, so it never reaches through
    // this component and skips a target that has gone.
    Ref<CanvasGroup> g(group);
    Ref<Transform> t(GetTransform());
    const float from = _fromScale;
    auto apply = [g, t, from](float k) {
        if (CanvasGroup* c = g.Get()) c->Alpha = k;
        if (Transform* tr = t.Get()) tr->SetLocalScale(Vector3(from + (1 - from) * k, from + (1 - from) * k, 1));
    };
    // Sets the starting look at once, so the panel isn't seen whole before the tween's first step.
    // From 0.92, k = 0.5 gives a scale of 0.96; OutBack carries k past 1 before settling, so the
    // panel briefly grows beyond full size.
    apply(0);
    _tween = Tween::Float(0, 1, _duration, apply).SetEase(Ease::OutBack).SetRealTime().SetLink(this);
}

void PanelAppear::OnDisabled() {
    // Shown whole at once if hidden mid-way, so the next showing starts from a known look.
    _tween.Stop();
    if (CanvasGroup* group = GetComponent<CanvasGroup>()) group->Alpha = 1;
    GetTransform()->SetLocalScale(Vector3(1));
}

}  // namespace chimney::ui
