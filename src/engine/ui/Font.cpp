#include "engine/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/Log.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

struct FtLibraryHandle {
    FT_Library library = nullptr;
    FtLibraryHandle() {
        // A failed start leaves the handle in place with a null library; OpenFace tests for that
        // and returns null.
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            Log::Error("FreeType could not start: no text will be drawn");
        }
    }
    ~FtLibraryHandle() {
        if (library) FT_Done_FreeType(library);
    }
};

// The index must be below the size of the text, since the first byte is read unchecked. The index
// moves forward on every path, so a loop over malformed text still ends.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    // Catches a stray continuation byte and a sequence cut off by the end of the text. With size
    // 3, i at 1 and two bytes to follow, 1 + 2 reaches 3, so the last byte is missing.
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    uint32_t cp = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            // Skips just the lead byte, because the byte that broke the sequence may itself start
            // a valid character.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    i += extra + 1;
    // Rejects overlong forms, surrogates and values above the Unicode range. C0 80 decodes to 0,
    // below the 0x80 minimum for two bytes, so the whole pair is consumed and read as U+FFFD.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// Picks the shortest form by range, so 0xE9 is written as C3 A9. The value is not validated here:
// surrogates and values above 0x10FFFF are the caller's concern.
void AppendUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

uint32_t UpperCase(uint32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp < 0xB5) return cp;
    if (cp == 0xB5) return 0x39C;                                        // micro sign
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;        // Latin-1 letters
    if (cp == 0xFF) return 0x178;
    if (cp >= 0x100 && cp <= 0x17F) {                                     // Latin Extended-A pairs
        if (cp == 0x131) return 'I';                                      // dotless i
        if (cp == 0x138 || cp == 0x149) return cp;                        // kra, 'n: no capital
        if (cp == 0x17F) return 'S';                                      // long s
        // Capitals take the even places, except in 0x139..0x148 and 0x179..0x17E, where they
        // take the odd ones.
        const bool oddCapitals = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        const bool isLower = oddCapitals ? (cp % 2 == 0) : (cp % 2 == 1);
        return isLower ? cp - 1 : cp;
    }
    if (cp >= 0x3B1 && cp <= 0x3CB && cp != 0x3C2) return cp - 0x20;     // Greek
    if (cp == 0x3C2) return 0x3A3;                                        // final sigma
    if (cp == 0x3AC) return 0x386;
    if (cp >= 0x3AD && cp <= 0x3AF) return cp - 0x25;
    if (cp == 0x3CC) return 0x38C;
    if (cp == 0x3CD || cp == 0x3CE) return cp - 0x3F;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;                     // Cyrillic
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    if (cp == 0x4CF) return 0x4C0;
    if (cp >= 0x460 && cp <= 0x4FF && cp % 2 == 1 && !(cp >= 0x482 && cp <= 0x489)) {
        if (cp >= 0x4C1 && cp <= 0x4CE) return cp % 2 == 0 ? cp - 1 : cp;  // odd capitals here
        return cp - 1;
    }
    if (cp >= 0x4C1 && cp <= 0x4CE && cp % 2 == 0) return cp - 1;
    return cp;
}

std::string UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUtf8(out, UpperCase(DecodeUtf8(text, i)));
    return out;
}

// ---- FontFace

FontFace::~FontFace() {
    // Both handles read from _data, and the face also needs the FreeType library. Members are
    // destroyed after this body, so the bytes and the library are still there while the handles
    // are released.
    if (_hb) hb_font_destroy(_hb);
    if (_face) FT_Done_Face(_face);
}

// FreeType returns glyph index 0 for a character the face does not map.
bool FontFace::HasGlyph(uint32_t codepoint) const { return _face && FT_Get_Char_Index(_face, codepoint) != 0; }

// ---- Font

