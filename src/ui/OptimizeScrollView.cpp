#include "ui/OptimizeScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/EventSystem.h"

namespace chimney {

using namespace hearth;

namespace {

// A cell number from a float position: toward zero, bounded so far-off or broken positions
// never overflow an int.
int CellTrunc(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1e9f, 1e9f));
}

// To the nearest integer, halves to the even neighbour.
int CellRoundEven(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9f, 1e9f)));
}

// Views that fit the viewport along one axis, plus the buffer.
int ViewsAlongAxis(float viewport, float cell) {
    const float fit = std::isfinite(viewport) && viewport > 0 ? viewport / cell : 0;
    return static_cast<int>(std::min(fit, 4096.0f)) + OptimizeScrollView::DISPLAY_EXPAND_BUFFER;
}

}  // namespace

void OptimizeScrollView::SetRow(int row) {
    row = std::max(row, 0);
    if (row == _row) return;
    _row = row;
    _changeSize = true;
}

void OptimizeScrollView::SetColumn(int column) {
    column = std::max(column, 0);
    if (column == _column) return;
    _column = column;
    _changeSize = true;
}

RectTransform* OptimizeScrollView::Content() const {
    ScrollRect* scroll = _scrollRect.Get();
    return scroll ? scroll->Content() : nullptr;
}

float OptimizeScrollView::ViewportWidth() const {
    ScrollRect* scroll = _scrollRect.Get();
    RectTransform* v = scroll ? scroll->Viewport() : nullptr;
    return v ? v->GetRect().width : 0;
}
float OptimizeScrollView::ViewportHeight() const {
    ScrollRect* scroll = _scrollRect.Get();
    RectTransform* v = scroll ? scroll->Viewport() : nullptr;
    return v ? v->GetRect().height : 0;
}
float OptimizeScrollView::ContentWidth() const {
    RectTransform* c = Content();
    return c ? c->GetRect().width : 0;
}
float OptimizeScrollView::ContentHeight() const {
    RectTransform* c = Content();
    return c ? c->GetRect().height : 0;
}
float OptimizeScrollView::ItemWidth() const {
    RectTransform* t = _itemPrefab.Get();
    return t ? t->GetRect().width : 0;
}
float OptimizeScrollView::ItemHeight() const {
    RectTransform* t = _itemPrefab.Get();
    return t ? t->GetRect().height : 0;
}

