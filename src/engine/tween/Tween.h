#pragma once
// Timed interpolation of values: a float, a colour, a 2D or 3D vector or a rotation goes from
// a start to an end value over a duration, and an update callback receives every value.
//
//   Tween fade = Tween::Color(from, to, 1.0f, [this](Color c) { SetBaseColor(c); });
//   fade.SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo).OnComplete([] { ... });
//   fade.Stop();  // stays where it stands; the completion callback is not called
//
// Tweens advance once per frame in the frame-update phase, after the behaviours' updates and
// the routines, by the scaled frame step (time scale 0 freezes them) or, with SetRealTime(),
// by the unscaled step. A tween made during a frame's tween update first moves in the next.
//
// Defaults: easing OutQuad, one loop, scaled time, no delay.
// Loops: a count, -1 for ever; Restart jumps back to the start, Yoyo plays back and forth
// (each way counts as one loop).
// Sequences run their parts one after another: tweens, waits and calls, appended in order.
// A tween appended to a sequence no longer runs by itself; the sequence drives it.
//
// A Tween is a light handle: copies refer to the same tween, and a handle whose tween has
// finished, been stopped or been killed with its linked target is inert (every call on it does
// nothing).
// Main thread only.
#include <cstdint>
#include <functional>

#include "engine/Math.h"
#include "engine/tween/Ease.h"

namespace hearth {

class Object;

enum class LoopType : uint8_t { Restart, Yoyo };

class Tween {
public:
    Tween() = default;

    // Registers the tween update with the engine; call once at start-up (the engine's default
    // configuration does). Safe to call again; making a tween calls it too.
    static void Init();

    static Tween Float(float from, float to, float duration, std::function<void(float)> onUpdate);
    static Tween Vector2(hearth::Vector2 from, hearth::Vector2 to, float duration,
                         std::function<void(hearth::Vector2)> onUpdate);
    static Tween Vector3(hearth::Vector3 from, hearth::Vector3 to, float duration,
                         std::function<void(hearth::Vector3)> onUpdate);
    static Tween Color(hearth::Color from, hearth::Color to, float duration,
                       std::function<void(hearth::Color)> onUpdate);
    // Spherical interpolation along the shorter arc.
    static Tween Rotation(Quaternion from, Quaternion to, float duration,
                          std::function<void(Quaternion)> onUpdate);
    // Waits: passes time and calls nothing but its completion callback.
    static Tween Wait(float seconds);
    // An empty sequence; fill it with Append, AppendInterval and AppendCallback.
    static Tween Sequence();

    // Settings, chainable. Meant to be set right after making the tween.
    Tween& SetEase(Ease ease);
    // loops: 1 plays once, -1 for ever; 0 is taken as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetRealTime(bool realTime = true);
    Tween& SetDelay(float seconds);
    Tween& OnComplete(std::function<void()> onComplete);
    // Links the tween to an engine object (a scene object or a component): once the target is
    // destroyed the tween is killed where it stands, and no callback of it runs again (its
    // completion neither). Null links nothing. The framework's components link their tweens
    // to themselves.
    Tween& SetLink(const Object* target);

    // Sequence building (on a handle made by Sequence(); ignored on others). A part that loops
    // for ever plays once inside a sequence. Parts are laid end to end when the sequence first
    // moves, with their settings (delay, loops) as they are then.
    Tween& Append(Tween part);
    Tween& AppendInterval(float seconds);
    Tween& AppendCallback(std::function<void()> callback);

    // Stops where it stands: the last value given stays, no completion callback runs.
    void Stop();
    // Moves to the end at once (the end value of the last loop), completes and calls the
    // completion callback. A tween that loops for ever just stops.
    void Complete();

    // Running: neither finished nor stopped.
    bool IsActive() const;
    // Seconds advanced so far, delay included.
    float Elapsed() const;

    bool operator==(const Tween&) const = default;

    // Number of running tweens, parts of sequences included.
    static int ActiveCount();
    // Stops every tween where it stands.
    static void StopAll();
    // Advances every running tween; the engine calls this once per frame.
    static void Update(float scaledDeltaTime, float unscaledDeltaTime);

private:
    Tween(uint32_t index, uint32_t generation) : _index(index), _generation(generation) {}
    friend class TweenAccess;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace hearth
