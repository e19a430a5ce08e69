// The interface side: a frame of a 10,000-row recycled list scrolling at speed (recycling and
// re-binding included), a frame of the widget demo without drawing, and the longest frame
// while the game's start scene loads behind the loading screen (headless, drawn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "FrameTimer.h"
#include "app/GameLaunch.h"
#include "app/InterfaceDemo.h"
#include "app/Options.h"
#include "app/StartScene.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Gl.h"
#include "engine/Scene.h"
#include "engine/SceneLoading.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiSystem.h"
#include "ui/OptimizeScrollView.h"

using namespace hearth;
using namespace chimney;

namespace {

namespace fs = std::filesystem;

fs::path BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// A row as a list would have it: a number on a coloured back.
class BenchRow final : public Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(BenchRow)

public:
    Ref<Label> _text;
    Ref<Image> _back;
    void DeclareFields(FieldList& f) override { f("_text", _text)("_back", _back); }
    void OnUpdateItem(int index) override {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "Row %d", index + 1);
        if (Label* t = _text.Get()) t->SetText(buffer);
        if (Image* b = _back.Get()) b->SetColor(index % 2 ? Color(0.2f, 0.28f, 0.55f, 1) : Color(0.14f, 0.2f, 0.44f, 1));
    }
};

// 10,000 rows of 48 units in a 300 x 560 view, scrolled by 2,400 units a second (50 rows a
// second), back and forth between the ends.
void BM_ScrollFrame10k(benchmark::State& state) {
    bench::World world("scroll");
    Screen::SetSize(1280, 720);
    SceneObject* canvas = CreateCanvas("Canvas");
    SceneObject* view = CreateUiObject("List", canvas);
    Place(view, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 560});
    view->SetActive(false);
    view->AddComponent<RectMask2D>();
    SceneObject* content = CreateUiObject("Content", view);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->Horizontal = false;
    scroll->Movement = ScrollRect::MovementType::Unrestricted;
    scroll->Inertia = false;
    scroll->SetContent(content->GetComponent<RectTransform>());
    SceneObject* row = SceneObject::CreateTemplate("Row");
    EnsureRectTransform(*row).SetSizeDelta({300, 48});
    auto* back = row->AddComponent<Image>();
    SceneObject* textObject = CreateUiObject("Text", row);
    Fill(textObject);
    auto* text = textObject->AddComponent<Label>();
    text->SetFontSize(22);
    auto* item = row->AddComponent<BenchRow>();
    item->_text = Ref<Label>(text);
    item->_back = Ref<Image>(back);
    auto* list = view->AddComponent<OptimizeScrollView>();
    list->SetItemPrefab(row->GetComponent<RectTransform>());
    list->SetRow(10000);
    view->SetActive(true);
    RectTransform* rect = content->GetComponent<RectTransform>();
    const float end = 10000 * 48 - 560, speed = 2400.0f / 60.0f;
    float y = 0, direction = 1;
    auto move = [&] {
        y += direction * speed;
        if (y > end || y < 0) {
            direction = -direction;
            y = std::clamp(y, 0.0f, end);
        }
        rect->SetAnchoredPosition({0, y});
    };
    for (int i = 0; i < 120; ++i) {  // warm-up: glyphs, buffers
        move();
        Engine::Step(1.0f / 60.0f);
    }
    double timed = 0;
    const long long allocationsBefore = bench::Allocations();
    for (auto _ : state) {
        move();
        const auto start = bench::Clock::now();
        Engine::Step(1.0f / 60.0f);
        timed += bench::NanosecondsSince(start);
    }
    const long long allocations = bench::Allocations() - allocationsBefore;
    const double frames = static_cast<double>(state.iterations());
    state.counters["us_per_scroll_frame_10k"] = timed / 1000.0 / frames;
    state.counters["allocs_per_scroll_frame"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(BM_ScrollFrame10k)->Unit(benchmark::kMicrosecond);

// The widgets page of --demo ui, alone, without drawing: the rainbow steps, the flip-book
// turns, the tweens and the layout run as they would.
void BM_WidgetFrame(benchmark::State& state) {
    bench::World world("widgets");
    Screen::SetSize(1280, 720);
    RenderSystem::Get().ChooseNullRenderer();
    app::AddInterfaceDemo();
    World& w = World::Get();
    if (SceneObject* lists = w.FindByName("Panel")) lists->SetActive(false);
    SceneObject* widgets = nullptr;
    for (SceneObject* root : w.ActiveScene().Roots())
        for (Transform* child : root->GetTransform()->Children())
            if (child->GetSceneObject()->GetName() == "Widgets") widgets = child->GetSceneObject();
    if (!widgets) {
        state.SkipWithError("the widgets page is missing");
        return;
    }
    widgets->SetActive(true);
    for (int i = 0; i < 120; ++i) Engine::Step(1.0f / 60.0f);
    const bench::FrameCost cost = bench::TimeFrames(state);
    state.counters["us_per_widget_frame"] = cost.microseconds;
    state.counters["allocs_per_widget_frame"] = cost.allocations;
}
BENCHMARK(BM_WidgetFrame)->Unit(benchmark::kMicrosecond);

// The game started as a window starts it, but offscreen at 1280 x 720: the loading scene
// first, the start scene's models and sounds decoded on workers and built a few a frame. Each
// frame is timed with the rasterizer's work waited for, from the push to the switch.
void BM_LoadingFrames(benchmark::State& state) {
    double worst = 0, activation = 0, total = 0, first = 0;
    int frames = 0;
    for (auto _ : state) {
        bench::World world("loading");
        Log::SetConsoleLevel(LogLevel::Error);
        app::Options options;
        options.headless = true;
        options.loadingScreen = true;
        options.width = 1280;
        options.height = 720;
        app::LaunchGame(options, (BuildDir() / "assets").string(), "bench");
        Log::SetConsoleLevel(LogLevel::Error);
        worst = activation = total = first = 0;
        frames = 0;
        for (int i = 0; i < 60 * 60 && SceneManager::ActiveSceneName() != app::START_SCENE; ++i) {
            const bool loading = SceneManager::ActiveSceneName() == "LoadingScene";
            const auto start = bench::Clock::now();
            Engine::Step(1.0f / 60.0f);
            gl::Finish();
            const double ms = bench::NanosecondsSince(start) / 1e6;
            total += ms;
            ++frames;
            if (std::getenv("CHIMNEY_BENCH_FRAMES"))
                std::fprintf(stderr, "frame %d: %.2f ms, %s, progress steps %d\n", frames, ms, SceneManager::ActiveSceneName().c_str(),
                             SceneLoading::Pending() ? SceneLoading::Pending()->StepsDone() : -1);
            // The window's first frame compiles the interface's shaders and rasterizes the
            // first glyphs, and the frame whose end builds the start scene is the switch: both
            // are counted apart from the loading screen's own frames.
            if (SceneManager::ActiveSceneName() == app::START_SCENE)
                activation = ms;
            else if (frames == 1)
                first = ms;
            else if (loading)
                worst = std::max(worst, ms);
        }
    }
    state.counters["ms_max_frame_loading"] = worst;
    state.counters["ms_switch_frame"] = activation;
    state.counters["ms_first_frame"] = first;
    state.counters["loading_frames"] = frames;
    state.counters["ms_loading_total"] = total;
}
BENCHMARK(BM_LoadingFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
