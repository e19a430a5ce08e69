/*
 * Converts SDL events into the module's raw events and queues them until Poll. Handle does the
 * sorting: keys go through FromSdlKey, mouse positions through ToScreen, and fingers through a
 * small slot table that replaces SDL's 64-bit finger ids with numbers from 0 to 15. A slot is
 * taken on finger down, looked up on motion and freed on finger up or when the window loses focus.
 * Events with no counterpart in the module are dropped without a message.
 */
#include "engine/input/SdlInputSource.h"

#include <SDL.h>

#include "engine/Application.h"
#include "engine/Math.h"

namespace hearth {

namespace {

// Window points to screen pixels (the drawable may be larger on high-density displays),
// origin bottom-left.
Vector2 ToScreen(uint32_t windowId, int x, int y) {
    // A scale of 1 remains if the window is gone or reports no size, which also avoids a division
    // by zero.
    float sx = 1, sy = 1;
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww > 0 && wh > 0) {
            sx = static_cast<float>(Screen::Width()) / static_cast<float>(ww);
            sy = static_cast<float>(Screen::Height()) / static_cast<float>(wh);
        }
    }
    // SDL counts y downwards from the top, so it is scaled first and then subtracted from the
    // height. With an 800x600 window on a 1600x1200 screen, (100, 50) becomes (200, 1100).
    return {static_cast<float>(x) * sx, static_cast<float>(Screen::Height()) - static_cast<float>(y) * sy};
}

InputEvent Make(InputEventType type, int code, Vector2 at, uint8_t flags = 0) {
    InputEvent e;
    e.type = type;
    e.flags = flags;
    e.code = static_cast<uint16_t>(code);
    e.x = at.x;
    e.y = at.y;
    return e;
}

}  // namespace

// Small codes are taken over by value, named special keys go through the switch, and function keys
// are computed by offset. Whatever is left becomes None.
KeyCode SdlInputSource::FromSdlKey(int32_t sym) {
    if (sym > 0 && sym < 128) {
        auto k = static_cast<KeyCode>(sym);
        // SDL uses ASCII values here, as KeyCode does, so the number carries over. The name test
        // filters out values the enum lacks: 33, the exclamation mark, has no name and gives None.
        return KeyName(k).empty() ? KeyCode::None : k;
    }
    switch (sym) {
        case SDLK_KP_0: return KeyCode::Keypad0;
        case SDLK_KP_1: return KeyCode::Keypad1;
        case SDLK_KP_2: return KeyCode::Keypad2;
        case SDLK_KP_3: return KeyCode::Keypad3;
        case SDLK_KP_4: return KeyCode::Keypad4;
        case SDLK_KP_5: return KeyCode::Keypad5;
        case SDLK_KP_6: return KeyCode::Keypad6;
        case SDLK_KP_7: return KeyCode::Keypad7;
        case SDLK_KP_8: return KeyCode::Keypad8;
        case SDLK_KP_9: return KeyCode::Keypad9;
        case SDLK_KP_PERIOD: return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE: return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY: return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
        case SDLK_KP_EQUALS: return KeyCode::KeypadEquals;
        case SDLK_UP: return KeyCode::Up;
        case SDLK_DOWN: return KeyCode::Down;
        case SDLK_RIGHT: return KeyCode::Right;
        case SDLK_LEFT: return KeyCode::Left;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_NUMLOCKCLEAR: return KeyCode::Numlock;
        case SDLK_CAPSLOCK: return KeyCode::CapsLock;
        case SDLK_SCROLLLOCK: return KeyCode::ScrollLock;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_LGUI: return KeyCode::LeftMeta;
        case SDLK_RGUI: return KeyCode::RightMeta;
        case SDLK_MENU: return KeyCode::Menu;
        case SDLK_PAUSE: return KeyCode::Pause;
        case SDLK_PRINTSCREEN: return KeyCode::Print;
        default: break;
    }
    // SDL numbers F1 to F12 in one run and F13 onwards in another, while KeyCode has a single run,
    // hence two ranges. SDLK_F3 gives 282 + 2 = 284, which is F3.
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sym - SDLK_F1));
    if (sym >= SDLK_F13 && sym <= SDLK_F15) return static_cast<KeyCode>(static_cast<int>(KeyCode::F13) + (sym - SDLK_F13));
    return KeyCode::None;
}

