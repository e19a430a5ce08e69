#pragma once
// Touch checkers answer, once per query, whether the player touches a region of the screen,
// ignoring touches that land on an interface element drawn over the game. TouchChecker looks
// at the first touch only; MultipleTouchChecker at every current touch. HelperTouch is the
// shared pointer-over-interface test; it allocates nothing per query.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/input/Input.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/UiSystem.h"

namespace chimney {

class HelperTouch {
public:
    static void Init(hearth::EventSystem* eventSystem);
    // True when at least one interface element lies under the touch's screen position.
    static bool IsPointerOverInterface(const hearth::Touch& touch);
    // The next query binds to the event system current then.
    static void ResetAll();
};

// A region of the screen in fractions: x from the left, y from the top. Its extent is
// (start + size) x screen size, as the checkers have always computed it.
class TouchCheckerBase : public hearth::Behaviour {
public:
    float StartX() const { return _startX; }
    void SetStartX(float v);
    float StartY() const { return _startY; }
    void SetStartY(float v);
    float Width() const { return _width; }
    void SetWidth(float v);
    float Height() const { return _height; }
    void SetHeight(float v);

    struct PixelRect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    const PixelRect& Region() const { return _rect; }
    bool IsInside(const hearth::Touch& touch) const;

    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void UpdateRect();

    float _startX = 0, _startY = 0, _width = 1, _height = 1;
    hearth::Ref<hearth::Object> _eventSystem;
    bool _isRectCreated = false;
    PixelRect _rect;
};

class TouchChecker final : public TouchCheckerBase {
    HEARTH_COMPONENT(TouchChecker)

public:
    bool IsTouch();
    bool IsBeginTouch();
};

class MultipleTouchChecker final : public TouchCheckerBase {
    HEARTH_COMPONENT(MultipleTouchChecker)

public:
    bool IsTouch();
    bool IsBeginTouch();

private:
    bool Check(bool beganOnly);
};

}  // namespace chimney
