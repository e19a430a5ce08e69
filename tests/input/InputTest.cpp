#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/input/SdlInputSource.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // SDL finger positions are fractions of the screen and its mouse y runs downwards, so the
        // pixel values expected in the SDL cases are worked out from this size.
        Screen::SetSize(1000, 2000);
        Screen::SetDpi(160);
        // The setting is static and one case turns it off, so it is put back on before each case.
        Input::SetMultiTouchEnabled(true);
        // Borrowed, not owned: Install hands out a reference and nothing here deletes it.
        script = &ScriptedInput::Install();
    }
    ScriptedInput* script = nullptr;
    // Counts matching log lines, not matches: a line holding the text twice still adds one.
    int ErrorsWith(std::string_view text) {
        int n = 0;
        for (const std::string& line : Logs().Texts(LogLevel::Error)) n += line.find(text) != std::string::npos;
        return n;
    }
};

// Touch 0 copied out in one go, with the number of touches beside it.
struct Seen {
    int count;
    TouchPhase phase;
    Vector2 position;
    Vector2 delta;
};

Seen Look() {
    // Reading touch 0 when there is none logs an error, so the count is asked first. The phase and
    // vectors returned here are only fillers.
    if (Input::TouchCount() == 0) return {0, TouchPhase::Began, {0, 0}, {0, 0}};
    Touch t = Input::GetTouch(0);
    return {Input::TouchCount(), t.phase, t.position, t.deltaPosition};
}

}  // namespace

// One row per frame: what the script does before the frame, and what touch 0 then reads.
TEST_F(InputTest, TouchPhasesFollowTheFrames) {
    struct Row {
        const char* what;
        std::function<void(ScriptedInput&)> act;
        int count;
        TouchPhase phase;
        Vector2 position;
        Vector2 delta;
        bool held, down, up;
    };
    // The rows are one continuous story on one script, so their order matters. A delta compares
    // frame ends: {130, 160} after {100, 200} gives {30, -40}, and a detour through {500, 500}
    // that comes back gives Stationary. When a press, move and release share a frame, the touch
    // begins at its last position, {20, 30}, with no delta, and Ended is held over to the next
    // frame.
    const std::vector<Row> rows = {
        {"press", [](ScriptedInput& s) { s.Press({100, 200}); }, 1, TouchPhase::Began, {100, 200}, {0, 0}, true, true, false},
        {"hold", [](ScriptedInput&) {}, 1, TouchPhase::Stationary, {100, 200}, {0, 0}, true, false, false},
        {"move", [](ScriptedInput& s) { s.MoveTo({130, 160}); }, 1, TouchPhase::Moved, {130, 160}, {30, -40}, true, false, false},
        {"move back and forth to the same spot", [](ScriptedInput& s) { s.MoveTo({500, 500}); s.MoveTo({130, 160}); },
         1, TouchPhase::Stationary, {130, 160}, {0, 0}, true, false, false},
        {"release", [](ScriptedInput& s) { s.Release(); }, 1, TouchPhase::Ended, {130, 160}, {0, 0}, false, false, true},
        {"gone", [](ScriptedInput&) {}, 0, TouchPhase::Began, {0, 0}, {0, 0}, false, false, false},
        {"press, move and release within one frame",
         [](ScriptedInput& s) { s.Press({10, 10}); s.MoveTo({20, 30}); s.Release(); },
         1, TouchPhase::Began, {20, 30}, {0, 0}, true, true, false},
        {"the release arrives a frame later", [](ScriptedInput&) {}, 1, TouchPhase::Ended, {20, 30}, {0, 0}, false, false, true},
        {"gone again", [](ScriptedInput&) {}, 0, TouchPhase::Began, {0, 0}, {0, 0}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act(*script);
        Step();
        Seen seen = Look();
        EXPECT_EQ(seen.count, row.count);
        // Without a touch, Look() returns fillers, so there is nothing to compare.
        if (row.count) {
            EXPECT_EQ(seen.phase, row.phase);
            EXPECT_EQ(seen.position, row.position);
            EXPECT_EQ(seen.delta, row.delta);
        }
        // Checked in every row, also with no touch: button 0 is already up in the frame where the
        // touch still counts as Ended.
        EXPECT_EQ(Input::GetMouseButton(0), row.held);
        EXPECT_EQ(Input::GetMouseButtonDown(0), row.down);
        EXPECT_EQ(Input::GetMouseButtonUp(0), row.up);
    }
}

// The tap count carries over from one touch to the next. It rises only when the new press is both
// soon after and near the last one; failing either test starts again at 1.
TEST_F(InputTest, TouchTimesAndTaps) {
    script->Press({100, 100});
    Step(0.1f);
    // A touch in its first frame has no earlier change to measure from.
    EXPECT_EQ(Input::GetTouch(0).deltaTime, 0);
    Step(0.1f);
    EXPECT_NEAR(Input::GetTouch(0).deltaTime, 0.1f, 1e-5);  // unmoved since it began
    script->Release();
    Step(0.1f);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
    script->Press({105, 100});  // quick and close: a second tap
    Step(0.1f);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 2);
    script->Release();
    Step(0.1f);
    script->Press({600, 900});  // quick but far away: a first tap again
    Step(0.1f);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
    script->Release();
    Step(0.1f);
    // Only this extra second differs from the quick presses above. The next press is at the same
    // spot as the last, so time alone must reset the count.
    Step(1.0f);
    script->Press({600, 900});  // close but late
    Step(0.1f);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
}