bool OptimizeScrollView::CellSizeValid() const {
    const float w = ItemWidth(), h = ItemHeight();
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

RectTransform* OptimizeScrollView::SlotView(int i, int j) const {
    if (i < 0 || j < 0 || i >= _maxDisplayRow || j >= _maxDisplayColumn || _items.empty()) return nullptr;
    return _items[static_cast<size_t>(i) * static_cast<size_t>(_maxDisplayColumn) + static_cast<size_t>(j)].view.Get();
}

Vector2 OptimizeScrollView::ContentPosition() const {
    RectTransform* c = Content();
    if (!c) return Vector2(0);
    Vector2 p = c->AnchoredPosition();
    if (!std::isfinite(p.x)) p.x = 0;
    if (!std::isfinite(p.y)) p.y = 0;
    return p;
}

void OptimizeScrollView::SetContentPosition(Vector2 p) {
    if (RectTransform* c = Content()) c->SetAnchoredPosition(p);
}

void OptimizeScrollView::OnCreated() {
    _scrollRect = Ref<ScrollRect>(GetComponent<ScrollRect>());
    ScrollRect* scroll = _scrollRect.Get();
    if (!scroll) {
        Log::Error("OptimizeScrollView needs a ScrollRect on its object: " + GetSceneObject()->GetName());
        return;
    }
    // The content hangs from the viewport's top-left corner, its pivot there.
    if (RectTransform* content = scroll->Content()) {
        const Vector2 size(content->GetRect().width, content->GetRect().height);
        content->SetAnchors({0, 1}, {0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta(size);
    }
    if (!CellSizeValid()) {
        Log::Error(Format("OptimizeScrollView: the item template's size must be positive ({0} x {1}): {2}", ItemWidth(),
                          ItemHeight(), GetSceneObject()->GetName()));
        return;
    }
    const float w = ItemWidth(), h = ItemHeight();
    if (scroll->Horizontal) {
        _maxDisplayColumn = ViewsAlongAxis(ViewportWidth(), w);
        _maxDisplayRow = scroll->Vertical ? ViewsAlongAxis(ViewportHeight(), h) : 1;
    } else {
        _maxDisplayRow = ViewsAlongAxis(ViewportHeight(), h);
        _maxDisplayColumn = 1;
    }
    _items.assign(static_cast<size_t>(_maxDisplayRow) * static_cast<size_t>(_maxDisplayColumn), Slot{});
}

void OptimizeScrollView::OnStart() {
    RectTransform* prefab = _itemPrefab.Get();
    RectTransform* content = Content();
    if (!prefab || !content || _items.empty() || _spawned) return;
    const float w = ItemWidth(), h = ItemHeight();
    for (int i = 0; i < _maxDisplayRow; ++i)
        for (int j = 0; j < _maxDisplayColumn; ++j) {
            SceneObject* copy = Instantiate(*prefab->GetSceneObject(), content->GetTransform(), false);
            if (IsDestroyed()) return;  // a copy's hook destroyed the list
            if (!copy) continue;
            copy->SetName(Format("Row: {0}, Column: {1}", i, j));
            RectTransform& rect = EnsureRectTransform(*copy);
            rect.SetAnchors({0, 1}, {0, 1});
            rect.SetPivot({0, 1});
            rect.SetSizeDelta({w, h});
            Slot& slot = At(i, j);
            slot.view = Ref<RectTransform>(&rect);
            for (const auto& component : copy->Components())
                if (auto* item = dynamic_cast<IOptimizeScrollViewItem*>(component.get())) {
                    slot.itemComponent = Ref<Component>(component.get());
                    slot.item = item;
                    break;
                }
            Place(slot, w * static_cast<float>(j), -h * static_cast<float>(i));
            copy->SetActive(true);
            Bind(i, j, slot);
            if (IsDestroyed()) return;
        }
    _spawned = true;
    ResizeContent();
    _changeSize = false;
}

void OptimizeScrollView::Bind(int row, int column, Slot& slot) {
    RectTransform* view = slot.view.Get();
    if (!view) return;
    SceneObject* object = view->GetSceneObject();
    if (row < 0 || row >= _row || column < 0 || column >= _column) {
        if (object->IsActiveSelf()) object->SetActive(false);
        return;
    }
    if (!object->IsActiveSelf()) object->SetActive(true);
    if (slot.item && slot.itemComponent.Get()) {
        const long long index = static_cast<long long>(row) * _column + column;
        if (index <= INT32_MAX) slot.item->OnUpdateItem(static_cast<int>(index));
    }
}

void OptimizeScrollView::Place(Slot& slot, float x, float y) {
    if (RectTransform* view = slot.view.Get()) view->SetAnchoredPosition({x, y});
}

void OptimizeScrollView::ResizeContent() {
    RectTransform* content = Content();
    if (!content) return;
    const Vector2 oldSize(content->GetRect().width, content->GetRect().height);
    const Vector2 newSize(ItemWidth() * static_cast<float>(_column), ItemHeight() * static_cast<float>(_row));
    const Vector2 delta = newSize - oldSize;
    const Vector2 pivot = content->Pivot();
    // The pivot stays where it is.
    const Vector2 offsetMin = content->OffsetMin() - pivot * delta;
    const Vector2 offsetMax = content->OffsetMax() + (Vector2(1) - pivot) * delta;
    content->SetOffsetMin(offsetMin);
    content->SetOffsetMax(offsetMax);
}

void OptimizeScrollView::OnLateUpdate() {
    if (!_spawned) return;
    ScrollRect* scroll = _scrollRect.Get();
    if (!scroll) return;
    if (_changeSize) {
        _changeSize = false;
        Vector2 p = ContentPosition();
        const float w = ItemWidth(), h = ItemHeight();
        // Less than half a cell left counts as scrolled to the end.
        const bool atEndX = scroll->Horizontal && ViewportWidth() - p.x >= ContentWidth() - 0.5f * w;
        const bool atEndY = scroll->Vertical && p.y + ViewportHeight() >= ContentHeight() - 0.5f * h;
        ResizeContent();
        // A list at its end stays at its end; one shorter than its viewport stays at its start.
        if (atEndX) p.x = std::min(0.0f, ViewportWidth() - ContentWidth());
        if (atEndY) p.y = std::max(0.0f, ContentHeight() - ViewportHeight());
        SetContentPosition(p);
        Refresh();
        if (IsDestroyed()) return;
    }
    UpdateScroll();
    if (IsDestroyed()) return;
    KeepSelectionVisible();
}

void OptimizeScrollView::Refresh() {
    if (!_spawned) return;
    const Vector2 p = ContentPosition();
    const float w = ItemWidth(), h = ItemHeight();
    const int c = p.x == 0 ? 0 : CellTrunc(-p.x / w);
    const int d = p.y == 0 ? 0 : CellTrunc(p.y / h);
    for (int i = 0; i < _maxDisplayRow; ++i)
        for (int j = 0; j < _maxDisplayColumn; ++j) {
            Slot& slot = At(i, j);
            Place(slot, w * static_cast<float>(c + j), -h * static_cast<float>(d + i));
            Bind(d + i, c + j, slot);
            if (IsDestroyed()) return;
        }
    for (int i = 0; i < _maxDisplayRow; ++i)
        for (int j = 0; j < _maxDisplayColumn; ++j)
            if (RectTransform* view = At(i, j).view.Get()) view->GetSceneObject()->SetName(Format("Row: {0}, Column: {1}", i, j));
    _nextInsertRowNo = d;
    _nextInsertColumnNo = c;
    _previousContentAnchor = Vector2(-static_cast<float>(c) * w, -static_cast<float>(d) * h);
}

void OptimizeScrollView::UpdateScroll() {
    if (!_spawned) return;
    const Vector2 p = ContentPosition();
    const float w = ItemWidth(), h = ItemHeight();
    Vector2& a = _previousContentAnchor;
    // A jump past the whole window re-places it once instead of stepping cell by cell.
    if (std::abs(p.x - a.x) > static_cast<float>(_maxDisplayColumn + 2) * w ||
        std::abs(-p.y - a.y) > static_cast<float>(_maxDisplayRow + 2) * h) {
        Refresh();
        if (IsDestroyed()) return;
    }
    while (p.x - a.x < -2 * w) {
        a.x -= w;
        ScrollLeft();
        if (IsDestroyed()) return;
    }
    while (p.x - a.x > 0) {
        a.x += w;
        ScrollRight();
        if (IsDestroyed()) return;
    }
    while (-p.y - a.y < -2 * h) {
        a.y -= h;
        ScrollUp();
        if (IsDestroyed()) return;
    }
    while (-p.y - a.y > 0) {
        a.y += h;
        ScrollDown();
        if (IsDestroyed()) return;
    }
}

void OptimizeScrollView::ScrollLeft() {
    const int n = _nextInsertColumnNo, last = _maxDisplayColumn - 1;
    const float w = ItemWidth(), h = ItemHeight();
    _nextInsertColumnNo = n + 1;
    for (int i = 0; i < _maxDisplayRow; ++i) {
        auto row = _items.begin() + static_cast<std::ptrdiff_t>(i) * _maxDisplayColumn;
        std::rotate(row, row + 1, row + _maxDisplayColumn);
        Slot& moved = At(i, last);
        RectTransform* view = moved.view.Get();
        if (!view) continue;
        const float y = view->AnchoredPosition().y;
        Place(moved, w * static_cast<float>(_maxDisplayColumn + n), y);
        Bind(CellRoundEven(-y / h), _maxDisplayColumn + n, moved);
        if (IsDestroyed()) return;
    }
}

void OptimizeScrollView::ScrollRight() {
    const int n = _nextInsertColumnNo;
    const float w = ItemWidth(), h = ItemHeight();
    _nextInsertColumnNo = n - 1;
    for (int i = 0; i < _maxDisplayRow; ++i) {
        auto row = _items.begin() + static_cast<std::ptrdiff_t>(i) * _maxDisplayColumn;
        std::rotate(row, row + _maxDisplayColumn - 1, row + _maxDisplayColumn);
        Slot& moved = At(i, 0);
        RectTransform* view = moved.view.Get();
        if (!view) continue;
        const float y = view->AnchoredPosition().y;
        Place(moved, w * static_cast<float>(n - 1), y);
        Bind(CellRoundEven(-y / h), n - 1, moved);
        if (IsDestroyed()) return;
    }
}

void OptimizeScrollView::ScrollUp() {
    const int m = _nextInsertRowNo, last = _maxDisplayRow - 1;
    const float w = ItemWidth(), h = ItemHeight();
    _nextInsertRowNo = m + 1;
    for (int j = 0; j < _maxDisplayColumn; ++j) {
        Slot moved = std::move(At(0, j));
        for (int i = 0; i < last; ++i) At(i, j) = std::move(At(i + 1, j));
        Slot& slot = At(last, j);
        slot = std::move(moved);
        RectTransform* view = slot.view.Get();
        if (!view) continue;
        const float x = view->AnchoredPosition().x;
        Place(slot, x, -h * static_cast<float>(_maxDisplayRow + m));
        Bind(_maxDisplayRow + m, CellRoundEven(x / w), slot);
        if (IsDestroyed()) return;
    }
}

void OptimizeScrollView::ScrollDown() {
    const int m = _nextInsertRowNo, last = _maxDisplayRow - 1;
    const float w = ItemWidth(), h = ItemHeight();
    _nextInsertRowNo = m - 1;
    for (int j = 0; j < _maxDisplayColumn; ++j) {
        Slot moved = std::move(At(last, j));
        for (int i = last; i > 0; --i) At(i, j) = std::move(At(i - 1, j));
        Slot& slot = At(0, j);
        slot = std::move(moved);
        RectTransform* view = slot.view.Get();
        if (!view) continue;
        const float x = view->AnchoredPosition().x;
        Place(slot, x, -h * static_cast<float>(m - 1));
        Bind(m - 1, CellRoundEven(x / w), slot);
        if (IsDestroyed()) return;
    }
}

void OptimizeScrollView::ScrollToFirst() {
    SetContentPosition(Vector2(0));
    if (ScrollRect* scroll = _scrollRect.Get()) scroll->StopMovement();
}

void OptimizeScrollView::ScrollToLast() {
    ScrollRect* scroll = _scrollRect.Get();
    if (!scroll) return;
    Vector2 p = ContentPosition();
    // A list shorter than its viewport has its last cell in view at the start.
    if (scroll->Horizontal) p.x = std::min(0.0f, ViewportWidth() - ContentWidth());
    if (scroll->Vertical) p.y = std::max(0.0f, ContentHeight() - ViewportHeight());
    SetContentPosition(p);
    scroll->StopMovement();
}

void OptimizeScrollView::ScrollToItemIndex(int index) {
    ScrollRect* scroll = _scrollRect.Get();
    if (!scroll) return;
    Vector2 p = ContentPosition();
    const int rows = std::max(_row, 1), columns = std::max(_column, 1);
    auto clampX = [&](float x) { return std::clamp(x, std::min(0.0f, ViewportWidth() - ContentWidth()), 0.0f); };
    auto clampY = [&](float y) { return std::clamp(y, 0.0f, std::max(0.0f, ContentHeight() - ViewportHeight())); };
    if (scroll->Horizontal && !scroll->Vertical) {
        p.x = clampX(-(ContentWidth() / static_cast<float>(columns)) * static_cast<float>(index));
    } else {
        int row = index;
        if (scroll->Horizontal) {
            // Floor division, so a negative index lands at the start.
            const int column = ((index % columns) + columns) % columns;
            row = (index - column) / columns;
            p.x = clampX(-(ContentWidth() / static_cast<float>(columns)) * static_cast<float>(column));
        }
        p.y = clampY((ContentHeight() / static_cast<float>(rows)) * static_cast<float>(row));
    }
    SetContentPosition(p);
    scroll->StopMovement();
}

void OptimizeScrollView::KeepSelectionVisible() {
    EventSystem* events = EventSystem::Current();
    SceneObject* selected = events ? events->CurrentSelected() : nullptr;
    if (selected == _lastSelected.Get()) return;
    _lastSelected = Ref<SceneObject>(selected);
    if (!selected) return;
    ScrollRect* scroll = _scrollRect.Get();
    for (Slot& slot : _items) {
        RectTransform* view = slot.view.Get();
        if (!view) continue;
        Transform* viewTransform = view->GetTransform();
        if (selected->GetTransform() != viewTransform && !selected->GetTransform()->IsChildOf(viewTransform)) continue;
        Vector2 p = ContentPosition();
        const Vector2 at = view->AnchoredPosition();  // the view's top-left corner in the content
        const float w = ItemWidth(), h = ItemHeight();
        if (scroll->Horizontal) {
            if (at.x < -p.x) p.x = -at.x;
            if (at.x + w > -p.x + ViewportWidth()) p.x = ViewportWidth() - (at.x + w);
        }
        if (scroll->Vertical) {
            if (at.y > -p.y) p.y = -at.y;
            if (at.y - h < -p.y - ViewportHeight()) p.y = h - at.y - ViewportHeight();
        }
        if (p != ContentPosition()) {
            SetContentPosition(p);
            scroll->StopMovement();
        }
        return;
    }
}

}  // namespace chimney
