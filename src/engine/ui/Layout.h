/*
 * Defines the two roles a component can take in layout, reporting sizes and setting rects, and the
 * components that fill them. A LayoutGroup takes both roles, which is what lets groups nest: its
 * totals are stored by the calculate calls and then read by the group above through the same
 * getters a label offers. Fitters only set their own rect, and LayoutElement only reports.
 * LayoutElement's setters mark the layout dirty themselves, while the groups and fitters expose
 * plain fields and need SetDirty after a change.
 */
#pragma once
// Automatic layout: elements report minimum / preferred / flexible sizes, controllers (layout
// groups, fitters) set rects from them. A rebuild runs only for roots marked dirty: the sizes
// are gathered bottom-up and set top-down, the horizontal axis first (a label's height
// depends on its width).
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace hearth {

// Reports the sizes an element wants. A negative value means "no opinion".
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    // The calculate calls do the measuring and the getters below return the results. The getters
    // are const and may be read several times in one rebuild, so costly work belongs here.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float MinWidth() const { return -1; }
    virtual float PreferredWidth() const { return -1; }
    virtual float FlexibleWidth() const { return -1; }
    virtual float MinHeight() const { return -1; }
    virtual float PreferredHeight() const { return -1; }
    virtual float FlexibleHeight() const { return -1; }
    // Among an object's elements, those of the highest priority that have an opinion win.
    virtual int LayoutPriority() const { return 0; }
};

// Sets rects: its own (a self controller) or its children's (a layout group).
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    // Called after the sizes for that axis have been calculated throughout the subtree. The
    // horizontal call comes before any height is calculated.
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    // Self controllers run before the other controllers on the same object, so that a group sees
    // the size its own fitter chose.
    virtual bool IsSelfController() const { return false; }
    virtual bool IsLayoutGroup() const { return false; }
};

// The order is used in arithmetic: value % 3 is the column and value / 3 the row. Reordering the
// names would break the alignment in LayoutGroup.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Inner margins in whole units. The sums are what a group adds to its content's size.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
};

namespace LayoutUtility {
// In these three functions axis 0 is the width and any other value the height. An element with no
// opinion yields 0.
float GetMinSize(const RectTransform& rect, int axis);
float GetPreferredSize(const RectTransform& rect, int axis);
float GetFlexibleSize(const RectTransform& rect, int axis);
}  // namespace LayoutUtility

namespace LayoutRebuilder {
// Marks the layout that this element belongs to for a rebuild before the next draw.
void MarkLayoutForRebuild(RectTransform& rect);
// Rebuilds the layout below this element at once.
void ForceRebuildLayoutImmediate(RectTransform& rect);
// The top-most element above this one (or itself) that layout groups arrange it under.
RectTransform& LayoutRootOf(RectTransform& rect);
}  // namespace LayoutRebuilder

// Sizes chosen by hand for one element, over what its content reports.
class LayoutElement final : public Component, public ILayoutElement {
    HEARTH_COMPONENT(LayoutElement)

public:
    // Takes the object out of its parent group's child list, but only while this component is
    // enabled.
    bool IgnoreLayout() const { return _ignoreLayout; }
    // The setters don't compare with the old value, so setting the same value again still marks
    // the layout.
    void SetIgnoreLayout(bool v) { _ignoreLayout = v; Dirty(); }
    void SetMinWidth(float v) { _minWidth = v; Dirty(); }
    void SetMinHeight(float v) { _minHeight = v; Dirty(); }
    void SetPreferredWidth(float v) { _preferredWidth = v; Dirty(); }
    void SetPreferredHeight(float v) { _preferredHeight = v; Dirty(); }
    void SetFlexibleWidth(float v) { _flexibleWidth = v; Dirty(); }
    void SetFlexibleHeight(float v) { _flexibleHeight = v; Dirty(); }
    float MinWidth() const override { return _minWidth; }
    float PreferredWidth() const override { return _preferredWidth; }
    float FlexibleWidth() const override { return _flexibleWidth; }
    float MinHeight() const override { return _minHeight; }
    float PreferredHeight() const override { return _preferredHeight; }
    float FlexibleHeight() const override { return _flexibleHeight; }
    int LayoutPriority() const override { return _layoutPriority; }

