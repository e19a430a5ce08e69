/*
 * Answers size queries for UI elements and runs the rebuild that turns those sizes into rects.
 * ForceRebuildLayoutImmediate drives it with four walks over a subtree: calculate widths, set
 * widths, calculate heights, set heights. The calculate walks leave totals inside the elements,
 * the LayoutUtility getters read them back through Property, and the layout groups use both to
 * size and place their children. The order matters, because a group's horizontal calculation also
 * refills the child list that its three later steps use, and a flexible grid derives its row count
 * from the width already set. Setters and enable events do no layout here; they mark the element
 * dirty through UiSystem.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

namespace {

// A disabled component, or one on an inactive object, neither reports sizes nor controls rects.
bool IsLive(const Component& c) { return c.IsActiveAndEnabled(); }

// Resolves one size from all live elements of an object. Negative answers are skipped before
// priorities are compared, so a high-priority element without an opinion doesn't hide a lower one;
// equal priorities take the larger value. With a label preferring 80 at priority 0 and a
// LayoutElement at priority 1, a preferred width of 50 gives 50, while -1 leaves the 80. The
// fallback is returned if no element answers.
float Property(const RectTransform& constRect, float (ILayoutElement::*getter)() const, float fallback) {
    auto& rect = const_cast<RectTransform&>(constRect);  // only the parts cache changes
    float value = fallback;
    int priority = INT_MIN;
    for (const auto& [component, e] : rect.Parts().elements) {
        if (!IsLive(*component)) continue;
        float v = (e->*getter)();
        if (v < 0) continue;
        int p = e->LayoutPriority();
        if (p > priority) {
            priority = p;
            value = v;
        } else if (p == priority && v > value) {
            value = v;
        }
    }
    return value;
}

// The cast relies on Parts() keeping nothing but a LayoutElement in ignoreLayout. A disabled
// LayoutElement no longer takes its object out of the group.
bool IgnoresLayout(RectTransform& rect) {
    auto* e = static_cast<LayoutElement*>(rect.Parts().ignoreLayout);
    return e && IsLive(*e) && e->IgnoreLayout();
}

bool HasGroup(RectTransform& rect) {
    const auto& g = rect.Parts().group;
    return g.first && IsLive(*g.first);
}

bool HasController(RectTransform& rect) {
    for (const auto& [component, l] : rect.Parts().controllers)
        if (IsLive(*component)) return true;
    return false;
}

// Gathers the sizes bottom-up through the layout groups. The root is known to be active;
// below it an object's own flag decides.
void Calculate(RectTransform& rect, bool horizontal) {
    // Children come before the object's own elements because a group sums the sizes its children
    // have just computed. Without a live group the walk goes no deeper, since nothing here would
    // read the children's sizes.
    if (!rect.GetSceneObject()->IsActiveSelf()) return;
    if (HasGroup(rect))
        for (RectTransform* child : rect.ChildRects()) Calculate(*child, horizontal);
    for (const auto& [component, e] : rect.Parts().elements) {
        if (!IsLive(*component)) continue;
        if (horizontal)
            e->CalculateLayoutInputHorizontal();
        else
            e->CalculateLayoutInputVertical();
    }
}

// Sets the rects top-down: self controllers first, then the groups; then the children.
void Control(RectTransform& rect, bool horizontal) {
    // The walk ends at the first object without a live controller, so a nested group below a plain
    // object is not reached from here.
    if (!rect.GetSceneObject()->IsActiveSelf() || !HasController(rect)) return;
    // Pass 0 runs the self controllers and pass 1 the rest. A fitter on the same object as a group
    // must resize the rect first, because the group divides up its own rect's size.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [component, l] : rect.Parts().controllers) {
            if (!IsLive(*component) || l->IsSelfController() != (pass == 0)) continue;
            if (horizontal)
                l->SetLayoutHorizontal();
            else
                l->SetLayoutVertical();
        }
    // Children come last, so a nested group reads the size its parent has just given it.
    for (RectTransform* child : rect.ChildRects()) Control(*child, horizontal);
}

}  // namespace

namespace LayoutUtility {
float GetMinSize(const RectTransform& rect, int axis) {
    return axis == 0 ? Property(rect, &ILayoutElement::MinWidth, 0) : Property(rect, &ILayoutElement::MinHeight, 0);
}
// A preferred size is never below the minimum: a minimum of 120 with a preferred 80 gives 120. The
// groups rely on this when they blend between the two.
float GetPreferredSize(const RectTransform& rect, int axis) {
    float min = GetMinSize(rect, axis);
    float pref = axis == 0 ? Property(rect, &ILayoutElement::PreferredWidth, 0)
                           : Property(rect, &ILayoutElement::PreferredHeight, 0);
    return std::max(min, pref);
}
// Elements that answer -1, as the grid does, count as 0 here and take no share of spare room.
float GetFlexibleSize(const RectTransform& rect, int axis) {
    return axis == 0 ? Property(rect, &ILayoutElement::FlexibleWidth, 0)
                     : Property(rect, &ILayoutElement::FlexibleHeight, 0);
}
}  // namespace LayoutUtility

namespace LayoutRebuilder {
// Does nothing when there is no UiSystem.
void MarkLayoutForRebuild(RectTransform& rect) {
    if (auto ui = UiSystem::Find()) ui->MarkLayoutDirty(rect);
}

void ForceRebuildLayoutImmediate(RectTransform& rect) {
    UiSystem* ui = UiSystem::Find();
    if (!rect.GetSceneObject()->IsActiveInHierarchy()) return;
    // The earlier flag value is put back at the end, so a rebuild started inside another one
    // doesn't clear the outer one's state.
    bool wasRebuilding = ui && ui->IsRebuildingLayout();
    if (ui) ui->SetRebuildingLayout(true);
    // Widths must be set before heights are calculated: a flexible grid counts its columns from
    // the width of its rect.
    Calculate(rect, true);
    Control(rect, true);
    Calculate(rect, false);
    Control(rect, false);
    if (ui) ui->SetRebuildingLayout(wasRebuilding);
}
}  // namespace LayoutRebuilder

RectTransform& LayoutRebuilder::LayoutRootOf(RectTransform& rect) {
    RectTransform* root = &rect;
    // Climbs while each next parent has a live group and stops at the first that has none. For a
    // grid inside a vertical group inside a plain panel, the root is the vertical group.
    for (RectTransform* parent = rect.ParentRect(); parent; parent = parent->ParentRect()) {
        if (!HasGroup(*parent)) break;
        root = parent;
    }
    return *root;
}

void LayoutElement::Dirty() {
    if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

// ---- LayoutGroup

const UiRect& LayoutGroup::OwnRect() const { return _own.Get(*this)->GetRect(); }

void LayoutGroup::SetDirty() {
    if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // The list is rebuilt only here and reused by the vertical calculation and both set passes.
    // Inactive children and those that ignore layout are left out, so they take up no space and
    // keep their rects.
    _rectChildren.clear();
    RectTransform* own = _own.Get(*this);
    if (!own) return;
    for (RectTransform* rt : own->ChildRects())
        if (rt->GetSceneObject()->IsActiveSelf() && !IgnoresLayout(*rt)) _rectChildren.push_back(rt);
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    _totalMin[axis] = min;
    _totalPreferred[axis] = preferred;
    _totalFlexible[axis] = flexible;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    // TextAnchor is laid out row by row, three to a row, so the remainder gives the column and the
    // quotient the row. MiddleRight is 5: 5 % 3 = 2 gives 1.0 across, 5 / 3 = 1 gives 0.5 down.
    int a = static_cast<int>(ChildAlignment);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// Distance from the left or top edge at which content of this size starts. The padding is added
// here, so callers must pass the size without it. With 200 available, padding of 10 on both sides
// and content of 100, the surplus is 80; centred, the start is 10 + 40 = 50. A negative surplus
// moves centred or far-aligned content back past the near padding.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + (axis == 0 ? Padding.Horizontal() : Padding.Vertical());
    float available = OwnRect().Size()[axis];
    float surplus = available - required;
    return static_cast<float>(axis == 0 ? Padding.left : Padding.top) + surplus * AlignmentOnAxis(axis);
}

// Positions count from the left or the top edge, so on the vertical axis a larger value is further
// down.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) const {
    child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, size);
}

// Moves the child and passes its current size delta back as the size, for children whose size the
// group doesn't control.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) const {
    child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, child.SizeDelta()[axis]);
}

// ---- horizontal and vertical

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, int axis, bool control, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
    // An uncontrolled child counts with its current size delta as both minimum and preferred, so
    // its share can't shrink.
    if (!control) {
        min = child.SizeDelta()[axis];
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Applies to uncontrolled children too: their cell grows although they keep their size. A
    // weight already above 1 is kept.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float padding = static_cast<float>(axis == 0 ? Padding.Horizontal() : Padding.Vertical());
    bool control = axis == 0 ? ChildControlWidth : ChildControlHeight;
    bool expand = axis == 0 ? ChildForceExpandWidth : ChildForceExpandHeight;
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
    // True when the axis runs across the stacking direction: the height in a horizontal group, the
    // width in a vertical one. There the largest child decides; along the stacking direction the
    // sizes add up.
    bool alongOtherAxis = isVertical != (axis == 1);
    for (RectTransform* child : _rectChildren) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + padding, totalMin);
            totalPreferred = std::max(preferred + padding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + Spacing;
            totalPreferred += preferred + Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds a spacing after each child, and the last one is taken off again. Three
    // children of 50 with spacing 10 and padding 20 give 20 + 3 * 60 - 10 = 190.
    if (!alongOtherAxis && !_rectChildren.empty()) {
        totalMin -= Spacing;
        totalPreferred -= Spacing;
    }
    // SetChildrenAlongAxis divides by the gap between these totals, which must not be negative.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    float size = OwnRect().Size()[axis];
    bool control = axis == 0 ? ChildControlWidth : ChildControlHeight;
    bool expand = axis == 0 ? ChildForceExpandWidth : ChildForceExpandHeight;
    float alignment = AlignmentOnAxis(axis);
    float padding = static_cast<float>(axis == 0 ? Padding.Horizontal() : Padding.Vertical());
    bool alongOtherAxis = isVertical != (axis == 1);
    if (alongOtherAxis) {
        float inner = size - padding;
        for (RectTransform* child : _rectChildren) {
            float min, preferred, flexible;
            GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires. With size 100 and padding 20, inner is 80: a child preferring
            // 30 gets 30, a flexible one gets 80, and one with a minimum of 90 gets 90 and
            // overlaps the padding.
            float required = std::clamp(inner, min, std::max(min, flexible > 0 ? size : preferred));
            float start = GetStartOffset(axis, required);
            if (control) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                // The child keeps its own size and is aligned within the cell it was given.
                float offsetInCell = (required - child->SizeDelta()[axis]) * alignment;
                SetChildAlongAxis(*child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? Padding.left : Padding.top);
    float flexibleMultiplier = 0;
    // The totals come from the calculate pass for this axis and already include padding and
    // spacing.
    float surplus = size - TotalPreferred(axis);
    if (surplus > 0) {
        // Spare room with no flexible child moves the whole row or column by the alignment.
        // Otherwise it is shared by weight: 100 spare over weights 1 and 3 gives a multiplier of
        // 25, so the children gain 25 and 75.
        if (TotalFlexible(axis) == 0)
            pos = GetStartOffset(axis, TotalPreferred(axis) - padding);
        else if (TotalFlexible(axis) > 0)
            flexibleMultiplier = surplus / TotalFlexible(axis);
    }
    // Places the group's size between its minimum and preferred totals, and each child takes the
    // same fraction of its own range. With totals of 100 and 200 and a size of 150 it is 0.5.
    // Below the minimum it stays 0, so children keep their minimum and run over. Equal totals skip
    // the division by zero.
    float minMaxLerp = 0;
    if (TotalMin(axis) != TotalPreferred(axis))
        minMaxLerp = Clamp01((size - TotalMin(axis)) / (TotalPreferred(axis) - TotalMin(axis)));
    for (RectTransform* child : _rectChildren) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
        float childSize = Lerp(min, preferred, minMaxLerp) + flexible * flexibleMultiplier;
        if (control) {
            SetChildAlongAxis(*child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - child->SizeDelta()[axis]) * alignment;
            SetChildAlongAxis(*child, axis, pos + offsetInCell);
        }
        pos += childSize + Spacing;
    }
}

// ---- grid

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int count = static_cast<int>(_rectChildren.size());
    int minColumns = 0, preferredColumns = 0;
    // At least 1, because the count is used as a divisor below.
    int constraint = std::max(1, ConstraintCount);
    if (ConstraintMode == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = constraint;
    } else if (ConstraintMode == Constraint::FixedRowCount) {
        // Division rounded up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
        minColumns = preferredColumns = (count + constraint - 1) / constraint;
    } else {
        // The grid can shrink to one column but prefers a roughly square shape: 7 children give
        // ceil(2.65) = 3 columns.
        minColumns = 1;
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    float padding = static_cast<float>(Padding.Horizontal());
    // Each column brings a spacing and the last is taken off: 3 columns of 100 with spacing 10 and
    // no padding give 320. The -1 means no opinion on flexible size.
    SetLayoutInputForAxis(padding + (CellSize.x + Spacing.x) * minColumns - Spacing.x,
                          padding + (CellSize.x + Spacing.x) * preferredColumns - Spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = static_cast<int>(_rectChildren.size());
    int constraint = std::max(1, ConstraintCount);
    int minRows = 0;
    if (ConstraintMode == Constraint::FixedColumnCount) {
        minRows = (count + constraint - 1) / constraint;
    } else if (ConstraintMode == Constraint::FixedRowCount) {
        minRows = constraint;
    } else {
        // Reads the width set by the horizontal pass. The added spacing makes up for the last
        // column having none: a width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3.
        // The 0.001 keeps an exact fit from losing a column to rounding.
        float width = OwnRect().width;
        int cellsX = std::max(1, static_cast<int>(std::floor((width - Padding.Horizontal() + Spacing.x + 0.001f) /
                                                            std::max(1e-3f, CellSize.x + Spacing.x))));
        minRows = (count + cellsX - 1) / cellsX;
    }
    float space = static_cast<float>(Padding.Vertical()) + (CellSize.y + Spacing.y) * minRows - Spacing.y;
    // Minimum and preferred are equal because the column count is settled by now, which fixes the
    // height.
    SetLayoutInputForAxis(space, space, -1, 1);
}

// The horizontal pass gives each child its final width, so groups inside the cells can lay out
// their own widths in that pass. The vertical pass then sets positions on both axes.
void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    int count = static_cast<int>(_rectChildren.size());
    if (axis == 0) {
        // Sizes only; the positions need both axes and are set with the vertical pass.
        for (RectTransform* child : _rectChildren) child->SetSizeWithCurrentAnchors(RectAxis::Horizontal, CellSize.x);
        return;
    }
    // With no children the clamps below would have an upper bound of 0 under a lower bound of 1,
    // which std::clamp doesn't allow.
    if (count == 0) return;
    float width = OwnRect().width, height = OwnRect().height;
    int constraint = std::max(1, ConstraintCount);
    int cellsX = 1, cellsY = 1;
    if (ConstraintMode == Constraint::FixedColumnCount) {
        cellsX = constraint;
        cellsY = count > cellsX ? (count + cellsX - 1) / cellsX : 1;
    } else if (ConstraintMode == Constraint::FixedRowCount) {
        cellsY = constraint;
        cellsX = count > cellsY ? (count + cellsY - 1) / cellsY : 1;
    } else {
        float stepX = CellSize.x + Spacing.x, stepY = CellSize.y + Spacing.y;
        cellsX = stepX <= 0 ? INT_MAX
                            : std::max(1, static_cast<int>(std::floor((width - Padding.Horizontal() + Spacing.x + 0.001f) / stepX)));
        cellsY = stepY <= 0 ? INT_MAX
                            : std::max(1, static_cast<int>(std::floor((height - Padding.Vertical() + Spacing.y + 0.001f) / stepY)));
    }
    // Relies on the order of Corner: odd values are on the right, values from 2 up are at the
    // bottom.
    int cornerX = static_cast<int>(StartCorner) % 2, cornerY = static_cast<int>(StartCorner) / 2;
    // perMainAxis is how many cells are filled before stepping to the next row or column. actualX
    // and actualY are the cells really used, so alignment works on the occupied block: 5 children
    // with room for 3 by 4 cells use 3 by 2.
    int perMainAxis, actualX, actualY;
    if (StartAxis == Axis::Horizontal) {
        perMainAxis = cellsX;
        actualX = std::clamp(cellsX, 1, count);
        actualY = std::clamp(cellsY, 1, (count + perMainAxis - 1) / perMainAxis);
    } else {
        perMainAxis = cellsY;
        actualY = std::clamp(cellsY, 1, count);
        actualX = std::clamp(cellsX, 1, (count + perMainAxis - 1) / perMainAxis);
    }
    Vector2 required(actualX * CellSize.x + (actualX - 1) * Spacing.x, actualY * CellSize.y + (actualY - 1) * Spacing.y);
    Vector2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
    for (int i = 0; i < count; ++i) {
        // With 3 per line, child 5 lands at x 2, y 1 when rows fill first and at x 1, y 2 when
        // columns do.
        int x, y;
        if (StartAxis == Axis::Horizontal) {
            x = i % perMainAxis;
            y = i / perMainAxis;
        } else {
            x = i / perMainAxis;
            y = i % perMainAxis;
        }
        // Mirrors within the used columns, not the available ones: with 3 used, column 0 becomes
        // 2.
        if (cornerX == 1) x = actualX - 1 - x;
        if (cornerY == 1) y = actualY - 1 - y;
        SetChildAlongAxis(*_rectChildren[i], 0, start.x + (CellSize.x + Spacing.x) * x, CellSize.x);
        SetChildAlongAxis(*_rectChildren[i], 1, start.y + (CellSize.y + Spacing.y) * y, CellSize.y);
    }
}

// ---- fitters

void ContentSizeFitter::SetDirty() {
    if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

// Reads the sizes reported by elements on the same object, such as a label or a group, which the
// calculate pass for this axis has just updated.
void ContentSizeFitter::Fit(int axis) {
    FitMode mode = axis == 0 ? HorizontalFit : VerticalFit;
    if (mode == FitMode::Unconstrained) return;
    auto* rt = GetComponent<RectTransform>();
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis) : LayoutUtility::GetPreferredSize(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectAxis::Horizontal : RectAxis::Vertical, size);
}

void AspectRatioFitter::SetDirty() {
    if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

void AspectRatioFitter::Apply() {
    auto* rt = GetComponent<RectTransform>();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // ratios.
    if (!rt || Mode == AspectMode::None || !(AspectRatio > 0)) return;
    switch (Mode) {
    case AspectMode::WidthControlsHeight:
        rt->SetSizeWithCurrentAnchors(RectAxis::Vertical, rt->GetRect().width / AspectRatio);
        break;
    case AspectMode::HeightControlsWidth:
        rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, rt->GetRect().height * AspectRatio);
        break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        RectTransform* parent = rt->ParentRect();
        if (!parent) break;
        Vector2 parentSize = parent->GetRect().Size();
        // Starts from the parent's full width. For a 200 by 100 parent and ratio 1 this is 200 by
        // 200.
        Vector2 size(parentSize.x, parentSize.x / AspectRatio);
        bool tooTall = size.y > parentSize.y;
        // Fitting switches to the parent's height when the first try is too tall, enveloping when
        // it is not. In the example fitting gives 100 by 100 and enveloping keeps 200 by 200. With
        // ratio 4 the first try is 200 by 50: fitting keeps it, enveloping takes 400 by 100.
        if ((Mode == AspectMode::FitInParent) == tooTall) size = Vector2(parentSize.y * AspectRatio, parentSize.y);
        // Fills the parent's rect by its anchors, then corrects the size around the centre.
        rt->SetAnchors(Vector2(0), Vector2(1));
        rt->SetAnchoredPosition(Vector2(0));
        // With the anchors stretched over the parent, the delta is the difference from the
        // parent's size: 100 by 100 in a 200 by 100 parent gives (-100, 0).
        rt->SetSizeDelta(size - parentSize);
        break;
    }
    case AspectMode::None:
        break;
    }
}

}  // namespace hearth