// Finds the slot that holds this finger, or with create set claims the lowest free one. The whole
// table is searched for the id before anything is claimed, so a finger cannot occupy two slots.
// Returns -1 if there is no slot to give.
int SdlInputSource::FingerSlot(int64_t fingerId, bool create) {
    for (int i = 0; i < SLOTS; ++i)
        if (_fingerUsed[static_cast<size_t>(i)] && _fingers[static_cast<size_t>(i)] == fingerId) return i;
    // Motion or release of a finger without a slot must not start a new touch.
    if (!create) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (_fingerUsed[static_cast<size_t>(i)]) continue;
        _fingerUsed[static_cast<size_t>(i)] = true;
        _fingers[static_cast<size_t>(i)] = fingerId;
        return i;
    }
    return -1;  // more fingers than a screen reports; this one is ignored
}

// The stale id can stay in place, because an id counts only while its used flag is set.
void SdlInputSource::ReleaseFinger(int slot) { _fingerUsed[static_cast<size_t>(slot)] = false; }

void SdlInputSource::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // SDL repeats key-down events while a key is held; only the real press is passed on.
            if (event.key.repeat) return;
            KeyCode key = FromSdlKey(event.key.keysym.sym);
            if (key == KeyCode::None) return;
            _queue.push_back(Make(event.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp,
                                  static_cast<int>(key), {0, 0}));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = -1;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT: button = 0; break;
                case SDL_BUTTON_RIGHT: button = 1; break;
                case SDL_BUTTON_MIDDLE: button = 2; break;
                case SDL_BUTTON_X1: button = 3; break;
                case SDL_BUTTON_X2: button = 4; break;
                default: return;
            }
            // SDL can synthesise mouse events from touches. They are kept but flagged, so a reader
            // can tell them from a real mouse when the finger events arrive as well.
            uint8_t flags = event.button.which == SDL_TOUCH_MOUSEID ? INPUT_FROM_TOUCH : 0;
            _queue.push_back(Make(event.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp,
                                  button, ToScreen(event.button.windowID, event.button.x, event.button.y), flags));
            return;
        }
        case SDL_MOUSEMOTION: {
            uint8_t flags = event.motion.which == SDL_TOUCH_MOUSEID ? INPUT_FROM_TOUCH : 0;
            _queue.push_back(Make(InputEventType::MouseMove, 0, ToScreen(event.motion.windowID, event.motion.x, event.motion.y), flags));
            return;
        }
        case SDL_MOUSEWHEEL: {
            float dx = static_cast<float>(event.wheel.x), dy = static_cast<float>(event.wheel.y);
            // SDL negates the wheel values under flipped scrolling; negating them again gives one
            // direction convention.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            _queue.push_back(Make(InputEventType::MouseWheel, 0, {dx, dy}));
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const bool down = event.type == SDL_FINGERDOWN;
            // Only a finger down may claim a slot.
            int slot = FingerSlot(event.tfinger.fingerId, down);
            if (slot < 0) return;
            // SDL gives finger positions as fractions of the window, from the top left. On a
            // 1000x800 screen (0.25, 0.25) becomes (250, 600).
            Vector2 at(event.tfinger.x * static_cast<float>(Screen::Width()),
                       (1.0f - event.tfinger.y) * static_cast<float>(Screen::Height()));
            InputEventType type = down ? InputEventType::TouchDown
                                  : event.type == SDL_FINGERUP ? InputEventType::TouchUp
                                                               : InputEventType::TouchMove;
            _queue.push_back(Make(type, slot, at));
            // Freed only after the event has been built with the slot number; the next finger down
            // may then reuse it.
            if (event.type == SDL_FINGERUP) ReleaseFinger(slot);
            return;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Releases may go to another window from here on, so everything held is cancelled
                // at once. Clearing the slots also means that a finger still on the screen is
                // ignored until it is put down again.
                _queue.push_back(Make(InputEventType::CancelAll, 0, {0, 0}));
                _fingerUsed.fill(false);
            }
            return;
        default: return;
    }
}

void SdlInputSource::Poll(std::vector<InputEvent>& out) {
    // Appends, so events already in the list are kept.
    out.insert(out.end(), _queue.begin(), _queue.end());
    _queue.clear();
}

}  // namespace hearth