    void DeclareFields(FieldList& f) override {
        f("_ignoreLayout", _ignoreLayout)("_minWidth", _minWidth)("_minHeight", _minHeight)(
            "_preferredWidth", _preferredWidth)("_preferredHeight", _preferredHeight)("_flexibleWidth", _flexibleWidth)(
            "_flexibleHeight", _flexibleHeight)("_layoutPriority", _layoutPriority);
    }

protected:
    // A disabled element is skipped when sizes are resolved, so both switches can change the
    // layout.
    void OnEnabled() override { Dirty(); }
    void OnDisabled() override { Dirty(); }

private:
    void Dirty();
    bool _ignoreLayout = false;
    // Each size starts without an opinion, so one can be overridden while the others still come
    // from the content.
    float _minWidth = -1, _minHeight = -1, _preferredWidth = -1, _preferredHeight = -1;
    float _flexibleWidth = -1, _flexibleHeight = -1;
    // One above the interface's default of 0, so a size set here wins over a label's or group's
    // even when it is smaller.
    int _layoutPriority = 1;
};

// Arranges the active children of its object.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
public:
    // Changing this or ChildAlignment directly marks nothing.
    RectOffset Padding;
    TextAnchor ChildAlignment = TextAnchor::UpperLeft;

    // Gathers the children that take part. Derived groups must call it before they use
    // _rectChildren.
    void CalculateLayoutInputHorizontal() override;
    // These getters return the totals from the last calculation, and 0 before the first one.
    float MinWidth() const override { return _totalMin[0]; }
    float PreferredWidth() const override { return _totalPreferred[0]; }
    float FlexibleWidth() const override { return _totalFlexible[0]; }
    float MinHeight() const override { return _totalMin[1]; }
    float PreferredHeight() const override { return _totalPreferred[1]; }
    float FlexibleHeight() const override { return _totalFlexible[1]; }
    bool IsLayoutGroup() const override { return true; }
    // Call after changing a setting.
    void SetDirty();
    // Non-owning pointers as of the last horizontal calculation; a child added since then is
    // missing until the next rebuild.
    const std::vector<RectTransform*>& RectChildren() const { return _rectChildren; }

    void DeclareFields(FieldList& f) override {
        f("Padding", Padding)("ChildAlignment", ChildAlignment);
    }

protected:
    void OnEnabled() override { SetDirty(); }
    void OnDisabled() override { SetDirty(); }
    // Adding or removing a child changes the totals and the positions of its siblings.
    void OnTransformChildrenChanged() override { SetDirty(); }

    // Stores the results of a calculate pass, padding included. A negative flexible value is
    // passed on as no opinion.
    void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) const;
    void SetChildAlongAxis(RectTransform& child, int axis, float pos) const;
    float TotalMin(int axis) const { return _totalMin[axis]; }
    float TotalPreferred(int axis) const { return _totalPreferred[axis]; }
    float TotalFlexible(int axis) const { return _totalFlexible[axis]; }
    const UiRect& OwnRect() const;

    // In the order of ChildRects(), which is also the order of placement.
    std::vector<RectTransform*> _rectChildren;
    OwnRectRef _own;

private:
    // Component 0 holds the horizontal value and component 1 the vertical one.
    Vector2 _totalMin{0}, _totalPreferred{0}, _totalFlexible{0};
};

// Does the work for both stacking directions. The derived classes pass only the axis and whether
// they stack vertically, which together tell if the axis runs along the stack or across it.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    // Lies between neighbours only, not before the first or after the last.
    float Spacing = 0;
    // Gives each child a flexible weight of at least 1 on that axis, so spare room is shared out
    // even if no child asks for it.
    bool ChildForceExpandWidth = true;
    bool ChildForceExpandHeight = true;
    // When off, the child keeps its own size on that axis and is only positioned within its cell.
    bool ChildControlWidth = true;
    bool ChildControlHeight = true;

    void DeclareFields(FieldList& f) override {
        LayoutGroup::DeclareFields(f);
        f("Spacing", Spacing)("ChildForceExpandWidth", ChildForceExpandWidth)("ChildForceExpandHeight", ChildForceExpandHeight)(
            "ChildControlWidth", ChildControlWidth)("ChildControlHeight", ChildControlHeight);
    }

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    // The single source of child sizes for measuring and placing, so both passes treat control and
    // expansion alike.
    void GetChildSizes(const RectTransform& child, int axis, bool control, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;
};

