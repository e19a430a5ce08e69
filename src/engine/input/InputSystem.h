#pragma once
// The input module's state for one world: the sources, the current frame's keys, buttons and
// touches, and the recorder. A subsystem in the Input phase; it also takes the platform's
// events from the engine's event pump and hands them to its SDL source.
#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"

namespace hearth {

class SdlInputSource;

// Receives every frame's raw input as the sources gave it (before the frame rules apply).
class InputRecorder {
public:
    virtual ~InputRecorder() = default;
    virtual void OnInputFrame(const std::vector<InputEvent>& events) = 0;
};

class InputSystem final : public Subsystem {
public:
    static constexpr int MAX_TOUCHES = 16;
    static constexpr int MOUSE_BUTTONS = 5;
    // Taps closer than this in time (unscaled seconds) and place (inches) count on.
    static constexpr float TAP_INTERVAL = 0.5f;
    static constexpr float TAP_RADIUS_INCHES = 0.25f;

    InputSystem();
    ~InputSystem() override;

    // The current world's input system, created (with its SDL source) on first use.
    static InputSystem& Get();
    // The current world's input system when one exists.
    static InputSystem* Find();

    // Adds a source; an exclusive one (a replay) silences every other source while it is there.
    void AddSource(std::shared_ptr<InputSource> source, bool exclusive = false);
    void RemoveSource(const InputSource* source);
    SdlInputSource& Sdl() { return *_sdl; }

    // Every frame's raw input goes to the recorder (nullptr stops recording).
    void SetRecorder(InputRecorder* recorder) { _recorder = recorder; }

    // The Input phase: polls the sources and applies the frame rules. `now` is the unscaled
    // time of the frame.
    void Update(double now);

    // The facade's reads.
    int TouchCount() const { return _touchCount; }
    const Touch* TouchAt(int index) const;
    bool Key(KeyCode k) const { return Valid(k) && _keyHeld.test(Index(k)); }
    bool KeyDown(KeyCode k) const { return Valid(k) && _keyDown.test(Index(k)); }
    bool KeyUp(KeyCode k) const { return Valid(k) && _keyUp.test(Index(k)); }
    bool Button(int b) const { return b >= 0 && b < MOUSE_BUTTONS && _buttonHeld[b]; }
    bool ButtonDown(int b) const { return b >= 0 && b < MOUSE_BUTTONS && _buttonDown[b]; }
    bool ButtonUp(int b) const { return b >= 0 && b < MOUSE_BUTTONS && _buttonUp[b]; }
    Vector2 MousePosition() const { return _mouse; }
    Vector2 MouseDelta() const { return _mouseDelta; }
    Vector2 Wheel() const { return _wheel; }
    bool AnyHeld() const;
    bool AnyDown() const;
    // Logs an unknown key or axis name once per world.
    void ReportUnknown(const char* what, std::string_view name);

    // Subsystem
    PhaseSet Phases() const override { return {Phase::Input}; }
    void OnPhase(Phase phase) override;
    bool WantsPlatformEvents() const override { return true; }
    void OnPlatformEvent(const SDL_Event& event) override;

private:
    static bool Valid(KeyCode k) { return k != KeyCode::None && static_cast<int>(k) < static_cast<int>(KeyCode::Count); }
    static size_t Index(KeyCode k) { return static_cast<size_t>(k); }

    struct TrackedTouch {
        Touch touch;
        int source = 0;            // the source's finger number; MOUSE_TOUCH for the mouse
        Vector2 previous{0, 0};
        Vector2 beganAt{0, 0};
        double beganTime = 0;
        double lastChange = 0;
    };
    static constexpr int MOUSE_TOUCH = -1;

    void Apply(const InputEvent& e, double now);
    void Defer(const InputEvent& e) { _carry.push_back(e); }
    void DeferKey(const InputEvent& e);
    TrackedTouch* FindTouch(int source);
    void BeginTouch(int source, Vector2 at, double now);
    void EndTouch(TrackedTouch& t, Vector2 at, TouchPhase phase, double now);
    int FreeFingerId() const;
    bool IsIgnored(int source) const;
    void SetIgnored(int source, bool ignored);
    bool IsTouchDeferred(int source) const;
    void DeferTouch(int source, const InputEvent& e);
    static float TapRadius();

    std::vector<std::shared_ptr<InputSource>> _sources;
    std::shared_ptr<InputSource> _exclusive;
    std::shared_ptr<SdlInputSource> _sdl;
    InputRecorder* _recorder = nullptr;

    std::vector<InputEvent> _events;   // this frame's, from the sources
    std::vector<InputEvent> _pending;  // carried from the previous frame, then this frame's
    std::vector<InputEvent> _carry;    // held back for the next frame

    std::bitset<static_cast<size_t>(KeyCode::Count)> _keyHeld, _keyDown, _keyUp, _keyDeferred;
    std::array<bool, MOUSE_BUTTONS> _buttonHeld{}, _buttonDown{}, _buttonUp{};
    bool _mouseDeferred = false;
    bool _allDeferred = false;  // a cancel of everything waits for the next frame
    Vector2 _mouse{0, 0};
    Vector2 _mouseDelta{0, 0};
    Vector2 _wheel{0, 0};

    std::array<TrackedTouch, MAX_TOUCHES> _touches{};
    int _touchCount = 0;
    std::array<int, MAX_TOUCHES> _ignored{};  // fingers pressed while multi-touch was off
    int _ignoredCount = 0;
    std::array<int, MAX_TOUCHES> _deferredTouches{};  // fingers whose later events wait a frame
    int _deferredTouchCount = 0;

    double _lastTapTime = -1e9;
    Vector2 _lastTapAt{0, 0};
    int _lastTapCount = 0;

    std::vector<std::string> _reported;
};

}  // namespace hearth
