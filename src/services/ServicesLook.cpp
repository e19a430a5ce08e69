#include "services/ServicesLook.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UiSystem.h"

namespace chimney::look {

using namespace hearth;

// Pictures are small CPU textures; each piece gets its own, so nothing outlives the world.
std::shared_ptr<UiSprite> RoundedSprite() { return UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 2.5f, 0.78f), Vector4(22)); }
std::shared_ptr<UiSprite> PlainRoundedSprite() { return UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 0, 1), Vector4(22)); }
std::shared_ptr<UiSprite> CircleSprite() { return UiSprite::Create(UiTexture::MakeCircle(64)); }

Label* Text(SceneObject* parent, const char* name, const std::string& text, float size, TextAnchor align, bool bold) {
    SceneObject* o = CreateUiObject(name, parent);
    Fill(o);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(size);
    label->SetAlignment(align);
    label->SetText(text);
    label->SetColor(Colors::White);
    label->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    if (bold) label->SetStyle(FontStyle::Bold);
    label->SetRaycastTarget(false);
    // A translation longer than the box shrinks, never spills.
    label->SetShrinkToFit(true, std::max(12.0f, std::round(size * 0.6f)));
    return label;
}

Image* Box(SceneObject* parent, const char* name, Color color, std::shared_ptr<UiSprite> sprite) {
    SceneObject* o = CreateUiObject(name, parent);
    auto* image = o->AddComponent<Image>();
    image->SetSprite(std::move(sprite));
    image->SetType(Image::Type::Sliced);
    image->SetColor(color);
    return image;
}

Image* Veil(SceneObject* parent) {
    SceneObject* o = CreateUiObject("Veil", parent);
    Fill(o);
    auto* image = o->AddComponent<Image>();
    image->SetColor(DIM);
    return image;
}

Button* MakeButton(SceneObject* parent, const char* name, const std::string& caption, Color color, Vector2 size) {
    Image* image = Box(parent, name, color);
    image->GetRectTransform()->SetSizeDelta(size);
    auto* button = image->GetSceneObject()->AddComponent<Button>();
    button->SetTargetGraphic(image);
    Label* label = Text(image->GetSceneObject(), "Label", caption, BUTTON, TextAnchor::MiddleCenter, true);
    Fill(label->GetSceneObject(), 12);  // the caption keeps clear of the button's rounded edge
    label->GetComponent<RectTransform>()->SetSizeDelta({-24, -8});
    return button;
}

// Looks at direct children only and returns the first match, or null when the button is null or
// has no such child.
Label* CaptionOf(const Button* button) {
    if (!button) return nullptr;
    for (Transform* child : button->GetTransform()->Children())
        if (child->GetSceneObject()->GetName() == "Label") return child->GetSceneObject()->GetComponent<Label>();
    return nullptr;
}

Dropdown* MakeDropdown(SceneObject* parent, const char* name, Vector2 size, int rows, bool openUpwards) {
    Image* box = Box(parent, name, SECONDARY);
    box->GetRectTransform()->SetSizeDelta(size);
    auto* dropdown = box->GetSceneObject()->AddComponent<Dropdown>();
    dropdown->SetTargetGraphic(box);
    Label* caption = Text(box->GetSceneObject(), "Caption", "", BODY + 2, TextAnchor::MiddleLeft, true);
    // Stretched, 64 narrower and moved 8 to the left: 24 stay free on the left and 40 on the
    // right, where the arrow sits.
    Place(caption->GetSceneObject(), {0, 0}, {1, 1}, {-8, 0}, {-64, 0});
    Label* arrow = Text(box->GetSceneObject(), "Arrow", "\xE2\x96\xBC", 18, TextAnchor::MiddleRight);
    Place(arrow->GetSceneObject(), {0, 0}, {1, 1}, {-18, 0}, {0, 0});
    const float rowHeight = 48;
    Image* templ = Box(box->GetSceneObject(), "Template", {0.08f, 0.12f, 0.30f, 0.98f});
    // The extra 12 is a margin of 6 above and below the rows: 7 rows give 48 * 7 + 12 = 348.
    const float listHeight = rowHeight * static_cast<float>(rows) + 12;
    // The list hangs on the top or bottom edge of the box with its pivot on the near side, so a
    // larger row count makes it grow away from the box, past a gap of 4.
    if (openUpwards)
        Place(templ->GetSceneObject(), {0, 1}, {1, 1}, {0, 4}, {0, listHeight}, {0.5f, 0});
    else
        Place(templ->GetSceneObject(), {0, 0}, {1, 0}, {0, -4}, {0, listHeight}, {0.5f, 1});
    SceneObject* item = CreateUiObject("Item", templ->GetSceneObject());
    Place(item, {0, 1}, {1, 1}, {0, -6}, {-12, rowHeight}, {0.5f, 1});
    Image* itemBack = item->AddComponent<Image>();
    // Fully transparent, so the list's own colour shows through while the row still has a graphic
    // for its toggle.
    itemBack->SetColor({1, 1, 1, 0});
    auto* itemToggle = item->AddComponent<Toggle>();
    itemToggle->Colors().highlighted = {1, 1, 1, 1};
    // Made before the row's text so that the mark lies behind it.
    Image* check = Box(item, "Check", {0.45f, 0.62f, 1, 0.35f}, PlainRoundedSprite());
    Fill(check->GetSceneObject(), 2);
    itemToggle->SetCheckGraphic(check);
    itemToggle->SetTargetGraphic(itemBack);
    auto* data = item->AddComponent<DropdownItem>();
    data->ItemToggle = Ref<Toggle>(itemToggle);
    data->Text = Ref<Label>(Text(item, "Text", "", BODY, TextAnchor::MiddleLeft));
    Place(data->Text->GetSceneObject(), {0, 0}, {1, 1}, {0, 0}, {-28, 0});
    // Switched off once built, so the model row does not show under the closed dropdown.
    templ->GetSceneObject()->SetActive(false);
    dropdown->SetTemplate(templ->GetRectTransform());
    dropdown->SetCaptionText(caption);
    return dropdown;
}

}  // namespace chimney::look