std::shared_ptr<Font> Font::Load(const std::string& regularPath, const std::string& boldPath) {
    FontLibrary& library = UiSystem::Get().Fonts();
    auto regular = library.OpenFace(regularPath);
    if (!regular) return nullptr;
    auto font = std::make_shared<Font>();
    font->_regular = std::move(regular);
    if (!boldPath.empty()) {
        font->_bold = library.OpenFace(boldPath);
        if (!font->_bold) Log::Warning("Bold face unreadable, drawing bold by emboldening: " + boldPath);
    }
    // FreeType may leave the family name null, in which case the path serves as the name.
    font->_name = font->_regular->Ft()->family_name ? font->_regular->Ft()->family_name : regularPath;
    return font;
}

std::shared_ptr<Font> Font::Default() { return UiSystem::Get().DefaultFont(); }

// ---- FontLibrary

FontLibrary::FontLibrary() : _library(std::make_shared<FtLibraryHandle>()) { _buffer = hb_buffer_create(); }

FontLibrary::~FontLibrary() { hb_buffer_destroy(_buffer); }

std::shared_ptr<FontFace> FontLibrary::OpenFace(const std::string& path) {
    // The cache holds weak pointers, so it does not keep a face alive. An expired entry falls
    // through, the file is read again and the entry is replaced at the end.
    if (auto it = _faces.find(path); it != _faces.end())
        if (auto face = it->second.lock()) return face;
    if (!_library->library) return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data;
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data.empty()) {
        Log::Error("Font file unreadable: " + path);
        return nullptr;
    }
    // The constructor is private and open to this class as a friend, which std::make_shared could
    // not use.
    std::shared_ptr<FontFace> face(new FontFace());
    face->_path = path;
    // The bytes move into the face before it is opened, because FreeType and HarfBuzz both refer
    // to this buffer without copying it. It must not be resized or freed while the face lives.
    face->_data = std::move(data);
    face->_library = _library;
    // On either failure the local shared pointer runs the FontFace destructor, which releases
    // whatever was already created.
    if (FT_New_Memory_Face(_library->library, face->_data.data(), static_cast<FT_Long>(face->_data.size()), 0, &face->_face) != 0 ||
        !FT_IS_SCALABLE(face->_face)) {
        Log::Error("Font file is not a scalable font: " + path);
        return nullptr;
    }
    FT_Select_Charmap(face->_face, FT_ENCODING_UNICODE);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->_data.data()),
                                     static_cast<unsigned>(face->_data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    face->_hb = hb_font_create(hbFace);
    // The HarfBuzz font holds a reference to its face, and the face to its blob, so the local
    // references can be dropped here.
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    FT_Face f = face->_face;
    face->_unitsPerEm = static_cast<float>(f->units_per_EM > 0 ? f->units_per_EM : 2048);
    // With the scale equal to the units per em, shaping yields font units, and Shape divides by
    // the same number to get ems.
    hb_font_set_scale(face->_hb, static_cast<int>(face->_unitsPerEm), static_cast<int>(face->_unitsPerEm));
    face->_ascender = f->ascender / face->_unitsPerEm;
    face->_descender = f->descender / face->_unitsPerEm;
    face->_lineHeight = f->height / face->_unitsPerEm;
    // The descender is normally negative, so subtracting it adds: 0.75 - (-0.25) gives a line
    // height of 1.
    if (face->_lineHeight <= 0) face->_lineHeight = face->_ascender - face->_descender;
    face->_id = _nextId++;
    _faces[path] = face;
    return face;
}

void FontLibrary::SetFallbackPaths(std::vector<std::string> paths) {
    _fallbackPaths = std::move(paths);
    // Drops this library's ownership of the old faces. FallbackFor returns raw pointers that rely
    // on this list, or on another owner, to stay valid.
    _fallbacks.clear();
    _fallbacksLoaded = false;
}

const FontFace* FontLibrary::FallbackFor(uint32_t codepoint) {
    if (!_fallbacksLoaded) {
        // Set before the loop, so paths that fail to open are not tried again until
        // SetFallbackPaths resets the flag.
        _fallbacksLoaded = true;
        for (const std::string& path : _fallbackPaths) {
            std::ifstream probe(path, std::ios::binary);
            if (!probe) continue;  // a fallback that is not installed is skipped quietly
            if (auto face = OpenFace(path)) _fallbacks.push_back(std::move(face));
        }
    }
    for (const auto& face : _fallbacks)
        if (face->HasGlyph(codepoint)) return face.get();
    return nullptr;
}

