// Rich-text parsing, shaping and measurement, wrapping, truncation and best fit.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"
#include "UiFixture.h"

using namespace hearth;

TEST(RichTextTest, ParsesTagsAndShowsMalformedOnesAsText) {
    struct Case {
        const char* markup;
        const char* plain;
        size_t spans;
    };
    const Case cases[] = {
        {"plain", "plain", 1},
        {"a<b>bold</b>c", "aboldc", 3},
        {"<i>x</i>", "x", 1},
        {"<size=30>big</size> small", "big small", 2},
        {"<color=#FF000080>red</color>", "red", 1},
        {"<color=red>r</color><color=#00ff00>g</color>", "rg", 2},
        {"<b><i>both</i></b>", "both", 1},
        // Malformed or unmatched: shown as they stand.
        {"<b>open only", "<b>open only", 1},
        {"close only</b>", "close only</b>", 1},
        {"<b>crossed<i></b></i>", "<b>crossed</b>", 2},
        {"<color=#12345>x</color>", "<color=#12345>x</color>", 1},
        {"<color=notacolour>x</color>", "<color=notacolour>x</color>", 1},
        {"<size=0>x</size>", "<size=0>x</size>", 1},
        {"<size=abc>x</size>", "<size=abc>x</size>", 1},
        {"<unknown>x</unknown>", "<unknown>x</unknown>", 1},
        {"a < b > c", "a < b > c", 1},
        {"<<b>x</b>", "<x", 2},
        {"<b", "<b", 1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        std::string plain;
        std::vector<TextSpan> spans;
        RichText::Parse(c.markup, plain, spans);
        EXPECT_EQ(plain, c.plain) << c.markup;
        EXPECT_EQ(spans.size(), c.spans) << c.markup;
        // Spans cover the plain text in order, without gaps.
        uint32_t at = 0;
        for (const TextSpan& s : spans) {
            EXPECT_EQ(s.start, at) << c.markup;
            EXPECT_GT(s.end, s.start) << c.markup;
            at = s.end;
        }
        EXPECT_EQ(at, plain.size()) << c.markup;
    }

    std::string plain;
    std::vector<TextSpan> spans;
    RichText::Parse("x<b>y<size=30><color=#FF000080>z</color></size></b>", plain, spans);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_FALSE(spans[0].bold);
    EXPECT_TRUE(spans[1].bold);
    EXPECT_TRUE(spans[2].bold);
    EXPECT_EQ(spans[2].size, 30);
    ASSERT_TRUE(spans[2].color.has_value());
    EXPECT_NEAR(spans[2].color->r, 1.0f, 1e-6f);
    EXPECT_NEAR(spans[2].color->a, 128 / 255.0f, 1e-6f);
    EXPECT_FALSE(spans[1].color.has_value());
}

TEST(UpperCaseTest, CapitalsInEveryShippedScriptAndTheRestUntouched) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"le p\u00e8re no\u00ebl", "LE P\u00c8RE NO\u00cbL"},
        {"\u00e7a, \u00e0 \u00e9t\u00e9 \u00ff", "\u00c7A, \u00c0 \u00c9T\u00c9 \u0178"},
        {"stra\u00dfe \u00f7 2", "STRA\u00dfE \u00f7 2"},                    // no single capital; not a letter
        {"\u0142\u00f3d\u017a \u0131", "\u0141\u00d3D\u0179 I"},                  // Latin Extended-A, both pairings
        {"\u0434\u0435\u0434 \u043c\u043e\u0440\u043e\u0437 \u0451\u0436", "\u0414\u0415\u0414 \u041c\u041e\u0420\u041e\u0417 \u0401\u0416"},
        {"\u03c3\u03bf\u03c6\u03af\u03b1\u03c2", "\u03a3\u039f\u03a6\u038a\u0391\u03a3"},    // final sigma too
        {"\u30b5\u30f3\u30bf 123", "\u30b5\u30f3\u30bf 123"},                      // no case in Japanese
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hearth::UpperCase(std::string_view(c.text)), c.upper) << c.text;
    // Malformed bytes are shown as the replacement character, never passed on half a character.
    EXPECT_EQ(hearth::UpperCase(std::string_view("a\xC3")), "A\uFFFD");
}

