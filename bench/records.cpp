// Encrypted preference store and player records: one typed set and get, and an export plus
// import of all eight records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "BenchWorld.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "level/LevelUserData.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/ItemUserData.h"
#include "persistence/LocalizeUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"

using namespace chimney;

namespace {

// Converts the elapsed nanoseconds at 1,000 to the microsecond, so 2,500 ns reads as 2.5.
double MicrosecondsSince(bench::Clock::time_point start) { return bench::NanosecondsSince(start) / 1000.0; }


// Every pass writes a value one higher than the last and reads the same key back, so the figure is
// the cost of a set and a get together. The clock starts before the first pass, which puts any
// first-write cost into the average.
void BM_PrefsSetGet(benchmark::State& state) {
    bench::World world("records");
    std::int32_t value = 0;
    long long sum = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        EncryptedPlayerPrefs::SetInt("ItemUserData.COIN_KEY", ++value);
        sum += EncryptedPlayerPrefs::GetInt("ItemUserData.COIN_KEY", 0);
    }
    // Keeps the sum of the values read observable, so the compiler cannot drop it as unused.
    benchmark::DoNotOptimize(sum);
    state.counters["us_per_prefs_set_get"] = MicrosecondsSince(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrefsSetGet)->Unit(benchmark::kMicrosecond);

void BM_ExportImport(benchmark::State& state) {
    bench::World world("records");
    UserDataManager* manager = UserDataManager::Instance();
    // A played-in set of records: some levels, items, a language and scores.
    LevelUserData* levels = manager->GetData<LevelUserData>();
    for (int level = 1; level <= 30; ++level) {
        // The second argument cycles 1, 2, 3, 0: level 4 gets 0 and level 30 gets 2, so the
        // records hold a mix of values.
        levels->UpdateLevel(level, level % 4);
    }
    for (int id = 1; id <= 10; ++id) {
        manager->GetData<ItemUserData>()->AddPurchasedItem(id);
    }
    manager->GetData<LocalizeUserData>()->SetLanguage("Français");
    manager->GetData<UserData>()->SetBestScore(123456);
    manager->GetData<UserData>()->SetPlayTime(7200);
    // Done before the clock starts, so this save is not part of the timed export and import.
    manager->Save();
    std::size_t bytes = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        const std::string text = manager->SaveToString();
        // Overwritten on each pass, so export_bytes is the size of the last export, not a total.
        bytes = text.size();
        // The text just exported goes straight back in; a refused import marks the run as an error
        // instead of letting its time pass as a result.
        if (!manager->LoadFromString(text)) {
            state.SkipWithError("import failed");
        }
    }
    state.counters["us_per_export_import"] = MicrosecondsSince(start) / static_cast<double>(state.iterations());
    state.counters["export_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportImport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
