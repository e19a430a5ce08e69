// The event system: hit lists through canvases and groups, scripted clicks and drags,
// keyboard navigation, and handlers that destroy what they handle.
#include <gtest/gtest.h>

#include "engine/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "UiFixture.h"

using namespace hearth;

namespace {

// Counts the calls it gets, so a test can tell which steps of a press, drag and release reached
// the object and how often.
class DragProbe final : public Component,
                        public IBeginDragHandler,
                        public IDragHandler,
                        public IEndDragHandler,
                        public IPointerClickHandler,
                        public IInitializePotentialDragHandler {
    HEARTH_COMPONENT(DragProbe)

public:
    int begins = 0, drags = 0, ends = 0, clicks = 0, potentials = 0;
    // The delta of the latest OnDrag, overwritten by the next one.
    Vector2 lastDelta{0};
    void OnBeginDrag(PointerEventData&) override { ++begins; }
    void OnDrag(PointerEventData& d) override {
        ++drags;
        lastDelta = d.delta;
    }
    void OnEndDrag(PointerEventData&) override { ++ends; }
    void OnPointerClick(PointerEventData&) override { ++clicks; }
    void OnInitializePotentialDrag(PointerEventData&) override { ++potentials; }
};

// Gives every test a scripted input device and one event system. Input goes in through script and
// is acted on when Step() runs a frame, so a test queues an action, steps, and then checks;
// HitNames alone asks the event system directly, without a frame.
class EventTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        script = &ScriptedInput::Install();
        SceneObject* es = SceneObject::Create("EventSystem");
        events = es->AddComponent<EventSystem>();
    }
    // Returns the names in the order RaycastAll gives them, so comparing whole lists checks the
    // stacking order as well as what was hit.
    std::vector<std::string> HitNames(Vector2 at) {
        std::vector<RaycastResult> hits;
        PointerEventData data;
        data.position = at;
        events->RaycastAll(data, hits);
        std::vector<std::string> names;
        for (const auto& h : hits) names.push_back(h.object->GetName());
        return names;
    }
    // Moving, pressing and releasing get a frame each, so the event system sees the pointer arrive
    // before the press and sees the button held before the release.
    void Click(Vector2 at) {
        script->MoveTo(at);
        Step();
        script->Press(at);
        Step();
        script->Release();
        Step();
    }
    // The Image is what the pointer hits; the Button sits on the same object and receives the
    // click.
    Button* MakeButton(SceneObject* parent, UiRect r, const char* name, int* counter) {
        auto* image = MakeRect<Image>(parent, r, name);
        auto* button = image->GetSceneObject()->AddComponent<Button>();
        // Captures the pointer and not the number, so the counter must outlive the button. It is
        // also the first callable added, ahead of those the tests add.
        button->OnClick.AddCallable([counter] { ++*counter; });
        return button;
    }
    // A key pressed and released (the release reaches the next frame).
    void Key(const char* name) {
        script->Tap(name);
        StepFrames(2);
    }
    ScriptedInput* script = nullptr;
    // Not owned: it belongs to the "EventSystem" object. Once a test destroys that object,
    // HitNames and anything else that goes through this pointer are off limits.
    EventSystem* events = nullptr;
};

}  // namespace

TEST_F(EventTest, HitListsThroughStackedCanvasesGroupsAndNonTargets) {
    SceneObject* back = MakeCanvas(0, "Back");
    SceneObject* front = MakeCanvas(5, "Front");
    MakeRect(back, {100, 100, 200, 200}, "BackPanel");
    auto* frontPanel = MakeRect(front, {150, 150, 200, 200}, "FrontPanel");
    auto* child = MakeRect(frontPanel->GetSceneObject(), {0, 0, 50, 50}, "FrontChild");
    // Covers the whole screen on the front canvas, so if labels did catch hits "Caption" would
    // turn up in each list below.
    MakeRect<Label>(front, {0, 0, 1280, 720}, "Caption");  // labels catch no hits by default
    // HitNames runs no frame, so the canvases are brought up to date by hand before the first
    // query.
    UiSystem::Get().UpdateCanvases();

    // Topmost first: the later canvas, and within a canvas the later (child) element.
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"FrontChild", "FrontPanel", "BackPanel"}));
    EXPECT_EQ(HitNames({120, 120}), (std::vector<std::string>{"BackPanel"}));
    EXPECT_TRUE(HitNames({10, 10}).empty());

    // A graphic that catches no hits lets them through.
    child->SetRaycastTarget(false);
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"FrontPanel", "BackPanel"}));

    // A group that does not block hits hides its subtree from the pointer, unless a group
    // below it ignores the parents.
    auto* group = frontPanel->GetSceneObject()->AddComponent<CanvasGroup>();
    group->BlocksRaycasts = false;
    // The child catches hits again here, so its absence from the next list is the group's doing
    // and not its own flag's.
    child->SetRaycastTarget(true);
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"BackPanel"}));
    auto* own = child->GetSceneObject()->AddComponent<CanvasGroup>();
    own->IgnoreParentGroups = true;
    // The child is back because its own group stops the search upwards; the panel stays hidden,
    // since its group still does not block.
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"FrontChild", "BackPanel"}));

    // Sorting order decides between canvases, not the order they were made in.
    back->GetComponent<Canvas>()->SetSortingOrder(10);
    EXPECT_EQ(HitNames({175, 175}).front(), "BackPanel");

    // A rect mask clips hits on its children; inactive objects and canvases catch nothing.
    back->GetComponent<Canvas>()->SetSortingOrder(0);
    frontPanel->GetSceneObject()->AddComponent<RectMask2D>();
    // At 20 x 20 the panel no longer reaches (175, 175). The child still ignores the parent groups
    // and would be listed, so the mask alone removes it.
    frontPanel->GetRectTransform()->SetSizeDelta({20, 20});
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"BackPanel"}));
    front->SetActive(false);
    EXPECT_EQ(HitNames({175, 175}), (std::vector<std::string>{"BackPanel"}));
}