TEST_F(InputTest, FingersGetTheSmallestFreeIdAndKeepTheirOrder) {
    script->Press({1, 1});        // the mouse: touch 0
    // The source's finger ids, 7 and 3, are not passed on. Each finger gets the smallest id not in
    // use, in order of arrival: 1 and then 2.
    script->FingerDown(7, {2, 2});
    script->FingerDown(3, {3, 3});
    Step();
    ASSERT_EQ(Input::TouchCount(), 3);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(2).fingerId, 2);
    script->FingerUp(7);
    Step();
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);  // an ended touch keeps its id for its last frame
    script->FingerDown(9, {4, 4});
    // The ended touch is gone in this frame, which frees id 1 for finger 9. The new touch still
    // goes to the end of the list, so finger 3 moves up to index 1 and index 2 holds id 1: an
    // index is not a finger id.
    Step();
    ASSERT_EQ(Input::TouchCount(), 3);
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(3, 3));
    EXPECT_EQ(Input::GetTouch(2).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(2).phase, TouchPhase::Began);
}

// A finger that comes down while another is held is ignored for its whole contact, not just until
// the first one lifts.
TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerCounts) {
    Input::SetMultiTouchEnabled(false);
    script->FingerDown(1, {10, 10});
    script->FingerDown(2, {20, 20});
    Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, 10));
    script->FingerUp(1);
    // The frame in which the first finger reads as ended; after it the list can be empty.
    Step();
    script->FingerMove(2, {25, 25});  // still the ignored finger, though the first has lifted
    Step();
    EXPECT_EQ(Input::TouchCount(), 0);
    script->FingerUp(2);
    // Lifting ends the ignored contact, so the same id coming down again in the same frame is a
    // new first finger.
    script->FingerDown(2, {30, 30});
    Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(30, 30));
}