TEST_F(UiTest, MeasuresAKnownStringWithinAPixel) {
    SceneObject* canvas = MakeCanvas();
    auto* label = MakeRect<Label>(canvas, {0, 0, 400, 100});
    label->SetFontSize(20);
    // DejaVu Sans advances in font units of 2048 per em: H 1540, e 1260, l 569, o 1253.
    label->SetText("Hello");
    EXPECT_NEAR(label->MeasureWidth(), (1540 + 1260 + 569 + 569 + 1253) * 20 / 2048.0f, 1.0f);
    // Markup takes no room; a bigger span is wider by its size.
    label->SetText("<b></b>Hello<size=40></size>");
    EXPECT_NEAR(label->MeasureWidth(), 50.69f, 1.0f);
    label->SetText("He<size=40>llo</size>");
    EXPECT_NEAR(label->MeasureWidth(), (1540 + 1260) * 20 / 2048.0f + (569 + 569 + 1253) * 40 / 2048.0f, 1.0f);
    // A label without rich text shows the tags.
    label->SetRichText(false);
    label->SetText("<b>");
    EXPECT_GT(label->MeasureWidth(), 20.0f);
}

TEST_F(UiTest, WrapsTruncatesWithEllipsisAndFitsBest) {
    SceneObject* canvas = MakeCanvas();
    auto* label = MakeRect<Label>(canvas, {0, 0, 120, 200});
    label->SetFontSize(20);
    label->SetText("Hello World Hello World");
    const float lineHeight = 20 * 2384.0f / 2048.0f;
    EXPECT_NEAR(label->TextExtent().y, 2 * lineHeight, 0.5f);  // "Hello World" is 116 px wide
    EXPECT_LE(label->TextExtent().x, 120.0f);

    // Only one line fits: the rest is dropped, with an ellipsis at the end of what stays.
    label->GetRectTransform()->SetSizeDelta({120, 30});
    label->SetOverflow(TextOverflow::Truncate);
    EXPECT_NEAR(label->TextExtent().y, lineHeight, 0.5f);
    EXPECT_EQ(label->VisibleGlyphCount(), 11);  // "Hello World"
    label->SetOverflow(TextOverflow::Ellipsis);
    int withEllipsis = label->VisibleGlyphCount();
    EXPECT_LE(withEllipsis, 11);  // glyphs dropped for the "…", which is one more glyph
    EXPECT_GE(withEllipsis, 7);

    // Without wrapping one long line is cut at the rect's width.
    label->SetWrap(false);
    label->SetText("Hello World Hello World");
    EXPECT_LE(label->TextExtent().x, 250.0f);  // the extent is the line before cutting
    EXPECT_LT(label->VisibleGlyphCount(), 23);

    // Best fit: the largest whole size that fits the rect.
    label->SetWrap(true);
    label->SetOverflow(TextOverflow::Overflow);
    label->GetRectTransform()->SetSizeDelta({200, 40});
    label->SetText("Hello");
    label->SetBestFit(true, 10, 60);
    float fitted = label->ResolvedFontSize();
    EXPECT_LE(fitted * 2384.0f / 2048.0f, 40.0f);
    EXPECT_GT((fitted + 1) * 2384.0f / 2048.0f, 40.0f);
    label->SetText("");
    EXPECT_EQ(label->VisibleGlyphCount(), 0);
}

