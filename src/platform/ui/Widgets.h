#pragma once
// The game's interface look, and helpers that build its pieces: texts with a soft shadow,
// rounded panels, buttons with pressed and disabled looks, icons. Used by the desktop's drawn
// advert screens and by the game's screens, so everything on screen speaks one language.
//
// Sizes are canvas units of the 1280 x 720 reference: titles 64, numbers 40, buttons 28,
// body 22; buttons at least 72 high.
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/tween/Tween.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/Selectable.h"
#include "platform/ui/Paint.h"

namespace chimney::ui {

namespace look {
inline constexpr hearth::Color PANEL{0.043f, 0.075f, 0.19f, 0.85f};      // deep blue, 85 %
inline constexpr hearth::Color PANEL_SOLID{0.043f, 0.075f, 0.19f, 0.97f}; // modal panels over other screens
inline constexpr hearth::Color PANEL_BORDER{0.70f, 0.78f, 1.0f, 1};
inline constexpr hearth::Color PRIMARY{0.86f, 0.20f, 0.22f, 1};          // Santa red
inline constexpr hearth::Color SECONDARY{0.16f, 0.23f, 0.43f, 1};        // night blue
inline constexpr hearth::Color ACCENT{0.24f, 1.0f, 0.43f, 1};            // served green
inline constexpr hearth::Color WARM{1.0f, 0.77f, 0.42f, 1};              // window glow
inline constexpr hearth::Color SNOW{0.93f, 0.95f, 1.0f, 1};
inline constexpr hearth::Color MUTED{0.72f, 0.78f, 0.92f, 1};
inline constexpr hearth::Color DIM{0.0f, 0.02f, 0.08f, 0.55f};           // behind a modal panel
inline constexpr hearth::Color TRACK{0.02f, 0.04f, 0.12f, 0.75f};
inline constexpr float TITLE = 64, NUMBER = 40, BUTTON = 28, BODY = 22;
inline constexpr float BUTTON_HEIGHT = 80;
}  // namespace look

// The shared pictures, painted once per world on first use.
struct Kit {
    std::shared_ptr<hearth::UiSprite> panel;   // rounded, thin light border, nine-sliced
    std::shared_ptr<hearth::UiSprite> button;  // rounded, faint border, nine-sliced
    std::shared_ptr<hearth::UiSprite> white;   // a plain white pixel
    std::shared_ptr<hearth::UiSprite> circle;
    static const Kit& Get();
};

// Placement within the parent (anchors, pivot, position and size) and filling it: the
// interface's own helpers.
using hearth::Fill;
using hearth::Place;
// The smallest size a label of the look shrinks to when its text does not fit its box.
float ShrinkMinimum(float size);

hearth::Label* MakeText(hearth::SceneObject* parent, const char* name, const std::string& text, float size,
                        hearth::TextAnchor align = hearth::TextAnchor::MiddleCenter, bool bold = false);
hearth::Image* MakeImage(hearth::SceneObject* parent, const char* name, std::shared_ptr<hearth::UiSprite> sprite,
                         hearth::Color color, bool sliced = false);
// A deep blue rounded panel with a light border.
hearth::Image* MakePanel(hearth::SceneObject* parent, const char* name);
// A full-parent veil that dims what lies behind and catches every pointer hit.
hearth::Image* MakeVeil(hearth::SceneObject* parent, hearth::Color color = look::DIM);

enum class ButtonStyle { Primary, Secondary, Icon };
// A rounded button with a caption and/or an icon; the caption's label is the child "Label",
// the icon the child "Icon".
hearth::Button* MakeButton(hearth::SceneObject* parent, const char* name, const std::string& caption,
                           ButtonStyle style = ButtonStyle::Primary, std::shared_ptr<hearth::UiSprite> icon = nullptr);
hearth::Label* CaptionOf(hearth::Button* button);
// Changes a button's caption, keeping its icon and caption centred together.
void SetCaption(hearth::Button* button, const std::string& caption);
hearth::Image* IconOf(hearth::Button* button);

// Fades and scales a panel in when it is shown (real time, so a paused game animates too).
class PanelAppear final : public hearth::Behaviour {
    HEARTH_COMPONENT(PanelAppear)

public:
    float _duration = 0.25f;
    float _fromScale = 0.92f;
    void DeclareFields(hearth::FieldList& f) override { f("_duration", _duration)("_fromScale", _fromScale); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    hearth::Tween _tween;
};

}  // namespace chimney::ui