namespace {
bool IsNeutral(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == '\n' || cp == 0x00A0 || cp == 0x200B; }
}  // namespace

void FontLibrary::Shape(std::string_view text, const std::vector<TextSpan>& spans, const Font& font,
                        std::vector<ShapedGlyph>& out) {
    out.clear();
    ++_shapeCount;
    for (size_t spanIndex = 0; spanIndex < spans.size(); ++spanIndex) {
        const TextSpan& span = spans[spanIndex];
        FontFace* primary = span.bold && font.Bold() ? font.Bold() : &font.Regular();
        bool synthetic = span.bold && !font.Bold();
        // Runs of one face: characters the primary face lacks go to the first fallback
        // that has them; spaces stay with the run they are in.
        size_t i = span.start;
        while (i < span.end) {
            size_t runStart = i;
            const FontFace* runFace = nullptr;
            while (i < span.end) {
                size_t next = i;
                uint32_t cp = DecodeUtf8(text, next);
                const FontFace* face = primary;
                if (!IsNeutral(cp) && !primary->HasGlyph(cp))
                    if (const FontFace* fb = FallbackFor(cp)) face = fb;
                if (IsNeutral(cp) && runFace) face = runFace;
                if (!runFace) runFace = face;
                if (face != runFace) break;
                i = next;
            }
            hb_buffer_clear_contents(_buffer);
            hb_buffer_add_utf8(_buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(runStart),
                               static_cast<int>(i - runStart));
            hb_buffer_guess_segment_properties(_buffer);
            hb_shape(runFace->Hb(), _buffer, nullptr, 0);
            unsigned count = 0;
            hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(_buffer, &count);
            hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(_buffer, &count);
            float em = runFace->UnitsPerEm();
            for (unsigned g = 0; g < count; ++g) {
                ShapedGlyph sg;
                sg.face = runFace;
                sg.glyph = infos[g].codepoint;
                sg.cluster = infos[g].cluster;
                sg.advance = positions[g].x_advance / em;
                sg.xOffset = positions[g].x_offset / em;
                sg.yOffset = positions[g].y_offset / em;
                sg.span = static_cast<uint16_t>(spanIndex);
                // A fallback face has no bold face of its own here: a bold span draws it
                // emboldened, as it does a family without one.
                sg.syntheticBold = span.bold && (synthetic || runFace != primary);
                out.push_back(sg);
            }
        }
    }
}

// ---- GlyphAtlas

namespace {
constexpr int ATLAS_START_SIZE = 1024;
constexpr int ATLAS_MAX_SIZE = 2048;
constexpr int MAX_PIXEL_SIZE = 256;
}  // namespace

GlyphAtlas::GlyphAtlas() : _texture(std::make_shared<UiTexture>(ATLAS_START_SIZE, ATLAS_START_SIZE, TextureFormat::Alpha8)) {
    Clear(ATLAS_START_SIZE);
}

// The resize must come first, because Place reads its limits from the texture width. With no
// shelves left, the first Place call returns 0, 0, which is where the white block is then written.
void GlyphAtlas::Clear(int size) {
    _texture->Resize(size, size);
    _shelves.clear();
    _nextShelfY = 0;
    _entries.clear();
    ++_generation;
    // The white block: 4 x 4 opaque pixels in the corner.
    int x = 0, y = 0;
    Place(4, 4, x, y);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) _texture->Pixels()[static_cast<size_t>(row) * size + col] = 255;
    _texture->MarkChanged();
}