TEST_F(UiTest, LinesBreakAtWordsOrBetweenIdeographsAndCaptionsShrinkRatherThanBreakAWord) {
    SceneObject* canvas = MakeCanvas();
    struct Case {
        const char* text;
        float width, height;
        bool shrink;
        bool brokeWord;  // expected
        int lines;       // expected, 0: do not check
    };
    const Case cases[] = {
        // Wider than the box: cut inside the word only when nothing else can be done.
        {"Abbrechen", 80, 40, false, true, 2},
        {"Abbrechen", 80, 40, true, false, 1},
        {"Compartilhar agora", 110, 80, true, false, 2},
        {"Watch a short video to keep going", 200, 120, false, false, 0},
        // Japanese breaks between characters (never before the full stop), Russian at its spaces.
        {"動画を見て続ける。", 100, 120, false, false, 0},
        {"Продолжить игру", 170, 80, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* label = MakeRect<Label>(canvas, {0, 0, c.width, c.height});
        label->SetFontSize(24);
        label->SetText(c.text);
        label->SetShrinkToFit(c.shrink, 10);
        EXPECT_EQ(label->BrokeWord(), c.brokeWord);
        if (c.lines) {
            const float lineHeight = label->ResolvedFontSize() * 2384.0f / 2048.0f;
            EXPECT_NEAR(label->TextExtent().y, lineHeight * static_cast<float>(c.lines), 0.5f);
        }
        if (c.shrink) {
            EXPECT_FALSE(label->TextOverflows());
            EXPECT_LT(label->ResolvedFontSize(), 24.0f);
            EXPECT_GE(label->ResolvedFontSize(), 10.0f);
        }
        if (!c.brokeWord) {
            EXPECT_LE(label->TextExtent().x, c.width + 0.5f);
        }
    }
    // Text that fits keeps its size; at the minimum a caption is laid out as it must be.
    auto* label = MakeRect<Label>(canvas, {0, 0, 200, 30});
    label->SetFontSize(24);
    label->SetShrinkToFit(true, 16);
    label->SetText("Play");
    EXPECT_EQ(label->ResolvedFontSize(), 24.0f);
    label->SetText("Supercalifragilisticexpialidocious");
    EXPECT_EQ(label->ResolvedFontSize(), 16.0f);
    EXPECT_TRUE(label->BrokeWord());
    EXPECT_TRUE(label->TextOverflows());
}

TEST_F(UiTest, ShapesOnlyWhenTextFontOrStyleChange) {
    SceneObject* canvas = MakeCanvas();
    auto* label = MakeRect<Label>(canvas, {0, 0, 300, 50});
    label->SetText("Score 100");
    StepFrames(2);
    uint64_t shaped = label->ShapeVersion();
    uint64_t mesh = label->MeshVersion();
    StepFrames(5);
    label->SetText("Score 100");  // the same text
    StepFrames(1);
    EXPECT_EQ(label->ShapeVersion(), shaped);
    EXPECT_EQ(label->MeshVersion(), mesh);

    label->SetFontSize(30);  // a size change lays out again without shaping
    StepFrames(1);
    EXPECT_EQ(label->ShapeVersion(), shaped);
    EXPECT_GT(label->MeshVersion(), mesh);
    label->SetText("Score 200");
    StepFrames(1);
    EXPECT_EQ(label->ShapeVersion(), shaped + 1);
}

TEST_F(UiTest, DamagedTextAndMissingFontsDrawWhatTheyCan) {
    SceneObject* canvas = MakeCanvas();
    auto* label = MakeRect<Label>(canvas, {0, 0, 300, 50});
    // Broken UTF-8, a lone continuation byte, a truncated sequence, a character from a
    // script DejaVu Sans lacks (drawn by a fallback face when one is installed).
    label->SetText(std::string("ok \xC3 \x80 \xE2\x82 end \xE6\x97\xA5"));
    StepFrames(1);
    EXPECT_GT(label->VisibleGlyphCount(), 6);

    Logs().Clear();
    EXPECT_EQ(Font::Load("/nonexistent/font.ttf"), nullptr);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Font file unreadable: /nonexistent/font.ttf"));
    auto notAFont = DataDir() / "bad.ttf";
    { std::ofstream(notAFont) << "not a font"; }
    EXPECT_EQ(Font::Load(notAFont.string()), nullptr);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Font file is not a scalable font: " + notAFont.string()));
}

TEST_F(UiTest, BoldTextFromAFallbackFaceIsDrawnBold) {
    FontLibrary& fonts = UiSystem::Get().Fonts();
    auto font = Font::Default();
    ASSERT_TRUE(font && font->Bold());
    const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC";  // two Han characters DejaVu Sans lacks
    if (!fonts.FallbackFor(0x65E5)) GTEST_SKIP() << "no fallback face with Han characters installed";
    std::vector<ShapedGlyph> regular, bold;
    fonts.Shape(text, {TextSpan{0, static_cast<uint32_t>(text.size()), false}}, *font, regular);
    fonts.Shape(text, {TextSpan{0, static_cast<uint32_t>(text.size()), true}}, *font, bold);
    ASSERT_EQ(regular.size(), 2u);
    ASSERT_EQ(bold.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(bold[i].glyph, 0u) << "a real glyph, not the missing-glyph box";
        // The bold glyph's bitmap carries more ink than the regular one.
        const GlyphEntry* r = fonts.Atlas().Get(*regular[i].face, regular[i].glyph, 40, regular[i].syntheticBold);
        const GlyphEntry* b = fonts.Atlas().Get(*bold[i].face, bold[i].glyph, 40, bold[i].syntheticBold);
        ASSERT_TRUE(r && b);
        EXPECT_GT(b->width, r->width) << "glyph " << i;
    }
}