TEST_F(InputTest, CancelAllCancelsTouchesAndReleasesButtons) {
    script->Press({5, 5});
    script->FingerDown(1, {6, 6});
    script->CancelAll();  // in the frame of the press: the press is seen first
    Step();
    EXPECT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The held-back cancel takes effect now, for the mouse touch and the finger alike, and button
    // 0 reads as released in the same frame.
    Step();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    script->Release();  // the late release of a cancelled press changes nothing
    Step();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, KeysByNameAndAnyKey) {
    script->KeyDown("space");
    Step();
    EXPECT_TRUE(Input::GetKey("space"));
    // Names are matched without regard to case.
    EXPECT_TRUE(Input::GetKeyDown("Space"));
    EXPECT_TRUE(Input::AnyKey());
    EXPECT_TRUE(Input::AnyKeyDown());
    script->KeyDown("space");  // a repeat
    Step();
    EXPECT_TRUE(Input::GetKey("space"));
    EXPECT_FALSE(Input::GetKeyDown("space"));
    EXPECT_FALSE(Input::AnyKeyDown());
    script->KeyUp("space");
    // Press and release in one go: the down is read in this frame and the up in the next.
    script->Tap("f11");
    Step();
    EXPECT_TRUE(Input::GetKeyUp("space"));
    EXPECT_FALSE(Input::GetKey("space"));
    EXPECT_TRUE(Input::GetKeyDown("f11"));
    Step();
    EXPECT_TRUE(Input::GetKeyUp("f11"));
    EXPECT_FALSE(Input::AnyKey());

    for (const char* name : {"escape", "return", "tab", "up", "a", "left shift", "[1]", "page down"})
        EXPECT_NE(KeyFromName(name), KeyCode::None) << name;
    // The name given for a key must lead back to that same key.
    for (KeyCode key : {KeyCode::Escape, KeyCode::F12, KeyCode::Keypad9, KeyCode::Z, KeyCode::Alpha0})
        EXPECT_EQ(KeyFromName(KeyName(key)), key);

    // Unknown names read as not pressed. Two lookups of the same name leave one error, so it is
    // not repeated on every read.
    EXPECT_FALSE(Input::GetKey("hyperspace"));
    EXPECT_FALSE(Input::GetKeyDown("hyperspace"));
    EXPECT_FALSE(Input::GetKey(std::string(100, 'x')));
    EXPECT_EQ(ErrorsWith("A key named 'hyperspace' is unknown"), 1);
}

// A flood of flips of one key within a frame: the first press shows at once, the key ends
// where the flood left it, and nothing of the flood is left waiting a few frames later.
TEST_F(InputTest, KeyFlipsWithinAFrameAreBoundedAndEndInTheLastState) {
    struct Case {
        int flips;  // press, release, press, ... this many events
        bool heldAfter;
    };
    for (Case c : {Case{2, false}, Case{3, true}, Case{4096, false}, Case{4097, true}}) {
        SCOPED_TRACE(c.flips);
        for (int i = 0; i < c.flips; ++i) i % 2 == 0 ? script->KeyDown("a") : script->KeyUp("a");
        script->Tap("b");  // another key's tap in the same frame is untouched
        Step();
        EXPECT_TRUE(Input::GetKeyDown("a"));
        EXPECT_TRUE(Input::GetKeyDown("b"));
        int presses = 1, releases = 0;
        for (int frame = 0; frame < 4; ++frame) {
            Step();
            presses += Input::GetKeyDown("a");
            releases += Input::GetKeyUp("a");
        }
        EXPECT_LE(presses, 2);
        EXPECT_EQ(Input::GetKey("a"), c.heldAfter);
        EXPECT_EQ(presses - releases, c.heldAfter ? 1 : 0);
        if (c.heldAfter) script->KeyUp("a");
        Step();
        Step();
        EXPECT_FALSE(Input::GetKey("a"));
    }
}

TEST_F(InputTest, AxesAndMousePosition) {
    script->MoveTo({100, 100});
    // Gives the mouse a known starting point, so the next move has a definite delta.
    Step();
    script->MoveTo({150, 80});
    script->Scroll(2);
    Step();
    EXPECT_EQ(Input::MousePosition(), Vector3(150, 80, 0));
    // A tenth per pixel: 150 - 100 = 50 gives 5, and 80 - 100 = -20 gives -2. The wheel uses the
    // same factor, so 2 gives 0.2.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 5.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
    EXPECT_EQ(Input::TouchCount(), 0);  // moving without a button makes no touch
    // Mouse axes hold one frame's movement, so a frame without any reads 0.
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
    script->KeyDown("d");
    Step();
    // The key gives the full value in its first frame, with no ramp.
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1);
    EXPECT_EQ(Input::GetAxis("Jump"), 0);
    EXPECT_EQ(ErrorsWith("An input axis named 'Jump' is unknown"), 1);
}

