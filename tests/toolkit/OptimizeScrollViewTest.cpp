#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Placing.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiSystem.h"
#include "support/EngineFixture.h"
#include "ui/OptimizeScrollView.h"

using namespace hearth;
using namespace chimney;

namespace {

class CellItem final : public Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(CellItem)

public:
    int index = -1;
    static inline int calls = 0;
    static inline std::function<void(CellItem&, int)> hook;
    void OnUpdateItem(int i) override {
        index = i;
        ++calls;
        if (hook) hook(*this, i);
    }
};

class OptimizeScrollViewTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CellItem::calls = 0;
        CellItem::hook = nullptr;
    }
    void TearDown() override {
        CellItem::hook = nullptr;
        EngineTest::TearDown();
    }
    // A scroll view of `view` size with cells of `cell` size, rows × columns of data.
    OptimizeScrollView* Make(Vector2 view, Vector2 cell, int rows, int columns, bool horizontal, bool vertical) {
        SceneObject* canvas = CreateCanvas("Canvas");
        SceneObject* object = CreateUiObject("List", canvas);
        Place(object, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, view);
        object->SetActive(false);
        auto* scroll = object->AddComponent<ScrollRect>();
        scroll->Horizontal = horizontal;
        scroll->Vertical = vertical;
        scroll->Movement = ScrollRect::MovementType::Unrestricted;
        scroll->Inertia = false;
        SceneObject* content = CreateUiObject("Content", object);
        scroll->SetContent(content->GetComponent<RectTransform>());
        SceneObject* prefab = SceneObject::CreateTemplate("Cell");
        RectTransform& rect = EnsureRectTransform(*prefab);
        rect.SetSizeDelta(cell);
        prefab->AddComponent<CellItem>();
        auto* list = object->AddComponent<OptimizeScrollView>();
        list->SetItemPrefab(&rect);
        list->SetRow(rows);
        list->SetColumn(columns);
        object->SetActive(true);
        Step();
        return list;
    }
    static void MoveTo(OptimizeScrollView* list, Vector2 p) { list->Scroll()->Content()->SetAnchoredPosition(p); }
    static Vector2 Position(OptimizeScrollView* list) { return list->Scroll()->Content()->AnchoredPosition(); }
    static CellItem* Item(OptimizeScrollView* list, int i, int j) { return list->SlotView(i, j)->GetComponent<CellItem>(); }
    static int ActiveViews(OptimizeScrollView* list) {
        int n = 0;
        for (int i = 0; i < list->MaxDisplayRow(); ++i)
            for (int j = 0; j < list->MaxDisplayColumn(); ++j) n += list->SlotView(i, j)->GetSceneObject()->IsActiveSelf();
        return n;
    }
    // Every active view shows the cell of its place, and every cell inside the viewport is
    // shown by an active view.
    static void ExpectWindowConsistent(OptimizeScrollView* list) {
        const float w = list->ItemWidth(), h = list->ItemHeight();
        std::set<std::pair<int, int>> shown;
        for (int i = 0; i < list->MaxDisplayRow(); ++i)
            for (int j = 0; j < list->MaxDisplayColumn(); ++j) {
                RectTransform* view = list->SlotView(i, j);
                if (!view->GetSceneObject()->IsActiveSelf()) continue;
                const int r = static_cast<int>(std::lround(-view->AnchoredPosition().y / h));
                const int c = static_cast<int>(std::lround(view->AnchoredPosition().x / w));
                EXPECT_EQ(view->GetComponent<CellItem>()->index, r * list->Column() + c);
                shown.insert({r, c});
            }
        const Vector2 p = Position(list);
        const int r0 = std::max(0, static_cast<int>(std::floor(p.y / h)));
        const int r1 = std::min(list->Row() - 1, static_cast<int>(std::floor((p.y + list->ViewportHeight() - 0.01f) / h)));
        const int c0 = std::max(0, static_cast<int>(std::floor(-p.x / w)));
        const int c1 = std::min(list->Column() - 1, static_cast<int>(std::floor((-p.x + list->ViewportWidth() - 0.01f) / w)));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) EXPECT_TRUE(shown.count({r, c})) << "cell " << r << ", " << c << " not shown at " << p.x << ", " << p.y;
    }
};

