#pragma once
// The pieces the services' panels are built from, in the game's interface look: white text
// with a soft shadow, deep blue rounded panels at 85 % with a thin light border, large rounded
// buttons (at least 72 high at the 1280 x 720 reference), a dimming veil behind modal panels.
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/Selectable.h"

namespace chimney::look {

inline constexpr hearth::Color PANEL{0.043f, 0.075f, 0.19f, 0.97f};  // modal: over other screens
inline constexpr hearth::Color PRIMARY{0.86f, 0.20f, 0.22f, 1};    // Santa red
inline constexpr hearth::Color SECONDARY{0.16f, 0.23f, 0.43f, 1};  // night blue
inline constexpr hearth::Color ACCENT{0.24f, 1.0f, 0.43f, 1};      // served green
inline constexpr hearth::Color WARM{1.0f, 0.77f, 0.42f, 1};        // window glow
inline constexpr hearth::Color MUTED{0.72f, 0.78f, 0.92f, 1};
inline constexpr hearth::Color DIM{0.0f, 0.02f, 0.08f, 0.6f};
inline constexpr float TITLE = 48, NUMBER = 40, BUTTON = 28, BODY = 22;

std::shared_ptr<hearth::UiSprite> RoundedSprite();
std::shared_ptr<hearth::UiSprite> PlainRoundedSprite();
std::shared_ptr<hearth::UiSprite> CircleSprite();

// Placement within the parent and filling it: the interface's own helpers.
using hearth::Fill;
using hearth::Place;
hearth::Label* Text(hearth::SceneObject* parent, const char* name, const std::string& text, float size,
                    hearth::TextAnchor align = hearth::TextAnchor::MiddleCenter, bool bold = false);
hearth::Image* Box(hearth::SceneObject* parent, const char* name, hearth::Color color,
                   std::shared_ptr<hearth::UiSprite> sprite = RoundedSprite());
// A full-parent veil that dims what lies behind and catches every pointer hit.
hearth::Image* Veil(hearth::SceneObject* parent);
// A rounded button of this size with a bold caption (the child "Label").
hearth::Button* MakeButton(hearth::SceneObject* parent, const char* name, const std::string& caption,
                           hearth::Color color, hearth::Vector2 size);
hearth::Label* CaptionOf(const hearth::Button* button);
// A dropdown with a caption, an arrow and a list template of `rows` visible rows.
hearth::Dropdown* MakeDropdown(hearth::SceneObject* parent, const char* name, hearth::Vector2 size, int rows = 7,
                               bool openUpwards = false);

}  // namespace chimney::look
