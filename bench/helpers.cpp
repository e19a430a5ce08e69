// General helpers: the main thread's share of writing a 2400 × 1080 screen picture as a PNG
// on the worker pool (ms_main_thread_per_screenshot_write: handing over captured pixels, as
// screenshot sharing does; ms_main_thread_per_texture_write: copying a texture's pixels
// first), and, for scale, the whole encode and write on one thread (ms_per_png_encode_write).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include <chrono>
#include "engine/Dispatcher.h"
#include "toolbox/helpers/HelperFile.h"
#include "toolbox/helpers/HelperTexture.h"
#include "toolbox/helpers/WorkerPool.h"

using namespace chimney;

namespace {

constexpr int W = 2400, H = 1080;

using Clock = std::chrono::steady_clock;
double NanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// A picture with gradients and noise, so the encoder works as hard as on a game frame.
std::vector<hearth::Color32> Picture() {
    std::vector<hearth::Color32> px(static_cast<size_t>(W) * H);
    uint32_t seed = 12345;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            px[static_cast<size_t>(x + y * W)] =
                hearth::Color32(static_cast<uint8_t>(x / 10), static_cast<uint8_t>(y / 5), static_cast<uint8_t>((seed >> 24) & 15), 255);
        }
    return px;
}

std::string OutPath() { return (std::filesystem::temp_directory_path() / "bench_helpers_shot.png").string(); }

void Settle() {
    WorkerPool::Shared().WaitIdle();
    hearth::Dispatcher::Drain();
}

void BM_ScreenshotWriteMainThread(benchmark::State& state) {
    hearth::Dispatcher::Init();
    const std::vector<hearth::Color32> source = Picture();
    const std::string path = OutPath();
    double main = 0;
    for (auto _ : state) {
        std::vector<hearth::Color32> captured = source;  // what a capture hands over (not timed)
        const auto start = Clock::now();
        HelperTexture::SavePixelsAsync(W, H, std::move(captured), path);
        main += NanosecondsSince(start);
        Settle();
    }
    state.counters["ms_main_thread_per_screenshot_write"] = main / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_ScreenshotWriteMainThread)->Iterations(20)->UseRealTime();

void BM_TextureWriteMainThread(benchmark::State& state) {
    hearth::Dispatcher::Init();
    auto texture = std::make_shared<hearth::Texture2D>(W, H, false);
    texture->SetPixels32(Picture());
    const std::string path = OutPath();
    double main = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        HelperTexture::SaveTextureAsync(texture, path);
        main += NanosecondsSince(start);
        Settle();
    }
    state.counters["ms_main_thread_per_texture_write"] = main / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_TextureWriteMainThread)->Iterations(20)->UseRealTime();

void BM_PngEncodeAndWrite(benchmark::State& state) {
    const std::vector<hearth::Color32> source = Picture();
    const std::string path = OutPath();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<uint8_t> png = HelperTexture::EncodePng(W, H, source);
        HelperFile::WriteAll(path, png.data(), png.size());
        total += NanosecondsSince(start);
    }
    state.counters["ms_per_png_encode_write"] = total / static_cast<double>(state.iterations()) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_PngEncodeAndWrite)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