TEST_F(OptimizeScrollViewTest, AVerticalListRecyclesOneViewPerRowCrossedAndRefreshesOnASizeChange) {
    OptimizeScrollView* list = Make({300, 500}, {300, 100}, 1000, 1, false, true);
    ASSERT_EQ(list->MaxDisplayRow(), 8);
    ASSERT_EQ(list->MaxDisplayColumn(), 1);
    EXPECT_EQ(ActiveViews(list), 8);
    EXPECT_EQ(list->ContentHeight(), 100000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Item(list, i, 0)->index, i);
    EXPECT_EQ(list->SlotView(3, 0)->GetSceneObject()->GetName(), "Row: 3, Column: 0");

    CellItem::calls = 0;
    MoveTo(list, {0, 250});
    Step();
    EXPECT_EQ(Item(list, 0, 0)->index, 1);  // one scroll-up step
    EXPECT_EQ(CellItem::calls, 1);
    EXPECT_EQ(ActiveViews(list), 8);
    // Back and forth across a boundary of the tracked window (it moves on when the first row
    // is two rows out of sight, back when it comes into sight): one view re-bound per crossing.
    for (float y : {350.0f, 150.0f, 350.0f, 150.0f}) {
        CellItem::calls = 0;
        MoveTo(list, {0, y});
        Step();
        EXPECT_EQ(CellItem::calls, 1) << y;
        ExpectWindowConsistent(list);
    }
    MoveTo(list, {0, 250});
    Step();
    list->SetRow(1001);
    Step();
    EXPECT_EQ(Item(list, 0, 0)->index, 2);  // the refresh starts the window at trunc(250 / 100)
    EXPECT_EQ(ActiveViews(list), 8);
    EXPECT_EQ(Position(list).y, 250);  // not at the end: the position stays

    // Setting the same size does nothing at all.
    CellItem::calls = 0;
    list->SetRow(1001);
    Step();
    EXPECT_EQ(CellItem::calls, 0);
}

TEST_F(OptimizeScrollViewTest, AListAtItsEndStaysThereWhenItGrowsOrShrinksEvenToNothing) {
    OptimizeScrollView* list = Make({300, 500}, {300, 100}, 20, 1, false, true);
    list->ScrollToLast();
    Step();
    EXPECT_EQ(Position(list).y, 1500);
    ExpectWindowConsistent(list);
    list->SetRow(30);
    Step();
    EXPECT_EQ(Position(list).y, 2500);
    ExpectWindowConsistent(list);
    list->SetRow(3);  // shorter than the viewport: back at the start
    Step();
    EXPECT_EQ(Position(list).y, 0);
    EXPECT_EQ(ActiveViews(list), 3);
    list->SetRow(0);
    Step();
    EXPECT_EQ(ActiveViews(list), 0);
    EXPECT_EQ(list->ContentHeight(), 0);
    list->SetRow(40);  // an empty list is at its end, and stays there as it grows
    Step();
    EXPECT_EQ(Position(list).y, 3500);
    EXPECT_EQ(ActiveViews(list), 5);  // the last five rows; the views past the end wait unbound
    ExpectWindowConsistent(list);
    list->SetRow(-5);  // counts as empty
    Step();
    EXPECT_EQ(list->Row(), 0);
    EXPECT_EQ(ActiveViews(list), 0);
}

