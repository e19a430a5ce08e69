#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "level/DifficultManager.h"
#include "level/DifficultyTable.h"
#include "level/LevelFlowFixture.h"
#include "support/EngineFixture.h"

using namespace chimney;
using chimney::testing::LevelFlowTest;
using hearth::LogLevel;

namespace {

const std::filesystem::path ASSETS = hearth::testing::SourceDir() / "assets";

// All values follow from the house count: Row(5) is {5, 10.0f, 50}.
DifficultData Row(int houses) { return DifficultData{houses, 5.0f + houses, houses * 10}; }

// The index is the number of milestones reached, so two milestones make three bands. A milestone
// belongs to the band it opens: with {5, 10}, level 4 gives 0, level 5 gives 1 and level 10 gives
// 2. Levels of 0 and below fall in the first band.
TEST(DifficultyBands, ARowPerBandOfLevels) {
    struct Case {
        std::vector<int32_t> milestones;
        int32_t level;
        int32_t index;
    } cases[] = {
        {{5, 10}, 1, 0}, {{5, 10}, 4, 0}, {{5, 10}, 5, 1}, {{5, 10}, 9, 1}, {{5, 10}, 10, 2}, {{5, 10}, 99, 2},
        {{5, 10, 20}, 25, 3}, {{5, 10, 20}, 19, 2}, {{3}, 2, 0}, {{3}, 3, 1}, {{3}, 0, 0}, {{3}, -4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DifficultManager::RowIndex(c.level, c.milestones), c.index) << "level " << c.level;
    }
}

class DifficultManagerTest : public LevelFlowTest {
protected:
    void SetUp() override {
        LevelFlowTest::SetUp();
        // Added before any manager is made, so that the announcement made while one starts is
        // heard too.
        DifficultManager::OnDifficultChanged.AddCallable([this](const DifficultData& d) { rows.push_back(d.HouseCount); });
    }
    // A manager made from scene data, initialised with the level machine at `highest`.
    DifficultManager* Boot(std::vector<DifficultData> datas, std::vector<int32_t> milestones) {
        auto* object = hearth::SceneObject::Create("Difficulty");
        // Kept inactive until the table is set, because activating the object starts the manager
        // and evaluates the first row at once.
        object->SetActive(false);
        auto* manager = object->AddComponent<DifficultManager>();
        manager->SetTable(std::move(datas), std::move(milestones));
        object->SetActive(true);
        return manager;
    }
    // House counts in the order they were announced.
    std::vector<int> rows;
};

TEST_F(DifficultManagerTest, TheRowFollowsTheLevelAndIsAnnouncedOnlyWhenItChanges) {
    auto* manager = Boot({Row(5), Row(8), Row(12)}, {5, 10});
    ASSERT_NE(manager->Data(), nullptr);
    EXPECT_EQ(manager->Data()->HouseCount, 5);
    EXPECT_EQ(rows, std::vector<int>{5});  // the first evaluation always announces
    for (int level : {2, 3, 4}) levels->Home(level);
    EXPECT_EQ(rows, std::vector<int>{5});
    // 5 opens the second band, 9 stays in it without an event, 10 opens the third, and 4 drops two
    // bands in one step.
    levels->Home(5);
    levels->Home(9);
    levels->Home(10);
    levels->Home(4);
    EXPECT_EQ(rows, (std::vector<int>{5, 8, 12, 5}));
    EXPECT_EQ(manager->Index(), 0);
}

// Three milestones make four bands for two rows. Levels 12 and 25 would ask for rows 2 and 3, are
// held at 1, and so announce nothing.
TEST_F(DifficultManagerTest, FewerRowsThanBandsShareTheLastRow) {
    auto* manager = Boot({Row(5), Row(8)}, {5, 10, 20});
    levels->Home(5);
    levels->Home(12);
    levels->Home(25);
    EXPECT_EQ(rows, (std::vector<int>{5, 8}));
    EXPECT_EQ(manager->Index(), 1);
}

TEST_F(DifficultManagerTest, WithoutRowsOrMilestonesThereIsNoRow) {
    struct Case {
        // Rows without milestones also count as no table; the first row is not used as a fallback.
        std::vector<DifficultData> datas;
        std::vector<int32_t> milestones;
    } cases[] = {{{}, {5}}, {{Row(5), Row(8)}, {}}, {{}, {}}};
    for (const Case& c : cases) {
        DifficultManager* manager = Boot(c.datas, c.milestones);
        levels->Home(7);
        EXPECT_EQ(manager->Data(), nullptr);
        // Destroyed at once, so that the next case's manager is the only one listening.
        hearth::DestroyImmediate(manager->GetSceneObject());
    }
    EXPECT_TRUE(rows.empty());
}

TEST_F(DifficultManagerTest, ResettingToALowerHighestLevelSelectsTheEasierRowAgain) {
    auto* manager = Boot({Row(5), Row(8)}, {5});
    EXPECT_EQ(manager->Index(), 0);  // initialised from the highest level, 1
    levels->Home(6);  // as if the player had reached level 6
    EXPECT_EQ(manager->Index(), 1);
    // Home(6) moved only the current level and left the recorded highest at 1, which is where the
    // reset returns to.
    levels->ResetAll();  // an import that leaves the highest level at 1
    EXPECT_EQ(manager->Index(), 0);
    EXPECT_EQ(rows, (std::vector<int>{5, 8, 5}));
}

TEST_F(DifficultManagerTest, TheGamesLadderRises) {
    std::optional<DifficultyTable> table = LoadDifficultyTable(ASSETS / "difficulty.json");
    ASSERT_TRUE(table);
    EXPECT_GE(table->Milestones.size(), 6u);
    // One row per band, so the shipped table never relies on sharing its last row.
    ASSERT_EQ(table->Rows.size(), table->Milestones.size() + 1);
    for (std::size_t i = 1; i < table->Rows.size(); ++i) {
        EXPECT_GT(table->Rows[i].HouseCount, table->Rows[i - 1].HouseCount) << i;
        EXPECT_GT(table->Rows[i].ReindeerMaxSpeed, table->Rows[i - 1].ReindeerMaxSpeed) << i;
        EXPECT_GT(table->Rows[i].ScoreMultiplier, table->Rows[i - 1].ScoreMultiplier) << i;
    }
    EXPECT_TRUE(Logs().Texts(LogLevel::Error).empty());
}

// Covers text that is not JSON, a wrong top-level type, missing keys, milestones out of order,
// values out of range or of the wrong type, and a milestone too large for int32_t.
TEST_F(DifficultManagerTest, ADamagedTableLogsAnErrorAndGivesNoRows) {
    const char* damaged[] = {
        "{ not json",
        "[1, 2]",
        R"({"rows": []})",
        R"({"milestones": [5, 3], "rows": []})",
        R"({"milestones": [5], "rows": [{"HouseCount": 0, "ReindeerMaxSpeed": 5, "ScoreMultiplier": 1}]})",
        R"({"milestones": [5], "rows": [{"HouseCount": 3, "ReindeerMaxSpeed": -1, "ScoreMultiplier": 1}]})",
        R"({"milestones": [5], "rows": [{"HouseCount": 3, "ReindeerMaxSpeed": "fast", "ScoreMultiplier": 1}]})",
        R"({"milestones": [5], "rows": [{"HouseCount": 3, "ReindeerMaxSpeed": 5}]})",
        R"({"milestones": [5000000000], "rows": []})",
    };
    for (const char* text : damaged) {
        // Cleared for each text, so the count below shows that one damaged table logs exactly one
        // error.
        Logs().Clear();
        EXPECT_FALSE(ParseDifficultyTable(text)) << text;
        EXPECT_EQ(Logs().Count(LogLevel::Error), 1) << text;
    }
    Logs().Clear();
    EXPECT_FALSE(LoadDifficultyTable(DataDir() / "missing.json"));
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
}

}  // namespace
