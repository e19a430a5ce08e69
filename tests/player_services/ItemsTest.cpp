/*
 * Checks buying, owning and selecting items, and the coins that pay for them. The tests go through
 * ItemManager, which keeps its state in the ItemUserData record, so a relaunch or an import shows
 * what was really stored. Later tests attach the components that react to it: ItemTint recolours a
 * renderer when the selection changes, and CoinRewards turns level progress into coins.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "ServicesFixture.h"
#include "persistence/ItemUserData.h"
#include "services/Items.h"

using namespace chimney;

namespace {

class ItemsTest : public ServicesTest {
protected:
    // Fills the item list when it is empty, which is needed again after a relaunch. Item 1 is
    // free, items 2 and 3 cost 60 and item 4 costs 100; the coin sums in the tests rest on these
    // prices.
    ItemManager& Manager() {
        ItemManager* m = ItemManager::Instance();
        if (m->_itemDatas.empty())
            m->_itemDatas = {{1, 0, "Classic red", {1, 0, 0, 1}}, {2, 60, "Pine green", {0, 1, 0, 1}},
                             {3, 60, "Frost blue", {0, 0, 1, 1}}, {4, 100, "Royal gold", {1, 0.8f, 0, 1}}};
        return *m;
    }
    ItemUserData& Record() { return *UserDataManager::Instance()->GetData<ItemUserData>(); }
};

TEST_F(ItemsTest, BuyingSpendsOnceAndTooFewCoinsChangeNothing) {
    ItemManager& m = Manager();
    std::vector<int32_t> coins;
    Record().OnCoinChanged.AddCallable([&](int32_t c) { coins.push_back(c); });
    m.SetCoin(100);
    EXPECT_TRUE(m.Purchase(2));
    EXPECT_EQ(m.Coin(), 40);
    EXPECT_TRUE(m.IsPurchased(2));
    EXPECT_TRUE(m.Purchase(2));  // owned: true, nothing spent
    EXPECT_EQ(m.Coin(), 40);
    EXPECT_FALSE(m.Purchase(3));
    EXPECT_EQ(m.Coin(), 40);
    EXPECT_FALSE(m.IsPurchased(3));
    // Two entries only: setting 100 and paying 60. The repeated and the refused purchase must not
    // notify.
    EXPECT_EQ(coins, (std::vector<int32_t>{100, 40}));

    // A free item is owned without being in the list; unknown identifiers are refused.
    EXPECT_TRUE(m.IsPurchased(1));
    EXPECT_TRUE(m.Purchase(1));
    EXPECT_EQ(Record().PurchasedItemsID(), std::vector<int32_t>{2});
    EXPECT_FALSE(m.IsPurchased(99));
    EXPECT_FALSE(m.Purchase(99));

    m.SetCoin(60);
    EXPECT_TRUE(m.Purchase(3));  // exactly the price
    EXPECT_EQ(m.Coin(), 0);
}

TEST_F(ItemsTest, CoinsOwnedItemsAndTheItemInUsePersistAcrossRestarts) {
    Manager().SetCoin(250);
    ASSERT_TRUE(Manager().Purchase(4));
    ASSERT_TRUE(Manager().SelectItem(4));
    EXPECT_FALSE(Manager().SelectItem(3));  // not owned
    Relaunch();
    // 250 coins less the price of 100.
    EXPECT_EQ(Manager().Coin(), 150);
    EXPECT_TRUE(Manager().IsPurchased(4));
    ASSERT_NE(Manager().SelectedItem(), nullptr);
    EXPECT_EQ(Manager().SelectedItem()->ID, 4);

    // An import replaces the owned list and the coins; the item in use falls back to one owned.
    ASSERT_TRUE(UserDataManager::Instance()->LoadFromString(
        R"([{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":[3],"Coin":10}])"));
    EXPECT_EQ(Manager().Coin(), 10);
    EXPECT_FALSE(Manager().IsPurchased(4));
    EXPECT_TRUE(Manager().IsPurchased(3));
    // The imported text names no item in use and does not list 4 as owned. Item 1 is free and
    // therefore counts as owned, so it can be the fallback.
    EXPECT_EQ(Manager().SelectedItem()->ID, 1);
}

TEST_F(ItemsTest, EarnedCoinsSaturateAndListenersMayReenter) {
    ItemManager& m = Manager();
    m.SetCoin(INT32_MAX - 5);
    // Adding 10 would pass the top of the range by 5, so the sum stops at INT32_MAX. A negative
    // amount is ignored rather than subtracted.
    m.AddCoin(10);
    EXPECT_EQ(m.Coin(), INT32_MAX);
    m.AddCoin(-50);
    EXPECT_EQ(m.Coin(), INT32_MAX);

    // A coin listener that buys again during a buy spends only what it has.
    m.SetCoin(120);
    // Added after SetCoin(120), which would otherwise trigger it. Buying item 2 leaves 60 and
    // notifies; the listener then buys item 3 and leaves 0. That notifies once more, but by then
    // nothing further can be spent and the recursion ends. It works only if coins are taken off
    // before listeners run.
    Record().OnCoinChanged.AddCallable([&](int32_t) { m.Purchase(3); });
    EXPECT_TRUE(m.Purchase(2));
    EXPECT_EQ(m.Coin(), 0);
    EXPECT_TRUE(m.IsPurchased(2));
    EXPECT_TRUE(m.IsPurchased(3));
}

}  // namespace

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace {

TEST_F(ItemsTest, TheTintPaintsOnlyItsNamedMaterialsOnOwnCopies) {
    auto body = std::make_shared<hearth::Material>();
    body->SetName("SleighRed");
    auto trim = std::make_shared<hearth::Material>();
    trim->SetName("SleighGold");
    trim->SetColor(hearth::Color(1, 0.8f, 0, 1));
    hearth::SceneObject* sleigh = hearth::SceneObject::Create("Sleigh");
    auto* renderer = sleigh->AddComponent<hearth::MeshRenderer>();
    renderer->SetSharedMaterials({body, trim});
    Manager().SetCoin(300);
    // Inactive while the component is added, so the material name is set before ItemTint is first
    // enabled.
    sleigh->SetActive(false);
    sleigh->AddComponent<ItemTint>()->_materialName = "SleighRed";
    sleigh->SetActive(true);
    ASSERT_TRUE(Manager().Purchase(3));
    int raised = 0;
    ItemManager::OnSelectedItemChanged.AddCallable([&](const ItemData&) { ++raised; });
    ASSERT_TRUE(Manager().SelectItem(3));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(Manager().SelectedItem()->ID, 3);
    // The materials come in the order they were assigned: the named one takes the blue of item 3,
    // and the trim keeps its gold.
    const auto materials = renderer->GetMaterials();
    EXPECT_EQ(materials[0]->GetColor(), (hearth::Color{0, 0, 1, 1}));
    EXPECT_EQ(materials[1]->GetColor(), (hearth::Color{1, 0.8f, 0, 1}));
    EXPECT_EQ(body->GetColor(), hearth::Color(1, 1, 1, 1));  // the shared one is untouched
}

}  // namespace

#include "level/LevelManager.h"
#include "persistence/UserData.h"

namespace {

TEST_F(ItemsTest, ServedHousesAndCompletedLevelsPayCoins) {
    // Called for its side effect of filling the item list.
    Manager();
    hearth::SceneObject::Create("Rewards")->AddComponent<CoinRewards>();
    // Without the tutorial, Begin goes straight to Play, which the assertion below relies on.
    UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);  // no tutorial
    LevelManager* levels = LevelManager::Instance();
    levels->Begin(false);
    ASSERT_EQ(levels->State(), ELevelState::Play);
    levels->SetProgressScore(3);  // one house served
    levels->SetProgressScore(6);  // another
    EXPECT_EQ(Manager().Coin(), 2);
    // Winning adds 10 to the 2 coins earned from the two houses.
    levels->Complete(true, 0);
    EXPECT_EQ(Manager().Coin(), 12);
    levels->Home();
    levels->Begin(false);  // the score going back to 0 pays nothing
    EXPECT_EQ(Manager().Coin(), 12);
}

}  // namespace