TEST_F(EventTest, ScriptedPressAndReleaseClicksAButtonButNotUnderADisabledGroup) {
    SceneObject* canvas = MakeCanvas();
    int clicks = 0;
    Button* button = MakeButton(canvas, {100, 100, 200, 80}, "Play", &clicks);
    Click({150, 130});
    EXPECT_EQ(clicks, 1);
    // The press also makes the button the selected object, not just the click's target.
    EXPECT_EQ(events->CurrentSelected(), button->GetSceneObject());

    // Press on it, slide off, release: no click.
    script->Press({150, 130});
    Step();
    EXPECT_EQ(button->CurrentState(), SelectionState::Pressed);
    // Well outside the button, which spans (100, 100) to (300, 180). A click needs the release to
    // land on what was pressed.
    script->MoveTo({600, 600});
    Step();
    script->Release();
    Step();
    EXPECT_EQ(clicks, 1);

    auto* group = canvas->AddComponent<CanvasGroup>();
    group->Interactable = false;
    Click({150, 130});
    EXPECT_EQ(clicks, 1);
    // The state is checked after one more frame, which gives the button time to take up its
    // group's change.
    StepFrames(1);
    EXPECT_EQ(button->CurrentState(), SelectionState::Disabled);
    group->Interactable = true;
    // The group allows input again and the button itself refuses, so the two switches are tested
    // apart.
    button->SetInteractable(false);
    Click({150, 130});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    Click({150, 130});
    EXPECT_EQ(clicks, 2);

    // A finger works as the mouse does, and "is the pointer over the interface" follows it.
    script->MoveTo({900, 700});
    script->FingerDown(3, {160, 140});
    Step();
    // Pointer 0 is the first finger down, though its device id is 3; pointer -1 is the mouse.
    EXPECT_TRUE(events->IsPointerOverGameObject(0));
    EXPECT_FALSE(events->IsPointerOverGameObject(-1));
    script->FingerUp(3);
    Step();
    EXPECT_EQ(clicks, 3);
}

TEST_F(EventTest, ClickHandlersThatDestroyTheirButtonOrTheEventSystem) {
    SceneObject* canvas = MakeCanvas();
    int clicks = 0;
    Button* first = MakeButton(canvas, {100, 100, 200, 80}, "SelfDestroying", &clicks);
    // Destroys the button while its own OnClick is still running. The counter was added before
    // this handler, so the click is still counted.
    first->OnClick.AddCallable([first] { DestroyImmediate(first->GetSceneObject()); });
    Click({150, 130});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(HitNames({150, 130}).empty());

    Button* second = MakeButton(canvas, {400, 100, 200, 80}, "Quit", &clicks);
    // Takes away the event system in the middle of handling its own click. From here on the events
    // pointer is dead, so the rest of the test uses just the static Current().
    second->OnClick.AddCallable([this] { DestroyImmediate(events->GetSceneObject()); });
    Click({450, 130});
    EXPECT_EQ(clicks, 2);
    StepFrames(2);  // no event system now: frames go on quietly
    EXPECT_EQ(EventSystem::Current(), nullptr);
}

