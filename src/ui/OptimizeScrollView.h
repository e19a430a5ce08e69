#pragma once
// A long list or grid of equal cells in a scroll view, kept alive with a small fixed set of item
// views: as the content moves, the views that leave one edge of the visible window are moved
// to the other edge and re-bound to their new data cell through IOptimizeScrollViewItem. For
// vertical lists (Column 1), horizontal lists (Row 1) and two-way grids.
//
// It sits on the object of the engine's ScrollRect. Coordinates are the interface's (x to the
// right, y up); the content is anchored at the viewport's top-left corner with its pivot
// there, so its anchored position is (0, 0) when the first cell is at the top left, scrolling
// to later columns makes x negative and to later rows makes y positive. Cell (r, c) sits at
// (c × w, −r × h) in the content, w × h being the item template's size.
//
// The views are made once, before the first frame: (visible rows + 3) × (visible columns + 3)
// for a grid, visible cells + 3 for a list, whatever the data size; a frame moves and re-binds
// one row or column of views per cell crossed. A jump of more cells than there are views
// (ScrollToLast on a long list) re-places the window once instead. An item template whose size
// is zero, negative or not a number logs an error and the view shows nothing.
//
// Keyboard focus: when the selected control is inside one of the views, the content moves so
// that view is fully visible (Tab and the arrows walk the list; the views beyond the edge are
// live, so the next one is always there to select).
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace chimney {

// Implemented by a component on the item template: called each time its view is bound to the
// data cell index = row × Column + column.
class IOptimizeScrollViewItem {
public:
    virtual ~IOptimizeScrollViewItem() = default;
    virtual void OnUpdateItem(int index) = 0;
};

class OptimizeScrollView final : public hearth::Behaviour {
    HEARTH_COMPONENT(OptimizeScrollView)

public:
    static constexpr int DISPLAY_EXPAND_BUFFER = 3;

    // The template (outside the content; it stays inactive): its rect's size is the cell size.
    void SetItemPrefab(hearth::RectTransform* prefab) { _itemPrefab = hearth::Ref<hearth::RectTransform>(prefab); }

    // The data size; a change takes effect in the next frame. Negative values count as 0.
    int Row() const { return _row; }
    void SetRow(int row);
    int Column() const { return _column; }
    void SetColumn(int column);

    // Re-places every view for the current content position and re-binds it.
    void Refresh();
    // Recycles the views for the current content position (also run every frame).
    void UpdateScroll();
    // Move the content; the views follow in the next frame.
    void ScrollToFirst();
    void ScrollToLast();
    void ScrollToItemIndex(int index);

    float ViewportWidth() const;
    float ViewportHeight() const;
    float ContentWidth() const;
    float ContentHeight() const;
    float ItemWidth() const;
    float ItemHeight() const;

    int MaxDisplayRow() const { return _maxDisplayRow; }
    int MaxDisplayColumn() const { return _maxDisplayColumn; }
    int NextInsertRowNo() const { return _nextInsertRowNo; }
    int NextInsertColumnNo() const { return _nextInsertColumnNo; }
    // The view of slot (i, j); null outside the grid or before the first frame.
    hearth::RectTransform* SlotView(int i, int j) const;
    hearth::ScrollRect* Scroll() const { return _scrollRect.Get(); }

    void DeclareFields(hearth::FieldList& f) override { f("_itemPrefab", _itemPrefab)("_row", _row)("_column", _column); }

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnLateUpdate() override;

private:
    struct Slot {
        hearth::Ref<hearth::RectTransform> view;
        hearth::Ref<hearth::Component> itemComponent;
        IOptimizeScrollViewItem* item = nullptr;  // the interface of itemComponent
    };
    hearth::RectTransform* Content() const;
    hearth::Vector2 ContentPosition() const;
    void SetContentPosition(hearth::Vector2 p);
    bool CellSizeValid() const;
    void Bind(int row, int column, Slot& slot);
    void Place(Slot& slot, float x, float y);
    void ResizeContent();
    void ScrollLeft();
    void ScrollRight();
    void ScrollUp();
    void ScrollDown();
    void KeepSelectionVisible();
    Slot& At(int i, int j) { return _items[static_cast<size_t>(i) * static_cast<size_t>(_maxDisplayColumn) + static_cast<size_t>(j)]; }

    hearth::Ref<hearth::RectTransform> _itemPrefab;
    int _row = 1;
    int _column = 1;
    hearth::Ref<hearth::ScrollRect> _scrollRect;
    int _maxDisplayRow = 0;
    int _maxDisplayColumn = 0;
    std::vector<Slot> _items;  // [_maxDisplayRow × _maxDisplayColumn], row by row
    hearth::Vector2 _previousContentAnchor{0, 0};
    int _nextInsertRowNo = 0;
    int _nextInsertColumnNo = 0;
    bool _changeSize = false;
    bool _spawned = false;
    hearth::Ref<hearth::SceneObject> _lastSelected;
};

}  // namespace chimney
