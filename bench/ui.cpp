// The interface: a layout rebuild of 1,000 elements in nested groups, and the CPU cost and
// heap allocations of a frame of a screen of 300 elements and 2,000 glyphs that do not change.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "FrameTimer.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UiSystem.h"

using namespace hearth;

namespace {

// 50 rows in a vertical group, each a horizontal group of 19 cells: 1,000 elements.
void BM_Layout1000(benchmark::State& state) {
    bench::World world("ui-layout");
    Screen::SetSize(1280, 720);
    SceneObject* canvas = CreateCanvas("Canvas");
    SceneObject* root = CreateUiObject("Root", canvas);
    auto* rootRect = root->GetComponent<RectTransform>();
    rootRect->SetSizeDelta({1200, 700});
    auto* column = root->AddComponent<VerticalLayoutGroup>();
    column->Spacing = 2;
    column->Padding = {4, 4, 4, 4};
    // Starts at 1 for the root; the canvas is not counted.
    int elements = 1;
    for (int r = 0; r < 50; ++r) {
        SceneObject* row = CreateUiObject("Row", root);
        auto* h = row->AddComponent<HorizontalLayoutGroup>();
        h->Spacing = 3;
        ++elements;
        // The second condition trims the last row: 1 root, 50 rows and 50 × 19 cells would make
        // 1,001. The last row begins with the count at 982, so it gets 18 cells and the total is
        // exactly 1,000.
        for (int c = 0; c < 19 && elements < 1000; ++c, ++elements) {
            SceneObject* cell = CreateUiObject("Cell", row);
            auto* e = cell->AddComponent<LayoutElement>();
            // Widths cycle from 40 to 44 and only odd cells are flexible, so the cells of a row do
            // not all ask for the same space.
            e->SetPreferredWidth(40.0f + static_cast<float>(c % 5));
            e->SetFlexibleWidth(c % 2 ? 1.0f : 0.0f);
            cell->AddComponent<Panel>();
        }
    }
    // One frame runs before the timing so that first-time work on the new objects stays out of it.
    Engine::Step(1.0f / 60.0f);
    double timed = 0;
    // Must match the width the root was given above. The first iteration then switches to 1210, a
    // real change; starting from 1210 would set 1200 again and change nothing.
    float width = 1200;
    for (auto _ : state) {
        // A new width: every element is laid out again, not just checked.
        width = width == 1200 ? 1210 : 1200;
        rootRect->SetSizeDelta({width, 700});
        // The clock covers the rebuild alone, not the size change before it. The library's own
        // time column includes both, so read the counter for the layout cost.
        const auto start = bench::Clock::now();
        LayoutRebuilder::ForceRebuildLayoutImmediate(*rootRect);
        timed += bench::NanosecondsSince(start);
    }
    state.counters["us_per_layout_1000"] = timed / 1000.0 / static_cast<double>(state.iterations());
    state.counters["elements"] = elements;
}
BENCHMARK(BM_Layout1000)->Unit(benchmark::kMicrosecond);

// 100 panels, 100 images and 100 labels of 20 glyphs, with the event system raycasting the
// mouse over them every frame.
void BM_UiFrame(benchmark::State& state) {
    bench::World world("ui-frame");
    Screen::SetSize(1280, 720);
    ScriptedInput& script = ScriptedInput::Install();
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    SceneObject* canvas = CreateCanvas("Canvas");
    auto sprite = UiSprite::Create(UiTexture::MakeRoundedRect(64, 16, 2, 0.8f), Vector4(20));
    int glyphs = 0;
    for (int i = 0; i < 100; ++i) {
        // Ten columns, 125 apart, and ten rows, 70 apart: i = 57 is column 7, row 5, so x = 875
        // and y = 350. The last item ends at 1249 by 690, inside the 1280 by 720 screen.
        float x = static_cast<float>(i % 10) * 125.0f, y = static_cast<float>(i / 10) * 70.0f;
        // With anchors and pivot all at zero, the anchored position is simply the offset of the
        // element's own corner from the parent's. dx sets the three elements of a group side by
        // side: the image covers 2 to 32 and the label 34 to 124.
        auto place = [&](SceneObject* o, float dx, float w) {
            auto* rt = o->GetComponent<RectTransform>();
            rt->SetAnchors(Vector2(0), Vector2(0));
            rt->SetPivot(Vector2(0));
            rt->SetSizeDelta({w, 60});
            rt->SetAnchoredPosition({x + dx, y});
        };
        SceneObject* panel = CreateUiObject("Panel", canvas);
        place(panel, 0, 120);
        panel->AddComponent<Panel>()->SetColor({0.1f, 0.2f, 0.5f, 0.85f});
        SceneObject* image = CreateUiObject("Image", canvas);
        place(image, 2, 30);
        auto* img = image->AddComponent<Image>();
        img->SetSprite(sprite);
        img->SetType(Image::Type::Sliced);
        SceneObject* text = CreateUiObject("Label", canvas);
        place(text, 34, 90);
        auto* label = text->AddComponent<Label>();
        label->SetFontSize(14);
        // Starting from 1000000 keeps every number at seven digits, so all labels have the same
        // length; the bold tags are markup and add no glyphs.
        label->SetText("Score <b>" + std::to_string(1000000 + i) + "</b> points");  // 20 glyphs
        // Sums what the labels report, so the counter shows it if the text stops matching the
        // intended load.
        glyphs += label->VisibleGlyphCount();
    }
    // With one canvas unit to a pixel, the middle of the screen falls on the image of i = 55 (627
    // to 657 across, 350 to 410 up), so the raycast has something to hit. The mouse then stays
    // still.
    script.MoveTo({640, 360});
    for (int i = 0; i < 30; ++i) Engine::Step(1.0f / 60.0f);  // warm-up: atlas filled, buffers grown
    const bench::FrameCost cost = bench::TimeFrames(state);
    state.counters["us_per_ui_frame"] = cost.microseconds;
    state.counters["allocs_per_ui_frame"] = cost.allocations;
    state.counters["glyphs"] = glyphs;
    // Read after the timed frames, so it describes the last one: how many batches the elements of
    // the first layer were merged into.
    state.counters["batches"] = static_cast<double>(UiSystem::Get().Layers()[0].batches.size());
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
