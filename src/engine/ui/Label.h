#pragma once
// A text element: shaped with HarfBuzz, drawn from the glyph atlas, with rich text,
// nine-way alignment, wrapping, truncation with an optional ellipsis, line spacing, best
// fit, a drop shadow, and preferred sizes for layout.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace hearth {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
// What happens to text that does not fit the rect: it runs over, is cut, or is cut with "…".
enum class TextOverflow { Overflow, Truncate, Ellipsis };

class Label final : public Graphic, public ILayoutElement {
    HEARTH_COMPONENT(Label)

public:
    Label();

    const std::string& Text() const { return _text; }
    void SetText(std::string text);
    // The same, trading buffers: `text` takes the old text, so a caller that rebuilds its text
    // in a buffer of its own each time allocates nothing once both buffers are large enough.
    void SwapText(std::string& text);
    const std::shared_ptr<Font>& GetFont() const { return _font; }
    void SetFont(std::shared_ptr<Font> font);
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size);
    FontStyle Style() const { return _style; }
    void SetStyle(FontStyle style);
    TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a) { _alignment = a; Relayout(); }
    bool Wrap() const { return _wrap; }
    void SetWrap(bool wrap) { _wrap = wrap; Relayout(); }
    TextOverflow Overflow() const { return _overflow; }
    void SetOverflow(TextOverflow o) { _overflow = o; Relayout(); }
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float s) { _lineSpacing = s; Relayout(); }
    bool RichText() const { return _richText; }
    void SetRichText(bool v);
    // Best fit: the largest whole size between min and max at which the text fits the rect.
    bool BestFit() const { return _bestFit; }
    void SetBestFit(bool v, float minSize = 10, float maxSize = 40);
    // Shrink to fit: text that does not fit the rect at its size (a word wider than the rect,
    // lines taller than it, or an unwrapped line wider) is laid out at the largest whole size
    // down to minSize at which it fits; at minSize it is laid out as it must be.
    bool ShrinkToFit() const { return _shrinkToFit; }
    float ShrinkMinSize() const { return _shrinkMinSize; }
    void SetShrinkToFit(bool v, float minSize = 12);
    // Whether the last layout had to break a line inside a word (a word wider than the rect).
    // Lines break after spaces and, in scripts written without them (Chinese, Japanese),
    // between characters, never before closing punctuation or small kana.
    bool BrokeWord();
    // Whether the laid-out text runs outside the rect (wider, or taller with Overflow).
    bool TextOverflows();
    // A copy of every glyph drawn first, offset (in canvas units, y up) and in this colour.
    void SetShadow(Color color, Vector2 offset);
    void ClearShadow() { _hasShadow = false; SetVerticesDirty(); }

    // The size the text was laid out at (differs from FontSize with best fit).
    float ResolvedFontSize();
    // The laid-out text's extent in canvas units: the widest line, the lines' total height.
    Vector2 TextExtent();
    // How many glyphs the last layout placed (after truncation).
    int VisibleGlyphCount();
    // How often the text was shaped (it is shaped again only when text, font or style change).
    uint64_t ShapeVersion() const { return _shapeVersion; }

    UiTexture* MainTexture() const override;
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    float PreferredWidth() const override { return _preferred.x; }
    float PreferredHeight() const override { return _preferred.y; }
    // The plain text's width without wrapping, at the font size.
    float MeasureWidth();
    // The width of the text before a byte offset of the plain text (one line, font size).
    float MeasurePrefix(size_t byteOffset);

    void DeclareFields(FieldList& f) override {
        Graphic::DeclareFields(f);
        f("_text", _text)("_font", _font)("_fontSize", _fontSize)("_style", _style)("_alignment", _alignment)(
            "_wrap", _wrap)("_overflow", _overflow)("_lineSpacing", _lineSpacing)("_richText", _richText)(
            "_bestFit", _bestFit)("_minSize", _minSize)("_maxSize", _maxSize)("_shrinkToFit", _shrinkToFit)(
            "_shrinkMinSize", _shrinkMinSize)("_hasShadow", _hasShadow)(
            "_shadowColor", _shadowColor)("_shadowOffset", _shadowOffset);
    }

    // Set by the drawing pass: screen pixels per canvas unit, for crisp glyphs.
    void SetPixelScale(float s);

protected:
    void OnBeforeMesh() override;
    void OnPopulateMesh(UiMesh& mesh) override;

private:
    struct Line {
        uint32_t begin = 0, end = 0;  // glyph range
        float width = 0;
        float size = 0;               // largest size on the line
    };
    struct Placed {
        uint32_t glyph;  // index into _shaped, or ELLIPSIS
        float x, baseline, size;
    };
    static constexpr uint32_t ELLIPSIS = 0xFFFFFFFFu;

    void Relayout();
    void EnsureShaped();
    const ShapedGlyph& GlyphAt(uint32_t index) const { return index == ELLIPSIS ? _ellipsis : _shaped[index]; }
    float SizeOf(const ShapedGlyph& g, float base) const;
    // Breaks the shaped text into lines at the size; maxWidth <= 0 means no wrapping.
    void BreakLines(float size, float maxWidth, std::vector<Line>& lines, bool* brokeWord = nullptr) const;
    // Whether the text fits the rect at that size without breaking a word (the lines are left
    // in `lines`).
    bool FitsAt(float size, float maxWidth, Vector2 rect, std::vector<Line>& lines) const;
    // Whether a line may break just before glyph k (after a space, or between characters of
    // scripts written without spaces).
    bool BreakBefore(uint32_t k) const;
    float LinesHeight(const std::vector<Line>& lines) const;
    void EnsureLayout();
    void Place();

    std::string _text;
    std::shared_ptr<Font> _font;
    float _fontSize = 14;
    FontStyle _style = FontStyle::Normal;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _wrap = true;
    TextOverflow _overflow = TextOverflow::Overflow;
    float _lineSpacing = 1.0f;
    bool _richText = true;
    bool _bestFit = false;
    float _minSize = 10, _maxSize = 40;
    bool _shrinkToFit = false;
    float _shrinkMinSize = 12;
    bool _brokeWord = false;
    bool _hasShadow = false;
    Color _shadowColor{0, 0, 0, 0.5f};
    Vector2 _shadowOffset{1.5f, -1.5f};

    // Shaping cache (depends on text, font, style, rich text).
    bool _shapeDirty = true;
    uint64_t _shapeVersion = 0;
    std::string _plain;
    std::vector<TextSpan> _spans;
    std::vector<ShapedGlyph> _shaped;
    ShapedGlyph _ellipsis;
    std::shared_ptr<Font> _ellipsisFont;  // the font `_ellipsis` was shaped in
    const Font* _shapedFont = nullptr;

    // Layout cache (depends on the shaped text, the rect and the layout settings).
    bool _layoutDirty = true;
    Vector2 _layoutSize{-1};
    float _pixelScale = 1.0f;
    float _resolvedSize = 0;
    std::vector<Line> _lines;
    std::vector<Line> _measureLines;  // kept, so measuring allocates nothing once grown
    std::vector<Placed> _placed;
    Vector2 _extent{0};
    uint64_t _atlasGeneration = 0;
    Vector2 _preferred{0};
};

}  // namespace hearth