TEST_F(InputTest, BadIndexesAndButtonsReadAsNothing) {
    // An index past the end yields a default touch and a logged error.
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 0);
    EXPECT_EQ(ErrorsWith("out of bounds"), 1);
    // Below, just past and far past the usable buttons, to catch an index used unchecked.
    for (int b : {-1, 5, 1 << 30}) EXPECT_FALSE(Input::GetMouseButton(b));
    script->Press({1, 1}, 9);  // a button no mouse has
    Step();
    EXPECT_FALSE(Input::AnyKey());
}

TEST_F(InputTest, SdlEventsBecomeRawInput) {
    // A separate source, not installed in the engine: Handle translates and queues, Poll hands
    // over what has been queued.
    SdlInputSource sdl;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    sdl.Handle(e);
    e.key.repeat = 1;
    sdl.Handle(e);  // repeats are not new presses
    // SDL_Event is a union that is reused here. Without clearing it, the repeat flag would still
    // be set and F11 would be dropped as a repeat.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    sdl.Handle(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 30;
    sdl.Handle(e);
    // SDL marks mouse events it makes up from a touch with this id. They are kept but flagged, so
    // that later stages can tell them apart.
    e.button.which = SDL_TOUCH_MOUSEID;
    sdl.Handle(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 123456789;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.75f;
    sdl.Handle(e);
    // Only the type changes, so the release carries the same finger id as the press.
    e.type = SDL_FINGERUP;
    sdl.Handle(e);

    std::vector<InputEvent> out;
    sdl.Poll(out);
    // Seven events were handled and the key repeat was dropped.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].type, InputEventType::KeyDown);
    EXPECT_EQ(static_cast<KeyCode>(out[0].code), KeyCode::A);
    EXPECT_EQ(static_cast<KeyCode>(out[1].code), KeyCode::F11);
    EXPECT_EQ(out[2].type, InputEventType::MouseDown);
    // SDL counts y from the top: 2000 - 30 = 1970.
    EXPECT_EQ(Vector2(out[2].x, out[2].y), Vector2(10, 1970));  // origin bottom-left
    EXPECT_EQ(out[2].flags, 0);
    EXPECT_EQ(out[3].flags, INPUT_FROM_TOUCH);
    EXPECT_EQ(out[4].type, InputEventType::TouchDown);
    // Fractions scaled to the screen and y turned over: 0.25 * 1000 = 250 and (1 - 0.75) * 2000 =
    // 500.
    EXPECT_EQ(Vector2(out[4].x, out[4].y), Vector2(250, 500));
    EXPECT_EQ(out[5].type, InputEventType::TouchUp);
    // The code's value does not matter, only that press and release share it.
    EXPECT_EQ(out[5].code, out[4].code);
    out.clear();
    // The first Poll must have emptied the queue.
    sdl.Poll(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(InputTest, AMouseMadeUpFromAFingerMakesNoSecondTouch) {
    InputEvent finger{InputEventType::TouchDown, 0, 4, 50, 60};
    // The flag keeps this press from adding a touch of its own at the same spot, yet it still
    // holds button 0 down.
    InputEvent mouse{InputEventType::MouseDown, INPUT_FROM_TOUCH, 0, 50, 60};
    script->Push(finger);
    script->Push(mouse);
    Step();
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_TRUE(Input::GetMouseButton(0));
}

// SDL's own queue, through the engine's event pump, to the facade.
TEST_F(InputTest, EventsFromSdlsQueueReachTheFacadeThroughThePump) {
    // SDL's event queue has to be running before anything is pushed to it.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    InputSystem::Get();  // made before the frame, so it is asked for platform events
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 42;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    // One frame pumps both queued events, the finger and the key.
    Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    // 0.5 * 1000 = 500 across, and (1 - 0.25) * 2000 = 1500 up from the bottom.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(500, 1500));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    e = {};
    e.type = SDL_FINGERUP;
    e.tfinger.fingerId = 42;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // Balances the init above, as SDL counts the users of a subsystem.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
