#pragma once
// Fonts: FreeType faces rasterise glyphs, HarfBuzz shapes text. Shaping works in font units
// (independent of the size), so a label re-shapes only when its text or font changes; sizes
// scale the shaped advances. Glyphs are rasterised on demand into one shared atlas.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ui/RichText.h"
#include "engine/ui/UiTypes.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace hearth {

// One font file.
struct FtLibraryHandle;

class FontFace {
public:
    ~FontFace();
    const std::string& Path() const { return _path; }
    uint16_t Id() const { return _id; }
    // Font units per em; metrics below are in ems (multiply by the pixel size).
    float Ascender() const { return _ascender; }
    float Descender() const { return _descender; }  // negative below the baseline
    float LineHeight() const { return _lineHeight; }
    bool HasGlyph(uint32_t codepoint) const;
    FT_FaceRec_* Ft() const { return _face; }
    hb_font_t* Hb() const { return _hb; }
    float UnitsPerEm() const { return _unitsPerEm; }

private:
    friend class FontLibrary;
    FontFace() = default;
    std::string _path;
    std::vector<uint8_t> _data;
    std::shared_ptr<FtLibraryHandle> _library;  // outlives every face made with it
    FT_FaceRec_* _face = nullptr;
    hb_font_t* _hb = nullptr;
    uint16_t _id = 0;
    float _unitsPerEm = 2048, _ascender = 0.75f, _descender = -0.25f, _lineHeight = 1.2f;
};

// A family: a regular face and, when there is one, a bold face (otherwise bold is drawn by
// emboldening the outlines). Italic is drawn slanted.
class Font {
public:
    // Null, with one error naming the file, when the regular face cannot be read. A bold
    // face that cannot be read falls back to emboldening, with a warning.
    static std::shared_ptr<Font> Load(const std::string& regularPath, const std::string& boldPath = "");
    // DejaVu Sans from the interface's font folder (see UiSystem::SetFontFolder).
    static std::shared_ptr<Font> Default();

    const std::string& Name() const { return _name; }
    FontFace& Regular() const { return *_regular; }
    FontFace* Bold() const { return _bold.get(); }

private:
    std::string _name;
    std::shared_ptr<FontFace> _regular, _bold;
};

struct ShapedGlyph {
    const FontFace* face = nullptr;
    uint32_t glyph = 0;
    float advance = 0;            // ems
    float xOffset = 0, yOffset = 0;
    uint32_t cluster = 0;         // byte offset in the plain text
    uint16_t span = 0;            // index of the span it belongs to
    bool syntheticBold = false;
};

struct GlyphEntry {
    UiRect uv;              // in atlas pixels
    int left = 0, top = 0;  // bitmap offset from the pen position (top is above the baseline)
    int width = 0, height = 0;
};

// The shared glyph atlas: one alpha texture, packed in shelves. When it is full it grows
// once, then starts over (labels notice the new generation and re-rasterise what they show).
class GlyphAtlas {
public:
    GlyphAtlas();
    const std::shared_ptr<UiTexture>& Texture() const { return _texture; }
    uint64_t Generation() const { return _generation; }
    // The glyph at a pixel size, rasterised on first use; null when it cannot be drawn.
    const GlyphEntry* Get(const FontFace& face, uint32_t glyph, int pixelSize, bool syntheticBold);
    size_t Count() const { return _entries.size(); }
    // The centre of an opaque white block kept in the atlas, so plain graphics and text
    // share a texture (and a batch).
    Vector2 WhiteUv() const;

private:
    bool Place(int w, int h, int& x, int& y);
    void Clear(int size);
    std::shared_ptr<UiTexture> _texture;
    struct Shelf {
        int y, height, x;
    };
    std::vector<Shelf> _shelves;
    int _nextShelfY = 0;
    uint64_t _generation = 1;
    std::unordered_map<uint64_t, GlyphEntry> _entries;
};

// The FreeType library, the open faces, the fallback chain, the shaping buffer and the atlas.
// Owned by the interface subsystem.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // A face read from a file, shared between fonts; null with one error when unreadable.
    std::shared_ptr<FontFace> OpenFace(const std::string& path);
    // Faces tried, in order, for characters the label's font lacks.
    void SetFallbackPaths(std::vector<std::string> paths);
    const FontFace* FallbackFor(uint32_t codepoint);
    // Shapes plain text with its spans into glyphs in logical order.
    void Shape(std::string_view text, const std::vector<TextSpan>& spans, const Font& font, std::vector<ShapedGlyph>& out);
    GlyphAtlas& Atlas() { return _atlas; }
    uint64_t ShapeCount() const { return _shapeCount; }

private:
    std::shared_ptr<FtLibraryHandle> _library;
    hb_buffer_t* _buffer = nullptr;
    std::unordered_map<std::string, std::weak_ptr<FontFace>> _faces;
    std::vector<std::string> _fallbackPaths;
    std::vector<std::shared_ptr<FontFace>> _fallbacks;
    bool _fallbacksLoaded = false;
    uint16_t _nextId = 1;
    uint64_t _shapeCount = 0;
    GlyphAtlas _atlas;
};

// Decodes one UTF-8 character at i (advancing i); malformed bytes read as U+FFFD.
uint32_t DecodeUtf8(std::string_view s, size_t& i);
void AppendUtf8(std::string& s, uint32_t codepoint);

// The capital of a letter in the scripts the interface's fonts carry (Latin with its accented
// letters, Greek, Cyrillic); every other character, and letters without a single capital
// (such as ß), come back as they are.
uint32_t UpperCase(uint32_t codepoint);
// A text in capitals, character by character; malformed bytes read as U+FFFD.
std::string UpperCase(std::string_view text);

}  // namespace hearth