TEST_F(OptimizeScrollViewTest, ScrollToItemIndexClampsToBothEnds) {
    struct Case {
        int index;
        float y;
    };
    OptimizeScrollView* list = Make({300, 500}, {300, 100}, 20, 1, false, true);
    for (Case c : {Case{0, 0}, Case{3, 300}, Case{19, 1500}, Case{1000, 1500}, Case{-5, 0}, Case{INT32_MAX, 1500}}) {
        list->ScrollToItemIndex(c.index);
        Step();
        EXPECT_EQ(Position(list).y, c.y) << c.index;
        ExpectWindowConsistent(list);
    }
    // A grid: the column sets x, the row y.
    OptimizeScrollView* grid = Make({250, 250}, {100, 100}, 10, 10, true, true);
    grid->ScrollToItemIndex(2 * 10 + 4);
    Step();
    EXPECT_EQ(Position(grid), Vector2(-400, 200));
    grid->ScrollToItemIndex(99);
    Step();
    EXPECT_EQ(Position(grid), Vector2(-750, 750));
    ExpectWindowConsistent(grid);
    grid->ScrollToFirst();
    Step();
    EXPECT_EQ(Position(grid), Vector2(0, 0));
}

TEST_F(OptimizeScrollViewTest, AGridShowsEveryVisibleCellWhereverTheContentJumps) {
    OptimizeScrollView* grid = Make({450, 350}, {100, 100}, 100, 100, true, true);
    EXPECT_EQ(grid->MaxDisplayColumn(), 4 + 3);
    EXPECT_EQ(grid->MaxDisplayRow(), 3 + 3);
    ExpectWindowConsistent(grid);
    Random::InitState(7);
    for (int k = 0; k < 60; ++k) {
        // Small drags mostly, some long jumps, some beyond the ends (elastic overscroll).
        Vector2 p = Position(grid);
        if (k % 10 == 9)
            p = {Random::Range(-10100.0f, 100.0f), Random::Range(-100.0f, 10100.0f)};
        else
            p += Vector2(Random::Range(-160.0f, 160.0f), Random::Range(-160.0f, 160.0f));
        MoveTo(grid, p);
        Step();
        ExpectWindowConsistent(grid);
    }
    // A horizontal list.
    OptimizeScrollView* row = Make({500, 100}, {100, 100}, 1, 50, true, false);
    EXPECT_EQ(row->MaxDisplayColumn(), 8);
    EXPECT_EQ(row->MaxDisplayRow(), 1);
    for (float x : {-250.0f, -3000.0f, -4500.0f, -20.0f}) {
        MoveTo(row, {x, 0});
        Step();
        ExpectWindowConsistent(row);
    }
}

TEST_F(OptimizeScrollViewTest, ABadCellSizeOrANarrowViewportIsHandled) {
    // Narrower than one cell: the axis still gets its three views.
    OptimizeScrollView* narrow = Make({50, 40}, {100, 100}, 10, 10, true, true);
    EXPECT_EQ(narrow->MaxDisplayColumn(), 3);
    EXPECT_EQ(narrow->MaxDisplayRow(), 3);
    ExpectWindowConsistent(narrow);

    for (Vector2 cell : {Vector2(0, 100), Vector2(100, std::numeric_limits<float>::quiet_NaN()), Vector2(-10, 100)}) {
        Logs().Clear();
        OptimizeScrollView* list = Make({300, 500}, cell, 100, 1, false, true);
        EXPECT_EQ(list->MaxDisplayRow(), 0);
        EXPECT_EQ(list->SlotView(0, 0), nullptr);
        EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
        list->ScrollToLast();
        list->ScrollToItemIndex(5);
        StepFrames(3);  // nothing to recycle, nothing breaks
    }
}

TEST_F(OptimizeScrollViewTest, AnItemThatDestroysTheListWhileBeingBoundStopsTheRecycling) {
    OptimizeScrollView* list = Make({300, 500}, {300, 100}, 1000, 1, false, true);
    SceneObject* listObject = list->GetSceneObject();
    CellItem::hook = [listObject](CellItem&, int index) {
        if (index == 9) DestroyImmediate(listObject);
    };
    Ref<SceneObject> alive(listObject);
    MoveTo(list, {0, 500});
    Step();
    EXPECT_EQ(alive.Get(), nullptr);
    StepFrames(2);
}

}  // namespace