TEST_F(EventTest, DragsBeginPastTheThresholdAndCancelTheClick) {
    SceneObject* canvas = MakeCanvas();
    auto* panel = MakeRect(canvas, {100, 100, 400, 400}, "Draggable");
    auto* probe = panel->GetSceneObject()->AddComponent<DragProbe>();
    events->PixelDragThreshold = 10;

    script->Press({200, 200});
    Step();
    // Reported at the press, before any movement, whether or not a drag follows.
    EXPECT_EQ(probe->potentials, 1);
    script->MoveTo({206, 205});  // 7.8 px: under the threshold
    Step();
    EXPECT_EQ(probe->begins, 0);
    script->Release();
    Step();
    // Moving less than the threshold still leaves a click, and with no drag begun there is no end
    // to report.
    EXPECT_EQ(probe->clicks, 1);
    EXPECT_EQ(probe->ends, 0);

    script->Press({200, 200});
    Step();
    // 6 and 8 make exactly 10, so the threshold itself already starts a drag; the begin and the
    // first drag come in the same frame.
    script->MoveTo({206, 208});  // exactly 10 px
    Step();
    EXPECT_EQ(probe->begins, 1);
    EXPECT_EQ(probe->drags, 1);
    script->MoveTo({250, 208});
    Step();
    EXPECT_EQ(probe->drags, 2);
    // The delta is the movement since the previous frame, 250 - 206 = 44, and not the distance
    // from the press at 200.
    EXPECT_EQ(probe->lastDelta, Vector2(44, 0));
    script->Release();
    Step();
    EXPECT_EQ(probe->ends, 1);
    EXPECT_EQ(probe->clicks, 1);  // a drag is not a click
}

TEST_F(EventTest, TabAndArrowsMoveTheSelectionAndEnterPresses) {
    SceneObject* canvas = MakeCanvas();
    int a = 0, b = 0, c = 0;
    Button* top = MakeButton(canvas, {100, 500, 200, 80}, "Top", &a);
    Button* middle = MakeButton(canvas, {100, 300, 200, 80}, "Middle", &b);
    Button* right = MakeButton(canvas, {500, 300, 200, 80}, "Right", &c);
    Step();
    // With nothing selected yet, the first Tab picks a starting element instead of moving on from
    // one.
    Key("tab");
    EXPECT_EQ(events->CurrentSelected(), top->GetSceneObject());
    Key("tab");
    EXPECT_EQ(events->CurrentSelected(), middle->GetSceneObject());
    Key("right");
    EXPECT_EQ(events->CurrentSelected(), right->GetSceneObject());
    EXPECT_EQ(right->CurrentState(), SelectionState::Selected);
    Key("return");
    EXPECT_EQ(c, 1);
    // No button is straight above "Right". "Top" lies up and to the left, 400 across and 200 up
    // between centres, and still counts as upwards.
    Key("up");
    EXPECT_EQ(events->CurrentSelected(), top->GetSceneObject());
    Key("tab");
    EXPECT_EQ(events->CurrentSelected()->GetName(), "Middle");
    // Moving the selection must press nothing: only Enter on "Right" clicked.
    EXPECT_EQ(a + b, 0);
}

TEST_F(EventTest, SceneHitsComeAfterTheInterfaceNearestFirst) {
    SceneObject* canvas = MakeCanvas();
    MakeRect(canvas, {100, 100, 100, 100}, "Overlay");
    SceneObject* far = SceneObject::Create("Far");
    SceneObject* near = SceneObject::Create("Near");
    SceneObject* camera = SceneObject::Create("Camera");
    // Two raycasters standing in for the physics ray: each reports one object.
    camera->AddComponent<PhysicsRaycaster>()->SetQuery([far](Vector2, uint32_t, PhysicsRaycaster::Hit& hit) {
        hit.object = far;
        // The farther object belongs to the raycaster added first, so the order in the list has to
        // come from the distances.
        hit.distance = 30;
        return true;
    });
    camera->AddComponent<PhysicsRaycaster>()->SetQuery([near](Vector2, uint32_t, PhysicsRaycaster::Hit& hit) {
        hit.object = near;
        hit.distance = 10;
        return true;
    });
    // The queries ignore the position, so both objects are reported at any point; what changes
    // between the two lists is whether the overlay is there, and it goes ahead of every scene hit.
    EXPECT_EQ(HitNames({150, 150}), (std::vector<std::string>{"Overlay", "Near", "Far"}));
    EXPECT_EQ(HitNames({500, 500}), (std::vector<std::string>{"Near", "Far"}));
    // Without a query of its own a raycaster asks the world's scene ray through the main
    // camera; with no camera there is nothing to ask.
    camera->GetComponents<PhysicsRaycaster>()[0]->SetQuery(nullptr);
    EXPECT_EQ(HitNames({500, 500}), (std::vector<std::string>{"Near"}));
}