// Two pixels in is the middle of the 4 x 4 block, so filtering there reads white on all sides. The
// result is a fraction of the texture, unlike GlyphEntry::uv, which is in pixels.
Vector2 GlyphAtlas::WhiteUv() const {
    float size = static_cast<float>(_texture->Width());
    return Vector2(2.0f / size, 2.0f / size);
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
    int size = _texture->Width();
    for (Shelf& shelf : _shelves)
        if (h <= shelf.height && shelf.height <= h + h / 2 + 2 && shelf.x + w <= size) {
            x = shelf.x;
            y = shelf.y;
            shelf.x += w;
            return true;
        }
    if (_nextShelfY + h > size || w > size) return false;
    _shelves.push_back(Shelf{_nextShelfY, h, w});
    x = 0;
    y = _nextShelfY;
    _nextShelfY += h;
    return true;
}

const GlyphEntry* GlyphAtlas::Get(const FontFace& face, uint32_t glyph, int pixelSize, bool syntheticBold) {
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    // The fields must not overlap: glyph in bits 0 to 31, pixel size from 32, face id from 44 and
    // the bold flag at 60. The clamp to 256 keeps the size within its 12 bits.
    uint64_t key = static_cast<uint64_t>(glyph) | (static_cast<uint64_t>(pixelSize) << 32) |
                   (static_cast<uint64_t>(face.Id()) << 44) | (static_cast<uint64_t>(syntheticBold) << 60);
    if (auto it = _entries.find(key); it != _entries.end()) return &it->second;

    FT_Face f = face.Ft();
    // The size is state on the shared face, so it is set before each rasterisation.
    if (!f || FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize)) != 0) return nullptr;
    if (FT_Load_Glyph(f, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    // Outline units are 1/64 pixel, so the strength is a twentieth of the size but at least one
    // pixel: size 40 gives 128, or 2 pixels, while size 12 stays at 64.
    if (syntheticBold && f->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&f->glyph->outline, std::max<FT_Pos>(64, pixelSize * 64 / 20));
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) != 0) return nullptr;
    const FT_Bitmap& bitmap = f->glyph->bitmap;
    GlyphEntry entry;
    entry.width = static_cast<int>(bitmap.width);
    entry.height = static_cast<int>(bitmap.rows);
    entry.left = f->glyph->bitmap_left;
    entry.top = f->glyph->bitmap_top;
    // Glyphs without pixels, such as a space, skip packing but still get an entry, so they are not
    // loaded again.
    if (entry.width > 0 && entry.height > 0) {
        int x = 0, y = 0;
        const int pad = 1;
        // One empty pixel on each side keeps filtering from picking up a neighbour: a 12 x 16
        // bitmap reserves 14 x 18.
        if (!Place(entry.width + 2 * pad, entry.height + 2 * pad, x, y)) {
            // Full: grow once, then start over. Callers re-ask for what they show.
            int size = _texture->Width() < ATLAS_MAX_SIZE ? _texture->Width() * 2 : _texture->Width();
            // Invalidates every entry pointer handed out before. The current glyph survives
            // because its bitmap lives in FreeType's glyph slot and its entry is still a local.
            Clear(size);
            if (!Place(entry.width + 2 * pad, entry.height + 2 * pad, x, y)) return nullptr;
        }
        auto& pixels = _texture->Pixels();
        int size = _texture->Width();
        for (int row = 0; row < entry.height; ++row) {
            // FreeType rows run top-down; the atlas keeps rows bottom-up.
            const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            // With y = 0 and a height of 10, source row 0 lands in atlas row 10 and source row 9
            // in row 1, just inside the padding.
            uint8_t* dst = &pixels[static_cast<size_t>(y + pad + entry.height - 1 - row) * size + x + pad];
            std::copy(src, src + entry.width, dst);
        }
        entry.uv = UiRect(static_cast<float>(x + pad), static_cast<float>(y + pad), static_cast<float>(entry.width),
                        static_cast<float>(entry.height));
        _texture->MarkChanged();
    }
    // References into an unordered_map survive later insertions, so the returned pointer holds
    // until the atlas is cleared.
    return &_entries.emplace(key, entry).first->second;
}

}  // namespace hearth
