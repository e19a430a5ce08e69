// UiRect transforms, canvas scaling and layout groups against hand-computed rects.
#include <gtest/gtest.h>

#include "engine/ui/Layout.h"
#include "engine/ui/Label.h"
#include "UiFixture.h"

using namespace hearth;

namespace {

// The name goes into each message, so a failure in a table of cases tells which row it came from.
void ExpectRect(const UiRect& actual, const UiRect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3f) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3f) << what;
}

// The child's rect in its parent's space: its own rect moved by its local position.
UiRect InParent(RectTransform& rt) {
    // GetRect is measured from the element's own pivot, and the local position is where that pivot
    // sits in the parent. For the case with its pivot at the top right, (-100, -50) plus (195, 95)
    // gives the corner (95, 45). Rotation and scale are not considered.
    UiRect r = rt.GetRect();
    Vector3 p = rt.GetTransform()->LocalPosition();
    return UiRect(r.x + p.x, r.y + p.y, r.width, r.height);
}

}  // namespace

TEST_F(UiTest, AnchorPivotAndSizeGiveHandComputedRects) {
    // Parent 400 x 200 with its pivot at the centre: its rect runs from (-200, -100).
    SceneObject* canvas = MakeCanvas();
    SceneObject* parentObject = CreateUiObject("Parent", canvas);
    RectTransform* parent = parentObject->GetComponent<RectTransform>();
    parent->SetSizeDelta({400, 200});

    // The position and the rect are checked separately, because a wrong pivot can shift one and
    // leave the other right.
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        UiRect expectedInParent;  // lower-left corner and size in the parent's space
        Vector2 expectedLocalPosition;
    };
    // The size is the anchors' span plus the size delta, and the anchored position moves the pivot
    // from its place between the anchors. In the last row the anchors span x from -100 to 100 and
    // y from -100 to 0, so the size is 200 + 10 by 100 + 10 and the corner is (-100 + 5, -100 +
    // 5).
    const Case cases[] = {
        {"centred point anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {-50, -25, 100, 50}, {0, 0}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {-190, -80, 100, 50}, {-190, -80}},
        {"top-right, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-5, -5}, {95, 45, 100, 50}, {195, 95}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0}, {-190, -80, 380, 160}, {0, 0}},
        {"stretched across, fixed height", {0, 1}, {1, 1}, {0.5f, 1}, {0, 30}, {0, -10}, {-200, 60, 400, 30}, {0, 90}},
        {"split anchors, offset pivot", {0.25f, 0}, {0.75f, 0.5f}, {0, 0}, {10, 10}, {5, 5}, {-95, -95, 210, 110}, {-95, -95}},
    };
    for (const Case& c : cases) {
        // The object is named after its case, which is how one of them is found again after the
        // loop.
        SceneObject* o = CreateUiObject(c.name, parentObject);
        RectTransform* rt = o->GetComponent<RectTransform>();
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        // Checked straight after the setters with no canvas update in between, so each setter has
        // to take effect at once.
        ExpectRect(InParent(*rt), c.expectedInParent, c.name);
        EXPECT_NEAR(o->GetTransform()->LocalPosition().x, c.expectedLocalPosition.x, 1e-3f) << c.name;
        EXPECT_NEAR(o->GetTransform()->LocalPosition().y, c.expectedLocalPosition.y, 1e-3f) << c.name;
    }

    // A parent that grows moves and stretches its anchored children at once.
    SceneObject* stretched = parentObject->GetTransform()->Find("stretched with insets")->GetSceneObject();
    parent->SetSizeDelta({600, 300});
    // The parent now runs from (-300, -150). The insets stay at 10 and 20 on each side, giving 600
    // - 20 by 300 - 40.
    ExpectRect(InParent(*stretched->GetComponent<RectTransform>()), {-290, -130, 580, 260}, "after the parent grew");
}

TEST_F(UiTest, OffsetsSizeWithAnchorsAndEdgeInsets) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* parentObject = CreateUiObject("Parent", canvas);
    parentObject->GetComponent<RectTransform>()->SetSizeDelta({400, 200});
    RectTransform* rt = CreateUiObject("Child", parentObject)->GetComponent<RectTransform>();

    rt->SetAnchors({0, 0}, {1, 1});
    // The offsets are the corners measured from their anchors. The lower-left is (-200 + 10, -100
    // + 20) and the upper-right (200 - 30, 100 - 40), which leaves 360 x 140.
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    ExpectRect(InParent(*rt), {-190, -80, 360, 140}, "offsets");
    EXPECT_EQ(rt->OffsetMin(), Vector2(10, 20));
    EXPECT_EQ(rt->OffsetMax(), Vector2(-30, -40));

    rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 100);
    EXPECT_NEAR(rt->GetRect().width, 100, 1e-3f);
    // The anchors stay stretched over the parent's 400, so a width of 100 has to be stored as 100
    // - 400.
    EXPECT_NEAR(rt->SizeDelta().x, -300, 1e-3f);

    rt->SetPivot({0.5f, 0.5f});
    // Top edge at 100 - 15 = 85 and 50 high, so y runs from 35 to 85. The next call does the same
    // across: right edge at 200 - 25 = 175 and 80 wide, so x runs from 95 to 175.
    rt->SetInsetAndSizeFromParentEdge(RectEdge::Top, 15, 50);
    rt->SetInsetAndSizeFromParentEdge(RectEdge::Right, 25, 80);
    ExpectRect(InParent(*rt), {95, 35, 80, 50}, "inset from top and right");

    // World corners of an element of a canvas are screen pixels (the canvas sits at the
    // screen's centre): lower-left, upper-left, upper-right, lower-right.
    auto corners = rt->GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 640 + 95, 1e-3f);
    EXPECT_NEAR(corners[0].y, 360 + 35, 1e-3f);
    EXPECT_NEAR(corners[2].x, 640 + 175, 1e-3f);
    EXPECT_NEAR(corners[2].y, 360 + 85, 1e-3f);
}