TEST_F(EventTest, HandlersThatDestroyWhatThePointerIsOver) {
    SceneObject* canvas = MakeCanvas();
    // Destroys objects from inside the callbacks: on enter its whole parent, if onEnter is set,
    // and on a press itself.
    struct Vanishing final : public Component, public IPointerEnterHandler, public IPointerDownHandler {
        HEARTH_COMPONENT(Vanishing)

    public:
        bool onEnter = false;
        void OnPointerEnter(PointerEventData&) override {
            // The parent takes this component with it, so nothing may touch the members after this
            // call.
            if (onEnter) DestroyImmediate(GetSceneObject()->GetTransform()->GetParent()->GetSceneObject());
        }
        void OnPointerDown(PointerEventData&) override { DestroyImmediate(GetSceneObject()); }
    };
    auto* parent = MakeRect(canvas, {100, 100, 200, 200}, "Parent");
    auto* child = MakeRect(parent->GetSceneObject(), {0, 0, 100, 100}, "Child");
    child->GetSceneObject()->AddComponent<Vanishing>()->onEnter = true;
    script->MoveTo({150, 150});
    Step();  // the child's enter destroys its parent (and so itself) mid-walk
    EXPECT_TRUE(HitNames({150, 150}).empty());
    // More frames with the pointer at the same spot, where the event system must not reach for the
    // objects it was over.
    StepFrames(2);

    auto* pressed = MakeRect(canvas, {400, 100, 100, 100}, "Pressed");
    pressed->GetSceneObject()->AddComponent<Vanishing>();
    // onEnter is off for this one, so it survives the hover and is destroyed by the press.
    script->MoveTo({450, 150});
    Step();
    script->Press({450, 150});
    Step();
    script->MoveTo({470, 170});  // the drag and release find nothing alive
    Step();
    script->Release();
    Step();
    EXPECT_TRUE(HitNames({450, 150}).empty());
}

TEST_F(EventTest, AWorldCanvasIsSeenAndHitThroughItsCamera) {
    SceneObject* cameraObject = SceneObject::Create("Camera");
    cameraObject->SetTag("MainCamera");
    // Ten units back along z and not rotated, so the origin lands in the middle of the screen.
    cameraObject->GetTransform()->SetPosition({0, 0, -10});
    cameraObject->AddComponent<Camera>();
    SceneObject* world = CreateCanvas("World");
    world->GetComponent<Canvas>()->SetRenderMode(CanvasRenderMode::WorldSpace);
    auto* rt = world->GetComponent<RectTransform>();
    rt->SetSizeDelta({4, 4});  // 4 x 4 units around the origin, facing the camera
    auto* sign = CreateUiObject("Sign", world);
    // Anchors at opposite corners with a size delta of zero make the sign fill the canvas exactly,
    // so it is 4 x 4 units too.
    sign->GetComponent<RectTransform>()->SetAnchors(Vector2(0), Vector2(1));
    sign->GetComponent<RectTransform>()->SetSizeDelta(Vector2(0));
    sign->AddComponent<Panel>();
    UiSystem::Get().UpdateCanvases();
    EXPECT_EQ(HitNames({640, 360}), (std::vector<std::string>{"Sign"}));
    EXPECT_TRUE(HitNames({20, 20}).empty());
    UiSystem::Get().BuildDrawLists();
    const UiLayer& layer = UiSystem::Get().Layers()[0];
    ASSERT_EQ(layer.vertices.size(), 4u);
    // The sign's corners project around the screen's centre, symmetrically.
    Vector2 ll = layer.vertices[0].position, ur = layer.vertices[2].position;
    EXPECT_NEAR((ll.x + ur.x) * 0.5f, 640, 0.5f);
    EXPECT_NEAR((ll.y + ur.y) * 0.5f, 360, 0.5f);
    // Four units taken as pixels would be 4 wide, so a width above 50 shows that the vertices went
    // through the camera.
    EXPECT_GT(ur.x - ll.x, 50);
}

TEST_F(EventTest, MorePointersThanFingersStillClick) {
    SceneObject* canvas = MakeCanvas();
    int clicks = 0;
    MakeButton(canvas, {100, 100, 200, 80}, "Button", &clicks);
    // Forty pointer ids, each pressed and then released on the button by the two swapped flags.
    // The calls bypass the scripted input and need no frame, and every id must give its own click.
    for (int id = 100; id < 140; ++id) {
        events->ProcessPointer(id, {150, 130}, true, false, Vector2(0), true);
        events->ProcessPointer(id, {150, 130}, false, true, Vector2(0), true);
    }
    EXPECT_EQ(clicks, 40);
}