// Widths add up along axis 0, while on axis 1 the tallest child decides.
class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    HEARTH_COMPONENT(HorizontalLayoutGroup)

public:
    void CalculateLayoutInputHorizontal() override {
        // Must come first: CalcAlongAxis sums over the list that this call fills.
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, false);
    }
    // Uses the child list from the horizontal pass, so it can't run on its own after the children
    // have changed.
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

// Heights add up along axis 1, while on axis 0 the widest child decides.
class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    HEARTH_COMPONENT(VerticalLayoutGroup)

public:
    void CalculateLayoutInputHorizontal() override {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, true);
    }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Places children in cells of one fixed size; the sizes the children report are not used.
class GridLayoutGroup final : public LayoutGroup {
    HEARTH_COMPONENT(GridLayoutGroup)

public:
    // The order is used in arithmetic: value % 2 picks right over left and value / 2 picks lower
    // over upper.
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 CellSize{100, 100};
    Vector2 Spacing{0, 0};
    Corner StartCorner = Corner::UpperLeft;
    // The direction filled first: Horizontal completes a row before starting the next, Vertical
    // completes a column.
    Axis StartAxis = Axis::Horizontal;
    Constraint ConstraintMode = Constraint::Flexible;
    // Read only in the two fixed modes, where values below 1 count as 1. In Flexible mode the cell
    // counts come from the rect's size.
    int ConstraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    // Sets only the widths; the vertical call places the children on both axes.
    void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
    void SetLayoutVertical() override { SetCellsAlongAxis(1); }

    void DeclareFields(FieldList& f) override {
        LayoutGroup::DeclareFields(f);
        f("CellSize", CellSize)("Spacing", Spacing)("StartCorner", StartCorner)("StartAxis", StartAxis)(
            "ConstraintMode", ConstraintMode)("ConstraintCount", ConstraintCount);
    }

private:
    void SetCellsAlongAxis(int axis);
};

// Sizes its own element to its content.
class ContentSizeFitter final : public Component, public ILayoutController {
    HEARTH_COMPONENT(ContentSizeFitter)

public:
    // Unconstrained leaves the axis alone, so one axis can follow the content while the other is
    // set elsewhere.
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode HorizontalFit = FitMode::Unconstrained;
    FitMode VerticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override { Fit(0); }
    void SetLayoutVertical() override { Fit(1); }
    bool IsSelfController() const override { return true; }
    void SetDirty();

    void DeclareFields(FieldList& f) override { f("HorizontalFit", HorizontalFit)("VerticalFit", VerticalFit); }

protected:
    void OnEnabled() override { SetDirty(); }

private:
    void Fit(int axis);
};

// Keeps its own element at a width / height ratio.
class AspectRatioFitter final : public Component, public ILayoutController {
    HEARTH_COMPONENT(AspectRatioFitter)

public:
    // FitInParent gives the largest size that stays within the parent, EnvelopeParent the smallest
    // that covers it. Both also replace the anchors and the position.
    enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
    AspectMode Mode = AspectMode::None;
    // Width divided by height: 2 makes a width of 160 go with a height of 80. Values that aren't
    // above 0 switch the fitter off.
    float AspectRatio = 1.0f;

    // The whole adjustment runs in both passes. A parent group sets this element's height only in
    // the vertical pass, so a width that follows the height has to be worked out again then.
    void SetLayoutHorizontal() override { Apply(); }
    void SetLayoutVertical() override { Apply(); }
    bool IsSelfController() const override { return true; }
    void SetDirty();

    void DeclareFields(FieldList& f) override { f("Mode", Mode)("AspectRatio", AspectRatio); }

protected:
    void OnEnabled() override { SetDirty(); }

private:
    void Apply();
};

}  // namespace hearth
