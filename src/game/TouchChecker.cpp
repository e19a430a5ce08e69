/*
 * Answers touch queries in a fixed order: refresh the cached pixel region, test for interface
 * elements under the finger, then check the touch's phase and position. The region is rebuilt only
 * after a change of its fractions, while the interface test shares one record among all checkers.
 * That record binds to an event system on first use and is unbound by a world reset.
 */
#include "game/TouchChecker.h"

#include "engine/Application.h"
#include "engine/Reset.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiSystem.h"

namespace chimney {

namespace {

// One shared record for the whole program, as the interface test has it: the event system it
// is bound to and the hit list reused by every query (cleared, never replaced).
struct HelperTouchState {
    // This flag, not the reference, tells whether the record is bound, so binding to a null event
    // system counts too.
    bool isInitialized = false;
    hearth::Ref<hearth::Object> eventSystem;
    hearth::Vector2 position{0};
    std::vector<hearth::RaycastResult> results;
};

HelperTouchState& Helper() {
    static HelperTouchState state;
    static bool resetRegistered = false;
    if (!resetRegistered) {
        resetRegistered = true;
        // A new world has a new event system: the next query binds to it.
        hearth::OnWorldReset([] {
            Helper().isInitialized = false;
            Helper().eventSystem = nullptr;
            // Cleared last: the Helper() calls above still see it set and do not register again
            // during the reset, while the next use afterwards does.
            resetRegistered = false;
        });
    }
    return state;
}

}  // namespace

// The first binding holds until a reset; later calls change nothing.
void HelperTouch::Init(hearth::EventSystem* eventSystem) {
    HelperTouchState& s = Helper();
    if (s.isInitialized) return;
    s.eventSystem = eventSystem;
    s.isInitialized = true;
    s.results.clear();
    s.results.reserve(16);
}

bool HelperTouch::IsPointerOverInterface(const hearth::Touch& touch) {
    HelperTouchState& s = Helper();
    if (!s.isInitialized) Init(hearth::EventSystem::Current());
    s.position = touch.position;
    s.results.clear();
    hearth::UiSystem::Get().RaycastAll(s.position, s.results);
    return !s.results.empty();
}

void HelperTouch::ResetAll() { Helper().isInitialized = false; }

// ---- region ----------------------------------------------------------------------------

void TouchCheckerBase::DeclareFields(hearth::FieldList& f) {
    f("_startX", _startX)("_startY", _startY)("_width", _width)("_height", _height);
}

// A change only marks the region as outdated; UpdateRect rebuilds it at the next query. Setting
// the same value keeps the cache.
void TouchCheckerBase::SetStartX(float v) {
    if (v != _startX) _startX = v, _isRectCreated = false;
}
void TouchCheckerBase::SetStartY(float v) {
    if (v != _startY) _startY = v, _isRectCreated = false;
}
void TouchCheckerBase::SetWidth(float v) {
    if (v != _width) _width = v, _isRectCreated = false;
}
void TouchCheckerBase::SetHeight(float v) {
    if (v != _height) _height = v, _isRectCreated = false;
}

void TouchCheckerBase::OnCreated() {
    _eventSystem = hearth::EventSystem::Current();
    _isRectCreated = false;
    UpdateRect();
}

void TouchCheckerBase::UpdateRect() {
    if (_isRectCreated) return;
    const float w = static_cast<float>(hearth::Screen::Width());
    const float h = static_cast<float>(hearth::Screen::Height());
    _rect = {_startX * w, _startY * h, (_startX + _width) * w, (_startY + _height) * h};
    _isRectCreated = true;
}

// Touch y runs up from the bottom and the region's y down from the top, so it is flipped: on a
// screen 600 high, y 500 becomes 100. The left and top edges belong to the region, the right and
// bottom ones do not. UpdateRect must have run before.
bool TouchCheckerBase::IsInside(const hearth::Touch& touch) const {
    const float h = static_cast<float>(hearth::Screen::Height());
    const float px = touch.position.x, py = h - touch.position.y;
    return _rect.x <= px && px < _rect.x + _rect.width && _rect.y <= py && py < _rect.y + _rect.height;
}

// ---- the checkers ----------------------------------------------------------------------

namespace {

bool IsDown(hearth::TouchPhase phase) { return phase != hearth::TouchPhase::Ended && phase != hearth::TouchPhase::Canceled; }

}  // namespace

// A held finger that slides onto an interface element also gives false, which SantaClaus takes as
// a lift and throws.
bool TouchChecker::IsTouch() {
    UpdateRect();
    if (hearth::Input::TouchCount() <= 0) return false;
    hearth::Touch touch = hearth::Input::GetTouch(0);
    if (HelperTouch::IsPointerOverInterface(touch)) return false;
    if (!IsDown(touch.phase)) return false;
    return IsInside(touch);
}

bool TouchChecker::IsBeginTouch() {
    UpdateRect();
    if (hearth::Input::TouchCount() <= 0) return false;
    hearth::Touch touch = hearth::Input::GetTouch(0);
    if (HelperTouch::IsPointerOverInterface(touch)) return false;
    if (touch.phase != hearth::TouchPhase::Began) return false;
    return IsInside(touch);
}

bool MultipleTouchChecker::Check(bool beganOnly) {
    UpdateRect();
    const int count = hearth::Input::TouchCount();
    if (count <= 0) return false;
    // All touches are tested before one is accepted, so a single finger on the interface blocks
    // the others, even one inside the region.
    for (int i = 0; i < count; ++i)
        if (HelperTouch::IsPointerOverInterface(hearth::Input::GetTouch(i))) return false;
    for (int i = 0; i < count; ++i) {
        hearth::Touch touch = hearth::Input::GetTouch(i);
        bool phaseOk = beganOnly ? touch.phase == hearth::TouchPhase::Began : IsDown(touch.phase);
        if (phaseOk && IsInside(touch)) return true;
    }
    return false;
}

bool MultipleTouchChecker::IsTouch() { return Check(false); }
bool MultipleTouchChecker::IsBeginTouch() { return Check(true); }

}  // namespace chimney