TEST_F(UiTest, CanvasScaleFactorsAgainstAFullHdReference) {
    // On no object at all: ComputeScaleFactor works from the scaler's fields and its arguments, so
    // the table needs no canvas.
    CanvasScaler scaler;
    scaler.UiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler.ReferenceResolution = {1920, 1080};
    struct Case {
        float width, height, match;
        ScreenMatchMode mode;
        float expected;
    };
    // 2400 / 1920 is 1.25 across and 1080 / 1080 is 1 up. A match of 0 takes the width's ratio, 1
    // the height's, and 0.5 their geometric mean, not the average of 1.125. Expand takes the
    // smaller ratio and Shrink the larger.
    const Case cases[] = {
        {1920, 1080, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
        {1920, 1080, 1.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
        {2400, 1080, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 1.25f},
        {2400, 1080, 1.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
        {2400, 1080, 0.5f, ScreenMatchMode::MatchWidthOrHeight, 1.118034f},  // sqrt(1.25)
        {1280, 720, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 0.666667f},
        {1280, 720, 0.5f, ScreenMatchMode::MatchWidthOrHeight, 0.666667f},
        {2400, 1080, 0.0f, ScreenMatchMode::Expand, 1.0f},
        {2400, 1080, 0.0f, ScreenMatchMode::Shrink, 1.25f},
        {1280, 720, 0.0f, ScreenMatchMode::Expand, 0.666667f},
    };
    for (const Case& c : cases) {
        scaler.MatchMode = c.mode;
        scaler.MatchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ComputeScaleFactor(c.width, c.height, 96), c.expected, 1e-4f)
            << c.width << "x" << c.height << " match " << c.match;
    }
    // A screen of no size keeps a usable scale instead of zero or infinity.
    EXPECT_EQ(scaler.ComputeScaleFactor(0, 0, 96), 1.0f);

    scaler.UiScaleMode = CanvasScaleMode::ConstantPhysicalSize;
    scaler.Unit = PhysicalUnit::Points;
    // A point is 1/72 of an inch, so at 144 dots per inch it is 144 / 72 = 2 pixels.
    EXPECT_NEAR(scaler.ComputeScaleFactor(1280, 720, 144), 2.0f, 1e-5f);
    EXPECT_NEAR(scaler.ComputeScaleFactor(1280, 720, 0), 96.0f / 72.0f, 1e-5f);  // unknown density: the fallback

    // On a canvas: the rect covers the screen in canvas units.
    Screen::SetSize(2400, 1080);
    SceneObject* o = CreateCanvas("Scaled", {1920, 1080}, 0.0f);
    // The canvas takes its scale and its rect from the new screen size here, so the checks have to
    // come after it.
    UiSystem::Get().UpdateCanvases();
    EXPECT_NEAR(o->GetComponent<Canvas>()->ScaleFactor(), 1.25f, 1e-5f);
    EXPECT_NEAR(o->GetComponent<RectTransform>()->GetRect().width, 1920, 1e-3f);
    // 1080 / 1.25 = 864. The width matches the reference exactly, because the match of 0 follows
    // the width alone.
    EXPECT_NEAR(o->GetComponent<RectTransform>()->GetRect().height, 864, 1e-3f);
}

TEST_F(UiTest, VerticalLayoutWithPaddingAndSpacing) {
    SceneObject* canvas = MakeCanvas();
    auto* groupRect = MakeRect<RectTransform>(canvas, {0, 0, 300, 400}, "Group");
    auto* group = groupRect->GetSceneObject()->AddComponent<VerticalLayoutGroup>();
    group->Padding = {10, 20, 30, 40};  // left, right, top, bottom
    group->Spacing = 5;
    // Off, so the rows keep their preferred heights of 50, 60 and 70 and the leftover space stays
    // empty until a row is made flexible.
    group->ChildForceExpandHeight = false;
    std::vector<RectTransform*> rows;
    for (int i = 0; i < 3; ++i) {
        SceneObject* row = CreateUiObject("Row", groupRect->GetSceneObject());
        auto* element = row->AddComponent<LayoutElement>();
        element->SetPreferredHeight(50.0f + 10.0f * i);
        rows.push_back(row->GetComponent<RectTransform>());
    }
    // The padding and spacing above are written straight to fields, so the group is marked for a
    // new layout before the update that carries it out.
    group->SetDirty();
    UiSystem::Get().UpdateCanvases();

    // Rows fill the width less the padding, stack from the top below 30 of padding.
    const float tops[] = {400 - 30, 400 - 30 - 50 - 5, 400 - 30 - 50 - 5 - 60 - 5};
    for (int i = 0; i < 3; ++i) {
        UiRect r = InParent(*rows[i]);
        EXPECT_NEAR(r.x, 10, 1e-3f) << i;
        // 300 less 10 on the left and 20 on the right.
        EXPECT_NEAR(r.width, 270, 1e-3f) << i;
        EXPECT_NEAR(r.height, 50.0f + 10.0f * i, 1e-3f) << i;
        EXPECT_NEAR(r.YMax(), tops[i], 1e-3f) << i;
    }
    EXPECT_NEAR(group->PreferredHeight(), 30 + 50 + 5 + 60 + 5 + 70 + 40, 1e-3f);

    // Flexible rows share what is left over.
    rows[2]->GetSceneObject()->GetComponent<LayoutElement>()->SetFlexibleHeight(1);
    UiSystem::Get().UpdateCanvases();
    EXPECT_NEAR(rows[2]->GetRect().height, 70 + (400 - 260), 1e-3f);

    // An inactive row leaves no gap; a steady frame rebuilds nothing.
    rows[1]->GetSceneObject()->SetActive(false);
    UiSystem::Get().UpdateCanvases();
    // The third row moves up to where the second one was, with one spacing and not two above it.
    EXPECT_NEAR(InParent(*rows[2]).YMax(), 400 - 30 - 50 - 5, 1e-3f);
    // Taken after the update above has settled the layout, so any increase over the next frames
    // would be work done without a change.
    uint64_t rebuilds = UiSystem::Get().LayoutRebuildCount();
    StepFrames(3);
    EXPECT_EQ(UiSystem::Get().LayoutRebuildCount(), rebuilds);
}

TEST_F(UiTest, GridLayoutWithPaddingSpacingAndCorners) {
    SceneObject* canvas = MakeCanvas();
    auto* groupRect = MakeRect<RectTransform>(canvas, {0, 0, 330, 500}, "Grid");
    auto* grid = groupRect->GetSceneObject()->AddComponent<GridLayoutGroup>();
    grid->Padding = {10, 10, 20, 0};
    grid->CellSize = {100, 50};
    grid->Spacing = {5, 8};
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(CreateUiObject("Cell", groupRect->GetSceneObject())->GetComponent<RectTransform>());
    UiSystem::Get().UpdateCanvases();

    // (330 - 20 + 5) / 105 = 3 columns; rows from the top below 20 of padding.
    struct Case {
        int index;
        float x, top;
    };
    const Case upperLeft[] = {{0, 10, 480}, {1, 115, 480}, {2, 220, 480}, {3, 10, 422}, {6, 10, 364}};
    for (const Case& c : upperLeft) {
        UiRect r = InParent(*cells[c.index]);
        EXPECT_NEAR(r.x, c.x, 1e-3f) << c.index;
        EXPECT_NEAR(r.YMax(), c.top, 1e-3f) << c.index;
        EXPECT_NEAR(r.width, 100, 1e-3f);
        EXPECT_NEAR(r.height, 50, 1e-3f);
    }
    EXPECT_NEAR(grid->PreferredHeight(), 20 + 3 * 50 + 2 * 8, 1e-3f);

    // Fixed two columns from the upper right: the first cell is at the right.
    grid->ConstraintMode = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->ConstraintCount = 2;
    grid->StartCorner = GridLayoutGroup::Corner::UpperRight;
    grid->SetDirty();
    UiSystem::Get().UpdateCanvases();
    EXPECT_NEAR(InParent(*cells[0]).x, 115, 1e-3f);
    EXPECT_NEAR(InParent(*cells[1]).x, 10, 1e-3f);
    EXPECT_NEAR(InParent(*cells[6]).YMax(), 480 - 3 * 58, 1e-3f);
    EXPECT_NEAR(grid->PreferredWidth(), 20 + 2 * 100 + 5, 1e-3f);
    EXPECT_NEAR(grid->PreferredHeight(), 20 + 4 * 50 + 3 * 8, 1e-3f);

    // The block of cells, aligned in the free space: two columns are 2 * 100 + 5 wide and four
    // rows 4 * 50 + 3 * 8 high (one spacing fewer than cells), leaving 330 - 20 - 205 = 105
    // across and 500 - 20 - 224 = 256 down.
    grid->StartCorner = GridLayoutGroup::Corner::UpperLeft;
    struct Aligned {
        TextAnchor alignment;
        float left, top;
    };
    const Aligned aligned[] = {
        {TextAnchor::UpperLeft, 10, 480},
        {TextAnchor::MiddleCenter, 10 + 52.5f, 480 - 128},
        {TextAnchor::LowerRight, 10 + 105, 480 - 256},
        {TextAnchor::UpperRight, 10 + 105, 480},
        {TextAnchor::LowerLeft, 10, 480 - 256},
    };
    for (const Aligned& a : aligned) {
        SCOPED_TRACE(static_cast<int>(a.alignment));
        grid->ChildAlignment = a.alignment;
        grid->SetDirty();
        UiSystem::Get().UpdateCanvases();
        EXPECT_NEAR(InParent(*cells[0]).x, a.left, 1e-3f);
        EXPECT_NEAR(InParent(*cells[0]).YMax(), a.top, 1e-3f);
        EXPECT_NEAR(InParent(*cells[5]).x, a.left + 105, 1e-3f);
        EXPECT_NEAR(InParent(*cells[6]).YMax(), a.top - 3 * 58, 1e-3f);
    }
}

TEST_F(UiTest, NestedGroupsAndContentSizeFitter) {
    SceneObject* canvas = MakeCanvas();
    auto* outerRect = MakeRect<RectTransform>(canvas, {0, 0, 500, 100}, "Outer");
    auto* outer = outerRect->GetSceneObject()->AddComponent<HorizontalLayoutGroup>();
    outer->Spacing = 10;
    outer->ChildForceExpandWidth = false;
    outer->ChildControlWidth = true;
    std::vector<RectTransform*> columns;
    for (int i = 0; i < 2; ++i) {
        SceneObject* column = CreateUiObject("Column", outerRect->GetSceneObject());
        auto* inner = column->AddComponent<VerticalLayoutGroup>();
        inner->Padding = {5, 5, 0, 0};
        inner->ChildForceExpandWidth = false;  // otherwise the columns report themselves flexible
        // The first column gets one item of width 40, the second gets items of 40 and 80, so the
        // widest item differs between the columns.
        for (int k = 0; k <= i; ++k) CreateUiObject("Item", column)->AddComponent<LayoutElement>()->SetPreferredWidth(40.0f * (k + 1));
        columns.push_back(column->GetComponent<RectTransform>());
    }
    // One update has to be enough for both levels: the outer group can place the columns only when
    // it knows the widths that the inner groups ask for.
    UiSystem::Get().UpdateCanvases();
    // Each column is as wide as its widest item plus its padding.
    EXPECT_NEAR(columns[0]->GetRect().width, 50, 1e-3f);
    // 80 + 5 + 5; the narrower item does not add to it. The column starts at 60, after the first
    // column's 50 and the spacing of 10.
    EXPECT_NEAR(columns[1]->GetRect().width, 90, 1e-3f);
    EXPECT_NEAR(InParent(*columns[1]).x, 60, 1e-3f);

    // A fitter sizes its element to its content: here a label's preferred width.
    auto* label = MakeRect<Label>(canvas, {0, 0, 10, 10}, "Fitted");
    label->SetFontSize(20);
    label->SetText("Hello");
    auto* fitter = label->GetSceneObject()->AddComponent<ContentSizeFitter>();
    fitter->HorizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    UiSystem::Get().UpdateCanvases();
    // The widths come from the font's glyphs, so a tolerance of one unit is left for rounding.
    EXPECT_NEAR(label->GetRectTransform()->GetRect().width, 50.69f, 1.0f);
    // The line height grows with the font size: 20 * 2384 / 2048 is about 23.28.
    EXPECT_NEAR(label->GetRectTransform()->GetRect().height, 20 * 2384.0f / 2048.0f, 1.0f);
}
