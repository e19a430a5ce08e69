#include "engine/input/InputSystem.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/input/SdlInputSource.h"

namespace hearth {

namespace {
bool IsOver(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }
}  // namespace

InputSystem::InputSystem() : _sdl(std::make_shared<SdlInputSource>()) {
    _sources.push_back(_sdl);
    _events.reserve(256);
    _pending.reserve(256);
    _carry.reserve(256);
}

InputSystem::~InputSystem() = default;

InputSystem* InputSystem::Find() { return Engine::GetSubsystem<InputSystem>(); }
InputSystem& InputSystem::Get() { return Engine::RequireSubsystem<InputSystem>(); }

// An exclusive source also joins the ordinary list, so RemoveSource treats both kinds alike. There
// is one exclusive place: a later exclusive source takes it over. A null source is ignored.
void InputSystem::AddSource(std::shared_ptr<InputSource> source, bool exclusive) {
    if (!source) return;
    if (exclusive) _exclusive = source;
    _sources.push_back(std::move(source));
}

// Once the exclusive source is gone, the next Update polls the remaining ones again.
void InputSystem::RemoveSource(const InputSource* source) {
    if (_exclusive.get() == source) _exclusive.reset();
    std::erase_if(_sources, [source](const auto& s) { return s.get() == source; });
}

// The pointer leads into _touches, whose slots Update moves and reuses, so it must not be kept
// beyond the frame.
const Touch* InputSystem::TouchAt(int index) const {
    if (index < 0 || index >= _touchCount) return nullptr;
    return &_touches[static_cast<size_t>(index)].touch;
}

bool InputSystem::AnyHeld() const {
    return _keyHeld.any() || std::any_of(_buttonHeld.begin(), _buttonHeld.end(), [](bool b) { return b; });
}

bool InputSystem::AnyDown() const {
    return _keyDown.any() || std::any_of(_buttonDown.begin(), _buttonDown.end(), [](bool b) { return b; });
}

void InputSystem::ReportUnknown(const char* what, std::string_view name) {
    if (std::find(_reported.begin(), _reported.end(), name) != _reported.end()) return;
    _reported.emplace_back(name);
    Log::Error(std::string(what) + " named '" + std::string(name) + "' is unknown");
}

void InputSystem::OnPhase(Phase phase) {
    if (phase == Phase::Input) Update(Time::UnscaledNow());
}

void InputSystem::OnPlatformEvent(const SDL_Event& event) { _sdl->Handle(event); }

void InputSystem::Update(double now) {
    // The touches that ended last frame are gone; the rest start the frame unmoved.
    int kept = 0;
    // Closes the gaps while keeping the order in which the touches began: A, B (ended), C becomes
    // A, C. The old position is kept in previous for the movement worked out at the end of Update.
    for (int i = 0; i < _touchCount; ++i) {
        TrackedTouch& t = _touches[static_cast<size_t>(i)];
        if (IsOver(t.touch.phase)) continue;
        t.previous = t.touch.position;
        t.touch.phase = TouchPhase::Stationary;
        if (kept != i) _touches[static_cast<size_t>(kept)] = t;
        ++kept;
    }
    _touchCount = kept;
    // Down and up marks last one frame, while held state stays. The deferral marks must be cleared
    // before Apply runs, or the carried events would be put off again without end.
    _keyDown.reset();
    _keyUp.reset();
    _keyDeferred.reset();
    _buttonDown.fill(false);
    _buttonUp.fill(false);
    _mouseDeferred = false;
    _allDeferred = false;
    _deferredTouchCount = 0;
    _wheel = Vector2(0, 0);

    _events.clear();
    if (_exclusive) {
        _exclusive->Poll(_events);
    } else {
        // While an exclusive source is set, the others are not polled at all.
        for (size_t i = 0; i < _sources.size(); ++i) _sources[i]->Poll(_events);
    }
    // The recorder gets the events before the carried ones are mixed in. A replay passes through
    // the same deferral, so recording carried events would play them twice.
    if (_recorder) _recorder->OnInputFrame(_events);

    // Carried events are older, so they go in front of this frame's. Apply adds to _carry and not
    // to _pending, which keeps the loop below valid.
    _pending.swap(_carry);
    _carry.clear();
    _pending.insert(_pending.end(), _events.begin(), _events.end());
    const Vector2 mouseBefore = _mouse;
    for (const InputEvent& e : _pending) Apply(e, now);
    _pending.clear();
    _mouseDelta = _mouse - mouseBefore;

    // Movement is judged once per frame from start to end position, however many moves came in
    // between; a finger that went away and came back counts as Stationary. A touch last changed at
    // 2.0 s and still resting at 2.5 s has a deltaTime of 0.5, and the count goes on until it
    // moves or ends.
    for (int i = 0; i < _touchCount; ++i) {
        TrackedTouch& t = _touches[static_cast<size_t>(i)];
        Touch& touch = t.touch;
        if (touch.phase == TouchPhase::Began) continue;
        touch.deltaPosition = touch.position - t.previous;
        touch.deltaTime = static_cast<float>(now - t.lastChange);
        if (touch.phase == TouchPhase::Stationary && touch.position != t.previous) touch.phase = TouchPhase::Moved;
        if (touch.phase != TouchPhase::Stationary) t.lastChange = now;
    }
}

// Also finds a touch that ended this frame, since it keeps its slot until the next Update; callers
// check IsOver where that matters.
InputSystem::TrackedTouch* InputSystem::FindTouch(int source) {
    for (int i = 0; i < _touchCount; ++i)
        if (_touches[static_cast<size_t>(i)].source == source) return &_touches[static_cast<size_t>(i)];
    return nullptr;
}

bool InputSystem::IsIgnored(int source) const {
    return std::find(_ignored.begin(), _ignored.begin() + _ignoredCount, source) != _ignored.begin() + _ignoredCount;
}

// The first _ignoredCount entries are in use, in no particular order. Removal moves the last entry
// into the gap: taking 3 out of 3, 5, 7 leaves 7, 5.
void InputSystem::SetIgnored(int source, bool ignored) {
    auto end = _ignored.begin() + _ignoredCount;
    auto it = std::find(_ignored.begin(), end, source);
    if (ignored && it == end && _ignoredCount < MAX_TOUCHES) _ignored[static_cast<size_t>(_ignoredCount++)] = source;
    if (!ignored && it != end) {
        *it = _ignored[static_cast<size_t>(--_ignoredCount)];
    }
}

void InputSystem::DeferKey(const InputEvent& e) {
    // A key shows one change a frame, so flips beyond that wait. What waits for one key is
    // kept to two alternating changes: a repeat of the last waiting change is dropped, and a
    // third change folds the last two away (release, press, release waits as one release),
    // so a flood of flips within a frame ends in the right state a frame or two later
    // instead of being played out one flip a frame.
    int last = -1, before = -1;
    for (size_t i = _carry.size(); i-- > 0;) {
        const InputEvent& c = _carry[i];
        if ((c.type != InputEventType::KeyDown && c.type != InputEventType::KeyUp) || c.code != e.code) continue;
        if (last < 0) {
            last = static_cast<int>(i);
        } else {
            before = static_cast<int>(i);
            break;
        }
    }
    if (last >= 0 && _carry[static_cast<size_t>(last)].type == e.type) return;
    if (before >= 0) {
        _carry.erase(_carry.begin() + last);
        return;
    }
    _carry.push_back(e);
}

bool InputSystem::IsTouchDeferred(int source) const {
    if (_allDeferred) return true;
    return std::find(_deferredTouches.begin(), _deferredTouches.begin() + _deferredTouchCount, source) !=
           _deferredTouches.begin() + _deferredTouchCount;
}

// Holds the event back and marks the finger, so that its later events this frame queue up behind
// it instead of overtaking it.
void InputSystem::DeferTouch(int source, const InputEvent& e) {
    if (!IsTouchDeferred(source) && _deferredTouchCount < MAX_TOUCHES)
        _deferredTouches[static_cast<size_t>(_deferredTouchCount++)] = source;
    Defer(e);
}

// With 0 and 2 taken the answer is 1. A touch that ended this frame still holds its number. The
// loop ends because the touches are limited in number.
int InputSystem::FreeFingerId() const {
    for (int id = 0;; ++id) {
        bool used = false;
        for (int i = 0; i < _touchCount && !used; ++i) used = _touches[static_cast<size_t>(i)].touch.fingerId == id;
        if (!used) return id;
    }
}

// Turns the radius into pixels: 0.25 inch at 96 dpi is 24 pixels. 96 also stands in when the
// screen reports no usable dpi.
float InputSystem::TapRadius() {
    const float dpi = Screen::Dpi() > 0 ? Screen::Dpi() : 96.0f;
    return TAP_RADIUS_INCHES * dpi;
}

void InputSystem::BeginTouch(int source, Vector2 at, double now) {
    bool othersDown = false;
    // A touch that ended this frame does not block a new one when multi-touch is off, but it still
    // counts towards MAX_TOUCHES because it occupies its slot.
    for (int i = 0; i < _touchCount; ++i) othersDown |= !IsOver(_touches[static_cast<size_t>(i)].touch.phase);
    if ((othersDown && !Application::MultiTouchEnabled()) || _touchCount == MAX_TOUCHES) {
        SetIgnored(source, true);  // its later events are dropped until it lifts
        return;
    }
    TrackedTouch& t = _touches[static_cast<size_t>(_touchCount)];
    t = TrackedTouch{};
    t.source = source;
    // Chosen before _touchCount grows, so the new slot's own default number 0 is not seen as
    // taken.
    t.touch.fingerId = FreeFingerId();
    ++_touchCount;
    t.touch.position = t.previous = t.beganAt = at;
    t.touch.phase = TouchPhase::Began;
    // Time runs from the last tap's release to this press: a tap lifted at 1.0 s and a press
    // nearby at 1.3 s give tapCount 2, a press at 1.6 s gives 1.
    t.touch.tapCount =
        (now - _lastTapTime <= TAP_INTERVAL && glm::distance(at, _lastTapAt) <= TapRadius()) ? _lastTapCount + 1 : 1;
    t.beganTime = t.lastChange = now;
}

// Marks the touch as over but leaves it in its slot, so the game sees the final phase for this
// frame. A quick release near the starting point is a tap that the next press may count on from; a
// long hold, a drag or a cancel breaks the series.
void InputSystem::EndTouch(TrackedTouch& t, Vector2 at, TouchPhase phase, double now) {
    t.touch.position = at;
    t.touch.phase = phase;
    const bool tap = phase == TouchPhase::Ended && now - t.beganTime <= TAP_INTERVAL &&
                     glm::distance(at, t.beganAt) <= TapRadius();
    if (tap) {
        _lastTapTime = now;
        _lastTapAt = at;
        _lastTapCount = t.touch.tapCount;
    } else {
        _lastTapTime = -1e9;
        _lastTapCount = 0;
    }
}

void InputSystem::Apply(const InputEvent& e, double now) {
    const Vector2 at(e.x, e.y);
    switch (e.type) {
        case InputEventType::KeyDown:
        case InputEventType::KeyUp: {
            const auto key = static_cast<KeyCode>(e.code);
            if (!Valid(key)) return;
            const size_t k = Index(key);
            const bool down = e.type == InputEventType::KeyDown;
            if (_keyDeferred.test(k)) return DeferKey(e);
            if (_keyHeld.test(k) == down) return;  // a repeat, or a release of a key not held
            if (down ? _keyUp.test(k) : _keyDown.test(k)) {
                _keyDeferred.set(k);
                return DeferKey(e);
            }
            _keyHeld.set(k, down);
            (down ? _keyDown : _keyUp).set(k);
            return;
        }
        case InputEventType::MouseDown:
        case InputEventType::MouseUp: {
            if (_mouseDeferred || _allDeferred) return Defer(e);
            const int b = e.code;
            if (b >= MOUSE_BUTTONS) return;
            const bool down = e.type == InputEventType::MouseDown;
            const bool drivesTouch = b == 0 && !(e.flags & INPUT_FROM_TOUCH);
            auto bi = static_cast<size_t>(b);
            if (_buttonHeld[bi] == down) return;
            if (down ? _buttonUp[bi] : _buttonDown[bi]) {
                _mouseDeferred = true;
                return Defer(e);
            }
            _buttonHeld[bi] = down;
            (down ? _buttonDown : _buttonUp)[bi] = true;
            _mouse = at;
            if (!drivesTouch) return;
            if (down) {
                BeginTouch(MOUSE_TOUCH, at, now);
            } else if (IsIgnored(MOUSE_TOUCH)) {
                SetIgnored(MOUSE_TOUCH, false);
            } else if (TrackedTouch* t = FindTouch(MOUSE_TOUCH); t && !IsOver(t->touch.phase)) {
                EndTouch(*t, at, TouchPhase::Ended, now);
            }
            return;
        }
        case InputEventType::MouseMove: {
            if (_mouseDeferred || _allDeferred) return Defer(e);
            _mouse = at;
            if (e.flags & INPUT_FROM_TOUCH) return;
            if (TrackedTouch* t = FindTouch(MOUSE_TOUCH); t && !IsOver(t->touch.phase)) t->touch.position = at;
            return;
        }
        case InputEventType::MouseWheel: _wheel += at; return;
        case InputEventType::TouchDown: {
            const int f = e.code;
            if (IsTouchDeferred(f)) return Defer(e);
            TrackedTouch* t = FindTouch(f);
            if (t && IsOver(t->touch.phase)) return DeferTouch(f, e);  // lifted this frame: down again next
            if (t || IsIgnored(f)) return;
            BeginTouch(f, at, now);
            return;
        }
        case InputEventType::TouchMove: {
            const int f = e.code;
            if (IsTouchDeferred(f)) return Defer(e);
            if (TrackedTouch* t = FindTouch(f); t && !IsOver(t->touch.phase)) t->touch.position = at;
            return;
        }
        case InputEventType::TouchUp:
        case InputEventType::TouchCancel: {
            const int f = e.code;
            if (IsTouchDeferred(f)) return Defer(e);
            if (IsIgnored(f)) return SetIgnored(f, false);
            TrackedTouch* t = FindTouch(f);
            if (!t || IsOver(t->touch.phase)) return;
            if (t->touch.phase == TouchPhase::Began) return DeferTouch(f, e);
            const bool cancel = e.type == InputEventType::TouchCancel;
            EndTouch(*t, cancel ? t->touch.position : at, cancel ? TouchPhase::Canceled : TouchPhase::Ended, now);
            return;
        }
        case InputEventType::CancelAll: {
            if (_allDeferred) return Defer(e);
            bool fresh = std::any_of(_buttonDown.begin(), _buttonDown.end(), [](bool b) { return b; });
            for (int i = 0; i < _touchCount; ++i) fresh |= _touches[static_cast<size_t>(i)].touch.phase == TouchPhase::Began;
            if (fresh) {
                _allDeferred = true;  // what went down this frame is seen down first
                return Defer(e);
            }
            for (int i = 0; i < _touchCount; ++i) {
                TrackedTouch& t = _touches[static_cast<size_t>(i)];
                if (!IsOver(t.touch.phase)) EndTouch(t, t.touch.position, TouchPhase::Canceled, now);
            }
            _ignoredCount = 0;
            for (size_t b = 0; b < _buttonHeld.size(); ++b) {
                if (!_buttonHeld[b]) continue;
                _buttonHeld[b] = false;
                _buttonUp[b] = true;
            }
            return;
        }
    }
}

}  // namespace hearth
