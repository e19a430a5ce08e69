/*
 * Turns markup into plain text and a list of styled spans. Tokenize cuts the source into text runs
 * and recognised tags, then Parse pairs the tags and walks the tokens with a stack of styles,
 * adding text and spans as it goes. Tokens hold offsets into the markup rather than copies, so a
 * tag that finds no partner can be put out exactly as written. Strip is a separate scan that uses
 * neither the tokens nor the pairing.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace hearth::RichText {

namespace {

enum class Kind : uint8_t { Text, Bold, Italic, Size, Color };

// For a tag the range includes both angle brackets. Parse sets matched on both halves of a pair;
// size and color carry a value only on an opening tag of that kind.
struct Token {
    Kind kind = Kind::Text;
    bool closing = false;
    bool matched = false;
    uint32_t begin = 0, end = 0;  // source range
    float size = 0;
    Color color;
};

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The casts matter: tolower is undefined for the negative values a plain char can give for
// non-ASCII bytes.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view Unquote(std::string_view v) {
    // At least two characters are required, so a lone quote mark is not taken as both the opening
    // and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// Reads the tag body between '<' and '>'; false when it is not a tag we know.
bool ReadTag(std::string_view body, Token& t) {
    // Tag names are compared exactly, so upper case or extra spaces make the tag unknown. A false
    // result can leave t partly filled; Tokenize then drops it.
    if (!body.empty() && body[0] == '/') {
        t.closing = true;
        body.remove_prefix(1);
        if (body == "b") t.kind = Kind::Bold;
        else if (body == "i") t.kind = Kind::Italic;
        else if (body == "size") t.kind = Kind::Size;
        else if (body == "color") t.kind = Kind::Color;
        else return false;
        return true;
    }
    if (body == "b") {
        t.kind = Kind::Bold;
        return true;
    }
    if (body == "i") {
        t.kind = Kind::Italic;
        return true;
    }
    if (body.substr(0, 5) == "size=") {
        std::string_view v = Unquote(body.substr(5));
        float size = 0;
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
        // The number must use up the whole value, so 12px is refused. Writing the test as not
        // greater than zero also refuses NaN, and the upper limit refuses infinity.
        if (ec != std::errc() || ptr != v.data() + v.size() || !(size > 0) || size > 1000) return false;
        t.kind = Kind::Size;
        t.size = size;
        return true;
    }
    if (body.substr(0, 6) == "color=") {
        auto c = ParseColor(Unquote(body.substr(6)));
        if (!c) return false;
        t.kind = Kind::Color;
        t.color = *c;
        return true;
    }
    return false;
}

void Tokenize(std::string_view s, std::vector<Token>& tokens) {
    uint32_t textStart = 0;
    auto flushText = [&](uint32_t upTo) {
        if (upTo > textStart) tokens.push_back(Token{Kind::Text, false, false, textStart, upTo});
    };
    for (uint32_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') continue;
        // Stopping at either bracket lets a stray opening bracket stay text: if another one comes
        // before the closing bracket, the scan goes on and tries again from there.
        size_t close = s.find_first_of("<>", i + 1);
        if (close == std::string_view::npos || s[close] != '>') continue;
        Token t;
        // An unknown tag leaves textStart alone, so its characters become part of the surrounding
        // text run.
        if (!ReadTag(s.substr(i + 1, close - i - 1), t)) continue;
        flushText(i);
        t.begin = i;
        t.end = static_cast<uint32_t>(close + 1);
        tokens.push_back(t);
        // Left on the closing bracket, because the loop's own increment steps past it.
        i = static_cast<uint32_t>(close);
        textStart = i + 1;
    }
    flushText(static_cast<uint32_t>(s.size()));
}

}  // namespace

std::optional<Color> ParseColor(std::string_view v) {
    if (!v.empty() && v[0] == '#') {
        // Only 7 or 9 characters pass, so the loop below always finds its digits in pairs and
        // fills three or four channels.
        if (v.size() != 7 && v.size() != 9) return std::nullopt;
        float channels[4] = {1, 1, 1, 1};
        for (size_t i = 1, c = 0; i < v.size(); i += 2, ++c) {
            int hi = Hex(v[i]), lo = Hex(v[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For #FF8000 this gives 1, 128/255 (about 0.5) and 0; alpha keeps its preset 1.
            channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color(channels[0], channels[1], channels[2], channels[3]);
    }
    struct Named {
        const char* name;
        uint32_t rgb;
    };
    static constexpr Named names[] = {
        {"red", 0xFF0000},    {"green", 0x008000},  {"blue", 0x0000FF},     {"white", 0xFFFFFF},  {"black", 0x000000},
        {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},   {"magenta", 0xFF00FF},  {"grey", 0x808080},   {"gray", 0x808080},
        {"orange", 0xFFA500}, {"purple", 0x800080}, {"brown", 0xA52A2A},    {"lime", 0x00FF00},   {"navy", 0x000080},
        {"olive", 0x808000},  {"teal", 0x008080},   {"silver", 0xC0C0C0},   {"maroon", 0x800000}, {"aqua", 0x00FFFF},
        {"fuchsia", 0xFF00FF}, {"lightblue", 0xADD8E6}, {"darkblue", 0x0000A0},
    };
    // Unlike tag names, colour names ignore case. Each channel is cut out of the packed value by
    // shifting: orange, 0xFFA500, gives 255, 165 and 0.
    for (const Named& n : names)
        if (EqualsIgnoreCase(v, n.name))
            return Color(((n.rgb >> 16) & 255) / 255.0f, ((n.rgb >> 8) & 255) / 255.0f, (n.rgb & 255) / 255.0f, 1.0f);
    return std::nullopt;
}

void Parse(std::string_view markup, std::string& plain, std::vector<TextSpan>& spans) {
    plain.clear();
    spans.clear();
    // Kept between calls (texts are parsed on the main thread, one at a time), so parsing a
    // changed label allocates nothing once these have grown.
    static thread_local std::vector<Token> tokens;
    static thread_local std::vector<size_t> open;
    static thread_local std::vector<TextSpan> stack;
    tokens.clear();
    open.clear();
    // The bottom entry is the label's default style. It is never popped, since only a matched
    // closing tag pops and its opening tag has pushed before it.
    stack.assign(1, TextSpan{});
    Tokenize(markup, tokens);

    // Pair each closing tag with the innermost open tag of its kind; crossed or unpaired
    // tags stay text.
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        if (t.kind == Kind::Text) continue;
        // Only the innermost open tag can pair. For bold opened, italic opened, bold closed, the
        // innermost is italic, so nothing pairs and all three tags are shown as text. This also
        // keeps matched pairs properly nested, which the style stack below relies on.
        if (!t.closing) {
            open.push_back(i);
        } else if (!open.empty() && tokens[open.back()].kind == t.kind) {
            tokens[open.back()].matched = true;
            t.matched = true;
            open.pop_back();
        }
    }

    auto append = [&](std::string_view text) {
        if (text.empty()) return;
        // Takes the current style; the offsets set next count bytes in plain, not in the markup.
        TextSpan span = stack.back();
        span.start = static_cast<uint32_t>(plain.size());
        plain.append(text);
        span.end = static_cast<uint32_t>(plain.size());
        // Neighbouring text of the same style (a literal tag inside a span) joins one span.
        if (!spans.empty()) {
            TextSpan& last = spans.back();
            if (last.end == span.start && last.bold == span.bold && last.italic == span.italic && last.size == span.size &&
                last.color == span.color) {
                last.end = span.end;
                return;
            }
        }
        spans.push_back(span);
    };
    for (const Token& t : tokens) {
        std::string_view source = markup.substr(t.begin, t.end - t.begin);
        if (t.kind == Kind::Text || !t.matched) {
            append(source);
            continue;
        }
        if (t.closing) {
            stack.pop_back();
            continue;
        }
        // Starting from the enclosing style lets nested tags add up. An inner size or colour
        // replaces the outer one until its closing tag pops back to it.
        TextSpan next = stack.back();
        switch (t.kind) {
        case Kind::Bold: next.bold = true; break;
        case Kind::Italic: next.italic = true; break;
        case Kind::Size: next.size = t.size; break;
        case Kind::Color: next.color = t.color; break;
        case Kind::Text: break;
        }
        stack.push_back(next);
    }
}

// Removes everything from an opening bracket to the next closing one without looking at the tag's
// name or partner. An opening bracket with no closing bracket after it is kept.
std::string Strip(std::string_view markup) {
    std::string out;
    // The result is never longer than the markup, so one reservation is enough.
    out.reserve(markup.size());
    for (size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            size_t close = markup.find('>', i + 1);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        out.push_back(markup[i++]);
    }
    return out;
}

}  // namespace hearth::RichText
