#include "engine/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UiSystem.h"

namespace hearth {

namespace {
constexpr float ITALIC_SLANT = 0.21f;
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Characters of scripts written without spaces, between which a line may break: kana, the
// CJK ideographs and symbols, full-width forms, Hangul syllables.
bool IsBreakableIdeograph(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Characters a line never starts with: closing brackets and punctuation, the long vowel mark,
// small kana, iteration marks (the usual Japanese line-start rules, kept short).
bool NoBreakBefore(uint32_t c) {
    switch (c) {
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E: case 0xFF01: case 0xFF1F: case 0xFF1A: case 0xFF1B:
    case 0x300D: case 0x300F: case 0x3011: case 0x3009: case 0x300B: case 0xFF09: case 0xFF3D: case 0xFF5D:
    case 0x30FC: case 0x30FB: case 0x309D: case 0x309E: case 0x30FD: case 0x30FE: case 0x3005:
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083: case 0x3085:
    case 0x3087: case 0x308E: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3:
    case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6:
    case '!': case '?': case ',': case '.': case ':': case ';': case ')': case ']': case '}': case 0x2026:
        return true;
    default:
        return false;
    }
}

// Characters a line never ends with: opening brackets.
bool NoBreakAfter(uint32_t c) {
    return c == 0x300C || c == 0x300E || c == 0x3010 || c == 0x3008 || c == 0x300A || c == 0xFF08 || c == 0xFF3B ||
           c == 0xFF5B || c == '(' || c == '[' || c == '{';
}
}  // namespace

// Graphics take pointer hits by default; text lets them through to the element behind it.
Label::Label() { SetRaycastTarget(false); }

void Label::SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    _shapeDirty = true;
    Relayout();
}

void Label::SwapText(std::string& text) {
    if (text == _text) return;
    _text.swap(text);
    _shapeDirty = true;
    Relayout();
}

void Label::SetFont(std::shared_ptr<Font> font) {
    if (font == _font) return;
    _font = std::move(font);
    _shapeDirty = true;
    Relayout();
}

// Does not mark the shape dirty: advances are stored per unit of size and scaled in SizeOf, so
// only the lines change. Non-finite input falls back to 14, since a NaN would pass through clamp
// and never compare equal.
void Label::SetFontSize(float size) {
    size = std::isfinite(size) ? std::clamp(size, 1.0f, 1000.0f) : 14.0f;
    if (size == _fontSize) return;
    _fontSize = size;
    Relayout();
}

void Label::SetStyle(FontStyle style) {
    if (style == _style) return;
    _style = style;
    // Bold and italic are merged into the spans handed to the shaper, so a style change needs new
    // glyphs.
    _shapeDirty = true;
    Relayout();
}

void Label::SetRichText(bool v) {
    if (v == _richText) return;
    _richText = v;
    _shapeDirty = true;
    Relayout();
}

void Label::SetBestFit(bool v, float minSize, float maxSize) {
    _bestFit = v;
    // Keeps 1 <= min <= max. Arguments in the wrong order collapse the range to the smaller value:
    // 40 and 10 give 10 and 10.
    _minSize = std::max(1.0f, std::min(minSize, maxSize));
    _maxSize = std::max(_minSize, maxSize);
    Relayout();
}

void Label::SetShrinkToFit(bool v, float minSize) {
    _shrinkToFit = v;
    _shrinkMinSize = std::isfinite(minSize) ? std::clamp(minSize, 1.0f, 1000.0f) : 12.0f;
    Relayout();
}

void Label::SetShadow(Color color, Vector2 offset) {
    _hasShadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
    // The shadow takes no part in line breaking or measuring, so the layout stays valid.
    SetVerticesDirty();
}

void Label::SetPixelScale(float s) {
    // Written as a negated test so that NaN is refused along with zero and negatives. The scale
    // changes only the pixel size glyphs are drawn at, not their place in canvas units.
    if (!(s > 0) || s == _pixelScale) return;
    _pixelScale = s;
    SetVerticesDirty();
}

// Marks this label's lines, its mesh and the surrounding layout, because a new text or size may
// change the preferred size too.
void Label::Relayout() {
    _layoutDirty = true;
    SetVerticesDirty();
    SetLayoutDirty();
}

UiTexture* Label::MainTexture() const { return UiSystem::Get().Fonts().Atlas().Texture().get(); }

// Rebuilds the plain text, spans and glyphs if something they depend on changed. It leaves the
// layout dirty, so a measurement made between frames does not hide the change from EnsureLayout.
void Label::EnsureShaped() {
    std::shared_ptr<Font> font = _font ? _font : Font::Default();
    // Compares the resolved font, so a label without its own font also notices when the default
    // one is replaced.
    if (font.get() != _shapedFont) _shapeDirty = true;
    if (!_shapeDirty) return;
    _shapeDirty = false;
    _layoutDirty = true;
    _shapedFont = font.get();
    ++_shapeVersion;
    if (_richText) {
        RichText::Parse(_text, _plain, _spans);
    } else {
        _plain = _text;
        _spans.assign(1, TextSpan{0, static_cast<uint32_t>(_plain.size())});
        if (_plain.empty()) _spans.clear();
    }
    bool bold = _style == FontStyle::Bold || _style == FontStyle::BoldAndItalic;
    bool italic = _style == FontStyle::Italic || _style == FontStyle::BoldAndItalic;
    for (TextSpan& s : _spans) {
        // The label's style adds to the tags: a span may turn bold on, but cannot turn off a bold
        // label.
        s.bold = s.bold || bold;
        s.italic = s.italic || italic;
    }
    _shaped.clear();
    // With no font there are no glyphs, and the old ellipsis is dropped with the font it came
    // from.
    if (!font) {
        _ellipsis = ShapedGlyph{};
        _ellipsisFont.reset();
        return;
    }
    FontLibrary& library = UiSystem::Get().Fonts();
    library.Shape(_plain, _spans, *font, _shaped);
    // The ellipsis depends on the font alone: shaped once per font, not per text.
    if (_ellipsisFont != font) {
        // This reference also keeps the font alive that _shapedFont points to without owning.
        _ellipsisFont = font;
        _ellipsis = ShapedGlyph{};
        static const std::vector<TextSpan> ellipsisSpan{TextSpan{0, 3}};
        std::vector<ShapedGlyph> ellipsis;
        library.Shape("\xE2\x80\xA6", ellipsisSpan, *font, ellipsis);
        if (!ellipsis.empty()) _ellipsis = ellipsis.front();
        // An index outside the spans: SizeOf then uses the base size, and the mesh takes the
        // label's colour for it.
        _ellipsis.span = 0xFFFF;
    }
}

// A span's own size is given relative to the label's font size and follows it when best fit picks
// another. With a font size of 20, a span of 30 and a base of 10, the glyph is drawn at 15.
float Label::SizeOf(const ShapedGlyph& g, float base) const {
    if (g.span < _spans.size() && _spans[g.span].size > 0) return _spans[g.span].size * (base / std::max(1.0f, _fontSize));
    return base;
}

bool Label::BreakBefore(uint32_t k) const {
    if (k == 0 || k >= _shaped.size()) return false;
    const uint32_t here = _shaped[k].cluster, before = _shaped[k - 1].cluster;
    if (here >= _plain.size() || before >= _plain.size() || here == before) return false;
    size_t at = here;
    const uint32_t c = DecodeUtf8(_plain, at);
    at = before;
    const uint32_t p = DecodeUtf8(_plain, at);
    if (IsSpace(static_cast<char>(c))) return false;  // spaces stay at the end of the line
    if (p == ' ' || p == '\t') return true;
    if (!IsBreakableIdeograph(c) && !IsBreakableIdeograph(p)) return false;
    return !NoBreakBefore(c) && !NoBreakAfter(p);
}

void Label::BreakLines(float size, float maxWidth, std::vector<Line>& lines, bool* brokeWord) const {
    if (brokeWord) *brokeWord = false;
    lines.clear();
    Line line;
    float pen = 0;
    uint32_t lastBreak = 0;  // glyph index just after the last space of the line; 0: none
    float widthAtBreak = 0;
    auto finish = [&](uint32_t end, float width) {
        line.end = end;
        line.width = width;
        if (line.size <= 0) line.size = size;
        lines.push_back(line);
        line = Line{};
        line.begin = end;
        line.size = 0;
    };
    auto trailingWidth = [&](uint32_t begin, uint32_t end) {
        // The width of the glyphs begin..end without the spaces at their end.
        float w = 0, wWithout = 0;
        for (uint32_t k = begin; k < end; ++k) {
            const ShapedGlyph& g = _shaped[k];
            w += g.advance * SizeOf(g, size);
            if (g.cluster >= _plain.size() || !IsSpace(_plain[g.cluster])) wWithout = w;
        }
        return wWithout;
    };
    for (uint32_t k = 0; k < _shaped.size(); ++k) {
        const ShapedGlyph& g = _shaped[k];
        char c = g.cluster < _plain.size() ? _plain[g.cluster] : '\0';
        if (c == '\n') {
            finish(k, trailingWidth(line.begin, k));
            line.begin = k + 1;
            pen = 0;
            lastBreak = 0;
            continue;
        }
        float s = SizeOf(g, size);
        float advance = g.advance * s;
        // A break between characters of scripts written without spaces (after a space, the
        // space's own bookkeeping below holds).
        if (k > line.begin && !IsSpace(c) && BreakBefore(k) && !(k > 0 && _shaped[k - 1].cluster < _plain.size() &&
                                                                   IsSpace(_plain[_shaped[k - 1].cluster]))) {
            lastBreak = k;
            widthAtBreak = trailingWidth(line.begin, k);
        }
        if (maxWidth > 0 && !IsSpace(c) && pen + advance > maxWidth + 0.01f && k > line.begin) {
            if (lastBreak > line.begin) {
                finish(lastBreak, widthAtBreak);
                // Re-measure what moved to the new line.
                pen = 0;
                line.size = 0;
                for (uint32_t j = lastBreak; j < k; ++j) {
                    const ShapedGlyph& h = _shaped[j];
                    pen += h.advance * SizeOf(h, size);
                    line.size = std::max(line.size, SizeOf(h, size));
                }
            } else {
                // No place to break on this line: the word is cut where it meets the edge.
                if (brokeWord) *brokeWord = true;
                finish(k, pen);
                pen = 0;
            }
            lastBreak = 0;
        }
        line.size = std::max(line.size, s);
        pen += advance;
        if (IsSpace(c)) {
            lastBreak = k + 1;
            widthAtBreak = trailingWidth(line.begin, k + 1);
        }
    }
    if (line.begin < _shaped.size() || lines.empty() || (!_plain.empty() && _plain.back() == '\n'))
        finish(static_cast<uint32_t>(_shaped.size()), trailingWidth(line.begin, static_cast<uint32_t>(_shaped.size())));
}

// Sums each line at its own size: with a line height of 1.2 and a spacing of 1, lines of size 20
// and 30 take 24 + 36 = 60. The constant stands in when there is no font.
float Label::LinesHeight(const std::vector<Line>& lines) const {
    const Font* font = _shapedFont;
    float lineHeight = font ? font->Regular().LineHeight() : 1.2f;
    float h = 0;
    for (const Line& l : lines) h += l.size * lineHeight * _lineSpacing;
    return h;
}

void Label::EnsureLayout() {
    EnsureShaped();
    RectTransform* rt = GetRectTransform();
    Vector2 size = rt ? rt->GetRect().Size() : Vector2(0);
    if (size != _layoutSize) _layoutDirty = true;
    if (!_layoutDirty) return;
    _layoutDirty = false;
    _layoutSize = size;
    float maxWidth = _wrap ? std::max(size.x, 0.001f) : 0.0f;

    _resolvedSize = _fontSize;
    if (_bestFit) {
        // Advances scale with the size, so each candidate only re-breaks the lines.
        auto fits = [&](float s) {
            BreakLines(s, maxWidth, _lines);
            float widest = 0;
            for (const Line& l : _lines) widest = std::max(widest, l.width);
            return LinesHeight(_lines) <= size.y + 0.01f && (_wrap || widest <= size.x + 0.01f);
        };
        int lo = static_cast<int>(_minSize), hi = static_cast<int>(_maxSize);
        int best = lo;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (fits(static_cast<float>(mid))) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        _resolvedSize = static_cast<float>(best);
    }
    if (_shrinkToFit && !_bestFit && !FitsAt(_resolvedSize, maxWidth, size, _lines)) {
        // The largest whole size down to the minimum at which it fits.
        int lo = static_cast<int>(std::ceil(std::min(_shrinkMinSize, _fontSize))), hi = static_cast<int>(std::floor(_fontSize));
        if (static_cast<float>(hi) >= _fontSize) --hi;  // the font size itself did not fit
        float best = std::min(_shrinkMinSize, _fontSize);
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (FitsAt(static_cast<float>(mid), maxWidth, size, _lines)) {
                best = static_cast<float>(mid);
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        _resolvedSize = best;
    }
    BreakLines(_resolvedSize, maxWidth, _lines, &_brokeWord);
    Place();
    _atlasGeneration = 0;  // the mesh is rebuilt
    SetVerticesDirty();
}

// Turns lines into glyph positions, with y pointing up. It uses _lines and _resolvedSize as
// EnsureLayout left them, so it must follow the final BreakLines.
void Label::Place() {
    _placed.clear();
    const Font* font = _shapedFont;
    if (!font) {
        _extent = Vector2(0);
        return;
    }
    RectTransform* rt = GetRectTransform();
    UiRect rect = rt ? rt->GetRect() : UiRect();
    const FontFace& face = font->Regular();
    float lineHeight = face.LineHeight() * _lineSpacing;
    float gap = (face.LineHeight() - (face.Ascender() - face.Descender())) * 0.5f;

    // Lines that do not fit the rect's height are dropped unless the text may run over.
    size_t visible = _lines.size();
    bool cutVertically = false;
    if (_overflow != TextOverflow::Overflow && _wrap) {
        float h = 0;
        visible = 0;
        for (const Line& l : _lines) {
            float lh = l.size * lineHeight;
            // Three lines of 24 in a height of 60 leave two visible, as 72 exceeds 60.5; the
            // second then carries the cut.
            if (h + lh > rect.height + 0.5f) break;
            h += lh;
            ++visible;
        }
        cutVertically = visible < _lines.size();
    }
    float total = 0, widest = 0;
    for (size_t i = 0; i < visible; ++i) {
        total += _lines[i].size * lineHeight;
        widest = std::max(widest, _lines[i].width);
    }
    // The alignment value counts through three columns in each of three rows: 5 gives column 2 and
    // row 1, right-aligned in the vertical middle.
    int column = static_cast<int>(_alignment) % 3, row = static_cast<int>(_alignment) / 3;
    float top = row == 0 ? rect.YMax() : row == 1 ? rect.Center().y + total * 0.5f : rect.y + total;

    float lineTop = top;
    float ellipsisWidth = _ellipsis.advance * _resolvedSize;
    for (size_t i = 0; i < visible; ++i) {
        const Line& line = _lines[i];
        float baseline = lineTop - line.size * (face.Ascender() + gap) * _lineSpacing;
        lineTop -= line.size * lineHeight;
        uint32_t end = line.end;
        float width = line.width;
        // Only the last visible line shows that lines below it were dropped.
        bool cutHere = (cutVertically && i + 1 == visible);
        if (!_wrap && _overflow != TextOverflow::Overflow && width > rect.width + 0.01f) cutHere = true;
        bool ellipsis = false;
        if (cutHere) {
            // Drop glyphs from the end until what is left (and the ellipsis) fits.
            float room = rect.width - (_overflow == TextOverflow::Ellipsis ? ellipsisWidth : 0.0f);
            float pen = 0;
            uint32_t k = line.begin;
            for (; k < line.end; ++k) {
                float a = _shaped[k].advance * SizeOf(_shaped[k], _resolvedSize);
                if (pen + a > room + 0.01f) break;
                pen += a;
            }
            if (cutVertically && k == line.end && _overflow == TextOverflow::Ellipsis && pen + ellipsisWidth > rect.width)
                --k;
            // No ellipsis after a space: trim trailing spaces.
            while (k > line.begin && _shaped[k - 1].cluster < _plain.size() && IsSpace(_plain[_shaped[k - 1].cluster])) {
                --k;
            }
            end = k;
            // Summed again from the glyphs kept, because centre and right alignment below depend
            // on the final width.
            width = 0;
            for (uint32_t j = line.begin; j < end; ++j) width += _shaped[j].advance * SizeOf(_shaped[j], _resolvedSize);
            ellipsis = _overflow == TextOverflow::Ellipsis && _ellipsis.face;
            if (ellipsis) width += ellipsisWidth;
        }
        float x = column == 0 ? rect.x : column == 1 ? rect.Center().x - width * 0.5f : rect.XMax() - width;
        for (uint32_t k = line.begin; k < end; ++k) {
            float s = SizeOf(_shaped[k], _resolvedSize);
            _placed.push_back(Placed{k, x, baseline, s});
            x += _shaped[k].advance * s;
        }
        if (ellipsis) _placed.push_back(Placed{ELLIPSIS, x, baseline, _resolvedSize});
    }
    // The extent uses line widths from before any cut, while its height covers just the visible
    // lines.
    _extent = Vector2(widest, total);
}

bool Label::FitsAt(float size, float maxWidth, Vector2 rect, std::vector<Line>& lines) const {
    bool broke = false;
    BreakLines(size, maxWidth, lines, &broke);
    if (broke) return false;
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    return LinesHeight(lines) <= rect.y + 0.5f && widest <= rect.x + 0.5f;
}

bool Label::BrokeWord() {
    EnsureLayout();
    return _brokeWord;
}

bool Label::TextOverflows() {
    EnsureLayout();
    RectTransform* rt = GetRectTransform();
    const Vector2 size = rt ? rt->GetRect().Size() : Vector2(0);
    if (_plain.empty()) return false;
    return _extent.x > size.x + 0.5f || _extent.y > size.y + 0.5f;
}

float Label::ResolvedFontSize() {
    EnsureLayout();
    return _resolvedSize;
}

Vector2 Label::TextExtent() {
    EnsureLayout();
    return _extent;
}

int Label::VisibleGlyphCount() {
    EnsureLayout();
    return static_cast<int>(_placed.size());
}

// Width of the widest unwrapped line at the set font size, ignoring best fit. It breaks into
// _measureLines so the lines in use for drawing stay untouched.
float Label::MeasureWidth() {
    EnsureShaped();
    BreakLines(_fontSize, 0, _measureLines);
    float widest = 0;
    for (const Line& l : _measureLines) widest = std::max(widest, l.width);
    return widest;
}

// Clusters are byte offsets into the plain text, so a glyph counts as soon as its first byte lies
// before byteOffset. Line breaks are ignored.
float Label::MeasurePrefix(size_t byteOffset) {
    EnsureShaped();
    float width = 0;
    for (const ShapedGlyph& g : _shaped)
        if (g.cluster < byteOffset) width += g.advance * SizeOf(g, _fontSize);
    return width;
}

void Label::CalculateLayoutInputHorizontal() { _preferred.x = MeasureWidth(); }

// The height depends on the rect's current width when wrapping, so the width has to be assigned
// before this is called.
void Label::CalculateLayoutInputVertical() {
    EnsureShaped();
    RectTransform* rt = GetRectTransform();
    float width = rt ? rt->GetRect().width : 0.0f;
    BreakLines(_fontSize, _wrap ? std::max(width, 0.001f) : 0.0f, _measureLines);
    _preferred.y = LinesHeight(_measureLines);
}

void Label::OnBeforeMesh() {
    EnsureLayout();
    uint64_t generation = UiSystem::Get().Fonts().Atlas().Generation();
    // A changed generation means glyphs may have moved in the atlas, so uvs in the present mesh
    // could point at the wrong pixels even though the text is the same.
    if (generation != _atlasGeneration) SetVerticesDirty();
}

void Label::OnPopulateMesh(UiMesh& mesh) {
    GlyphAtlas& atlas = UiSystem::Get().Fonts().Atlas();
    // The width divides both u and v further down, which relies on a square atlas texture.
    float atlasSize = static_cast<float>(atlas.Texture()->Width());
    Color base = GetColor();
    uint32_t baseColor = PackColor(base);
    uint64_t startGeneration = atlas.Generation();
    int restarts = 0;
    // Pass 0 draws all shadows and pass 1 all glyphs, so no shadow covers a neighbouring letter.
    // Without a shadow, pass 0 is skipped.
    for (int pass = _hasShadow ? 0 : 1; pass < 2; ++pass) {
        for (const Placed& p : _placed) {
            const ShapedGlyph& g = GlyphAt(p.glyph);
            int pixelSize = static_cast<int>(std::lround(p.size * _pixelScale));
            const GlyphEntry* e = atlas.Get(*g.face, g.glyph, pixelSize, g.syntheticBold);
            // Quads added earlier hold uvs from the old atlas. The restart happens once at most,
            // so text too large for the atlas cannot loop forever.
            if (atlas.Generation() != startGeneration && restarts++ == 0) {
                // The atlas started over while this label was drawing: draw it again whole.
                mesh.Clear();
                startGeneration = atlas.Generation();
                // One less than the first pass wanted, because the loop increments it after the
                // break.
                pass = _hasShadow ? -1 : 0;
                break;
            }
            // Nothing to draw, as for a space; its advance is already part of the next glyph's
            // position.
            if (!e || e->width == 0) continue;
            // Undoes the rounding of the pixel size: size 13 at a scale of 1.5 is 19.5, drawn at
            // 20 pixels, and 13 / 20 = 0.65 brings it back to 13 units.
            float k = p.size / static_cast<float>(std::max(1, pixelSize));  // canvas units per atlas pixel
            float x0 = p.x + g.xOffset * p.size + e->left * k;
            float y1 = p.baseline + g.yOffset * p.size + e->top * k;
            float x1 = x0 + e->width * k, y0 = y1 - e->height * k;
            uint32_t color = baseColor;
            bool italic = false;
            if (g.span < _spans.size()) {
                const TextSpan& span = _spans[g.span];
                italic = span.italic;
                if (span.color) {
                    Color c = *span.color;
                    // A span's colour replaces the label's but still fades with its alpha.
                    c.a *= base.a;
                    color = PackColor(c);
                }
            } else if (!_spans.empty()) {
                // The ellipsis belongs to no span, so it takes the slant of the last one.
                italic = _spans.back().italic;
            }
            Vector2 shift(0);
            if (pass == 0) {
                Color sc = _shadowColor;
                // The shadow ignores span colours and fades with the label: alpha 0.5 on both
                // gives 0.25.
                sc.a *= base.a;
                color = PackColor(sc);
                shift = _shadowOffset;
            }
            Vector2 uvMin(e->uv.x / atlasSize, e->uv.y / atlasSize), uvMax(e->uv.XMax() / atlasSize, e->uv.YMax() / atlasSize);
            float slantBottom = italic ? (y0 - p.baseline) * ITALIC_SLANT : 0.0f;
            float slantTop = italic ? (y1 - p.baseline) * ITALIC_SLANT : 0.0f;
            uint32_t a = mesh.Add(Vector2(x0 + slantBottom, y0) + shift, uvMin, color);
            mesh.Add(Vector2(x0 + slantTop, y1) + shift, {uvMin.x, uvMax.y}, color);
            mesh.Add(Vector2(x1 + slantTop, y1) + shift, uvMax, color);
            mesh.Add(Vector2(x1 + slantBottom, y0) + shift, {uvMax.x, uvMin.y}, color);
            mesh.Triangle(a, a + 1, a + 2);
            mesh.Triangle(a + 2, a + 3, a);
        }
    }
    // Recorded after drawing, since fetching glyphs may itself have started a new generation.
    _atlasGeneration = atlas.Generation();
}

}  // namespace hearth
