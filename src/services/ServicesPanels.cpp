#include "services/ServicesPanels.h"

#include "engine/ui/ModalLayer.h"
#include "engine/ui/Reflow.h"

#include "engine/Format.h"
#include "engine/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "persistence/ItemUserData.h"
#include "persistence/UserDataManager.h"
#include "services/DailyReward.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"
#include "services/Popups.h"
#include "services/ServicesLook.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Graphic.h"
#include <algorithm>

namespace chimney {

using namespace hearth;

namespace {

// Falls back to the key itself when there is no manager or no translation, which is why the keys
// are readable English. HasInstance is asked first, so Instance() is called only when a manager
// exists.
std::string L(const std::string& key) {
    LocalizeManager* m = LocalizeManager::HasInstance(false) ? LocalizeManager::Instance() : nullptr;
    return m && m->HasTranslation(key) ? m->Localize(key) : key;
}

// Hands the label over before setting the key, so the component has its target by then. Returns
// the same label, so the call can wrap look::Text.
Label* Localized(Label* label, const char* key) {
    auto* l = label->GetSceneObject()->AddComponent<LocalizeText>();
    l->_text = Ref<Label>(label);
    l->SetKey(key);
    return label;
}

SceneObject* ModalFrame(SceneObject* canvas, const char* name, Vector2 size, SceneObject*& panel) {
    SceneObject* root = CreateUiObject(name, canvas);
    look::Fill(root);
    look::Veil(root);
    root->AddComponent<ModalLayer>();  // the keyboard and the pointer stay on the panel while it is open
    Image* box = look::Box(root, "Panel", look::PANEL);
    look::Place(box->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
    panel = box->GetSceneObject();
    return root;
}

Button* CloseButton(SceneObject* panel, SceneObject* root) {
    Button* close = look::MakeButton(panel, "CloseButton", "Close", look::SECONDARY, {200, 72});
    look::Place(close->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 28}, {200, 72}, {0.5f, 0});
    Localized(look::CaptionOf(close), "Close");
    Ref<SceneObject> target(root);
    close->OnClick.AddCallable([target] {
        if (SceneObject* o = target.Get()) o->SetActive(false);
    }, close);
    if (auto* modal = root->GetComponent<ModalLayer>()) modal->AddCloseButton(close);
    return close;
}

}  // namespace

// Each entry is id, price, name and tint. The name doubles as the translation key when the shop
// draws it. BuildShopPanel falls back to this list when the item manager is absent or has no
// items.
std::vector<ItemData> DefaultItemCatalogue() {
    return {{1, 0, "Classic red", {0.722f, 0.118f, 0.176f, 1}},
            {2, 50, "Pine green", {0.16f, 0.62f, 0.32f, 1}},
            {3, 120, "Frost blue", {0.35f, 0.62f, 0.95f, 1}},
            {4, 300, "Royal gold", {0.95f, 0.74f, 0.25f, 1}}};
}

std::vector<int32_t> DefaultDailyCoins() { return {10, 15, 20, 30, 40, 60, 100}; }

// ---- coins

void CoinCounter::OnEnabled() {
    // The current balance is shown first because the event only reports later changes; without an
    // item manager the counter shows 0.
    ItemManager* items = ItemManager::Instance();
    Show(items ? items->Coin() : 0);
    if (UserDataManager* records = UserDataManager::Instance())
        if (auto* data = records->GetData<ItemUserData>()) data->OnCoinChanged.Add(this, &CoinCounter::Show);
}

void CoinCounter::OnDisabled() {
    // If the records manager is already gone there is nothing left to unsubscribe from, so it is
    // not asked for.
    if (UserDataManager::HasInstance(false))
        if (UserDataManager* records = UserDataManager::Instance())
            if (auto* data = records->GetData<ItemUserData>()) data->OnCoinChanged.Remove(this, &CoinCounter::Show);
}

// Serves both as the first draw and as the OnCoinChanged handler, so its signature has to keep
// matching that event.
void CoinCounter::Show(int32_t coins) {
    if (Label* text = _text.Get()) text->SetText(Format("{0:N0}", coins));
}

// Placing the counter is left to the caller. The pill ignores pointer hits, so it does not block
// what lies under it.
CoinCounter* MakeCoinCounter(SceneObject* parent) {
    Image* pill = look::Box(parent, "Coins", {0.02f, 0.04f, 0.12f, 0.75f});
    pill->SetRaycastTarget(false);
    Image* coin = look::Box(pill->GetSceneObject(), "Coin", look::WARM, look::CircleSprite());
    coin->SetType(Image::Type::Simple);
    look::Place(coin->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {30, 0}, {34, 34});
    Label* mark = look::Text(coin->GetSceneObject(), "C", "C", 20, TextAnchor::MiddleCenter, true);
    mark->SetColor({0.55f, 0.36f, 0.05f, 1});
    mark->ClearShadow();
    Label* text = look::Text(pill->GetSceneObject(), "Value", "0", 28, TextAnchor::MiddleLeft, true);
    // Leaves 63 free on the left and 7 on the right. The coin is centred at 30 and 34 wide, so it
    // ends at 47 and the number starts 16 after it.
    look::Place(text->GetSceneObject(), {0, 0}, {1, 1}, {28, 0}, {-70, 0});
    auto* counter = pill->GetSceneObject()->AddComponent<CoinCounter>();
    counter->_text = Ref<Label>(text);
    return counter;
}

// ---- daily reward

void DailyRewardCoins::OnEnabled() { DailyRewardManager::OnGetReward.Add(this, &DailyRewardCoins::HandleReward); }
void DailyRewardCoins::OnDisabled() { DailyRewardManager::OnGetReward.Remove(this, &DailyRewardCoins::HandleReward); }
// Pays out coin rewards; for another kind of reward the cast gives null and nothing is added.
// Because the subscription follows the enabled state, a reward claimed while this component is
// disabled is not paid here.
void DailyRewardCoins::HandleReward(const DailyRewardData& reward) {
    if (auto* coins = dynamic_cast<const CoinDailyRewardData*>(&reward))
        if (ItemManager* items = ItemManager::Instance()) items->AddCoin(coins->Coins);
}

void DailyRewardScreen::OnEnabled() {
    Refresh();
    DailyRewardManager::OnGetReward.Add(this, &DailyRewardScreen::HandleReward);
    LocalizeManager::OnChanged.Add(this, &DailyRewardScreen::Refresh);
}

// The events are static and do not belong to this screen, so both handlers have to come off here;
// otherwise a closed screen would go on being called.
void DailyRewardScreen::OnDisabled() {
    DailyRewardManager::OnGetReward.Remove(this, &DailyRewardScreen::HandleReward);
    LocalizeManager::OnChanged.Remove(this, &DailyRewardScreen::Refresh);
}

void DailyRewardScreen::Open() { GetSceneObject()->SetActive(true); }
void DailyRewardScreen::Close() { GetSceneObject()->SetActive(false); }

// Redraws each tile from the manager's state, so it can be called at any time and as often as
// needed. Without a manager the tiles stay as they are.
void DailyRewardScreen::Refresh() {
    DailyRewardManager* manager = DailyRewardManager::Instance();
    if (!manager) return;
    const int32_t day = manager->RewardDay();
    // RewardDay counts from 1 and the tiles from 0, and the row starts again after DAY_OF_WEEK
    // days. With a week of 7, day 9 gives (9 - 1) % 7 = 1, the second tile. Day 0 or less falls on
    // the first tile.
    const int32_t today = day > 0 ? (day - 1) % DailyRewardManager::DAY_OF_WEEK : 0;
    // Last tile that gets a check mark. On day 9 before the claim it is 0, so tile 0 is checked
    // and tile 1 waits; after the claim it is 1. On the first day before the claim it is -1 and no
    // tile is checked.
    const int32_t claimedThrough = manager->IsRewarded() ? today : today - 1;
    for (size_t i = 0; i < _tiles.size(); ++i) {
        const Tile& t = _tiles[i];
        const auto index = static_cast<int32_t>(i);
        // Stays 0 when the manager has fewer rewards than there are tiles, or when the day's
        // reward is not coins.
        int32_t coins = 0;
        if (i < manager->_dailyRewardDatas.size())
            if (auto* c = dynamic_cast<const CoinDailyRewardData*>(manager->_dailyRewardDatas[i].get())) coins = c->Coins;
        const bool claimed = index <= claimedThrough, waiting = index == today && !manager->IsRewarded();
        if (Label* l = t.day.Get()) l->SetText(Format(L("Day {0}"), index + 1));
        if (Label* l = t.coins.Get()) l->SetText(Format(L("+{0} coins"), coins));
        if (Label* l = t.mark.Get()) l->SetText(claimed ? "\xE2\x9C\x93" : "");
        if (Image* b = t.back.Get())
            b->SetColor(waiting ? Color(0.55f, 0.36f, 0.10f, 1) : claimed ? Color(0.10f, 0.16f, 0.32f, 0.7f) : look::SECONDARY);
        if (Label* l = t.coins.Get()) l->SetColor(claimed ? look::MUTED : look::WARM);
    }
    // This caption switches between two texts, so it is translated here and has no LocalizeText of
    // its own; a language change reaches it through OnChanged and this method.
    if (Label* text = _claimText.Get()) text->SetText(L(manager->IsRewarded() ? "Come back tomorrow" : "Claim"));
    if (Button* claim = _claim.Get()) claim->SetInteractable(!manager->IsRewarded());
}

// Opens the panel by itself at the start, but only while today's reward is still unclaimed.
void DailyRewardOpener::OnStart() {
    DailyRewardScreen* screen = _screen.Get();
    DailyRewardManager* manager = DailyRewardManager::Instance();
    if (screen && manager && !manager->IsRewarded()) screen->Open();
}

DailyRewardScreen* BuildDailyRewardPanel(SceneObject* canvas) {
    SceneObject* panel = nullptr;
    SceneObject* root = ModalFrame(canvas, "DailyRewardPanel", {1000, 520}, panel);
    auto* screen = root->AddComponent<DailyRewardScreen>();
    Label* title = Localized(look::Text(panel, "Title", "Daily reward", look::TITLE, TextAnchor::MiddleCenter, true), "Daily reward");
    look::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -46}, {-40, 64});
    title->SetColor(look::WARM);
    Label* sub = Localized(look::Text(panel, "Subtitle", "", look::BODY, TextAnchor::MiddleCenter),
                           "Come back every day for a bigger gift");
    look::Place(sub->GetSceneObject(), {0, 1}, {1, 1}, {0, -96}, {-40, 36});
    sub->SetColor(look::MUTED);
    for (int i = 0; i < DailyRewardManager::DAY_OF_WEEK; ++i) {
        Image* tile = look::Box(panel, "Day", look::SECONDARY);
        const float w = i == 6 ? 150.0f : 118.0f, x = -417.0f + 126.0f * static_cast<float>(i) + (i == 6 ? 16.0f : 0.0f);
        look::Place(tile->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {x, -210}, {w, 170});
        // Portrait: four days in the first row, three in the second.
        const int row = i < 4 ? 0 : 1, column = i < 4 ? i : i - 4;
        const float narrowX = (row == 0 ? -225.0f : -150.0f) + 150.0f * static_cast<float>(column);
        Reflow::Add(*tile->GetSceneObject(), {{0.5f, 1}, {0.5f, 1}, {narrowX, -230.0f - 190.0f * static_cast<float>(row)},
                                               {i == 6 ? 150.0f : 140.0f, 170}, {0.5f, 0.5f}});
        DailyRewardScreen::Tile t;
        t.back = Ref<Image>(tile);
        t.day = Ref<Label>(look::Text(tile->GetSceneObject(), "DayText", "", 20, TextAnchor::MiddleCenter, true));
        look::Place(t.day->GetSceneObject(), {0, 1}, {1, 1}, {0, -22}, {-8, 30});
        Image* coin = look::Box(tile->GetSceneObject(), "Coin", look::WARM, look::CircleSprite());
        coin->SetType(Image::Type::Simple);
        const float size = i == 6 ? 64.0f : 48.0f;
        look::Place(coin->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 6}, {size, size});
        t.mark = Ref<Label>(look::Text(coin->GetSceneObject(), "Mark", "", size * 0.7f, TextAnchor::MiddleCenter, true));
        t.mark->SetColor({0.10f, 0.35f, 0.15f, 1});
        t.mark->ClearShadow();
        t.coins = Ref<Label>(look::Text(tile->GetSceneObject(), "Coins", "", 20, TextAnchor::MiddleCenter, true));
        look::Place(t.coins->GetSceneObject(), {0, 0}, {1, 0}, {0, 22}, {-8, 30});
        screen->_tiles.push_back(t);
    }
    Button* claim = look::MakeButton(panel, "ClaimButton", "Claim", look::PRIMARY, {320, 84});
    look::Place(claim->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {-190, 116}, {320, 84}, {0.5f, 0});
    Reflow::Add(*claim->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {0, 164}, {380, 84}, {0.5f, 0}});
    auto* claimButton = claim->GetSceneObject()->AddComponent<DailyRewardButton>();
    claimButton->_icon = Ref<Image>(claim->GetComponent<Image>());
    claimButton->_onColor = look::PRIMARY;
    claimButton->_offColor = Color(0.30f, 0.32f, 0.42f, 1);
    screen->_claim = Ref<Button>(claim);
    screen->_claimText = Ref<Label>(look::CaptionOf(claim));
    Label* remain = look::Text(panel, "RemainTime", "", look::BODY, TextAnchor::MiddleCenter, true);
    look::Place(remain->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {200, 158}, {360, 40});
    Reflow::Add(*remain->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {0, 120}, {600, 40}, {0.5f, 0.5f}});
    remain->SetColor(look::MUTED);
    auto* remainText = remain->GetSceneObject()->AddComponent<DailyRewardRemainTimeText>();
    remainText->_text = Ref<Label>(remain);
    remainText->_format = "Next gift in {0}";
    remainText->_readyText = "Today's gift is ready";
    Button* close = CloseButton(panel, root);
    close->GetComponent<RectTransform>()->SetAnchoredPosition({0, 24});
    Reflow::Add(*panel, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 820}, {0.5f, 0.5f}});
    root->SetActive(false);
    return screen;
}

// ---- shop

void ShopItemView::OnUpdateItem(int index) {
    if (ShopScreen* screen = _screen.Get()) screen->Show(*this, index);
}

void ShopItemView::OnEnabled() {
    if (Button* b = _button.Get()) b->OnClick.Add(this, &ShopItemView::HandleClick);
}

void ShopItemView::OnDisabled() {
    if (Button* b = _button.Get()) b->OnClick.Remove(this, &ShopItemView::HandleClick);
}

void ShopItemView::HandleClick() {
    if (ShopScreen* screen = _screen.Get()) screen->Choose(_id);
}

void ShopScreen::OnEnabled() {
    // One row of cards on a wide canvas, two a row on a narrow one.
    if (OptimizeScrollView* list = _list.Get()) {
        const int count = static_cast<int>(_catalogue.size());
        const Reflow* reflow = list->GetComponent<Reflow>();
        const bool narrow = reflow && reflow->IsNarrow();
        list->SetColumn(narrow ? std::min(count, 2) : count);
        list->SetRow(narrow ? (count + 1) / 2 : 1);
        list->ScrollToFirst();
    }
    Refresh();
    if (UserDataManager* records = UserDataManager::Instance())
        if (auto* data = records->GetData<ItemUserData>()) data->OnCoinChanged.Add(this, &ShopScreen::HandleCoin);
    ItemManager::OnPurchased.Add(this, &ShopScreen::HandleItem);
    ItemManager::OnSelectedItemChanged.Add(this, &ShopScreen::HandleSelected);
    LocalizeManager::OnChanged.Add(this, &ShopScreen::Refresh);
}

void ShopScreen::OnDisabled() {
    if (UserDataManager::HasInstance(false))
        if (UserDataManager* records = UserDataManager::Instance())
            if (auto* data = records->GetData<ItemUserData>()) data->OnCoinChanged.Remove(this, &ShopScreen::HandleCoin);
    ItemManager::OnPurchased.Remove(this, &ShopScreen::HandleItem);
    ItemManager::OnSelectedItemChanged.Remove(this, &ShopScreen::HandleSelected);
    LocalizeManager::OnChanged.Remove(this, &ShopScreen::Refresh);
}

void ShopScreen::Open() { GetSceneObject()->SetActive(true); }
void ShopScreen::Close() { GetSceneObject()->SetActive(false); }

void ShopScreen::Refresh() {
    // The views shown re-bind, each through Show below.
    if (OptimizeScrollView* list = _list.Get()) list->Refresh();
}

void ShopScreen::Show(ShopItemView& view, int index) {
    ItemManager* items = ItemManager::Instance();
    if (!items || index < 0 || index >= static_cast<int>(_catalogue.size())) return;
    view._id = _catalogue[static_cast<size_t>(index)].ID;
    if (Image* swatch = view._swatch.Get()) swatch->SetColor(_catalogue[static_cast<size_t>(index)].Tint);
    const ItemData* selected = items->SelectedItem();
    {
        const ShopItemView& card = view;
        const ItemData* item = items->GetItemData(card._id);
        if (!item) return;
        const bool owned = items->IsPurchased(*item), inUse = selected && selected->ID == item->ID;
        std::string caption = inUse ? L("In use") : owned ? L("Use") : Format("{0}  {1:N0}", L("Buy"), item->Coin);
        if (Label* c = card._caption.Get()) c->SetText(caption);
        if (Label* n = card._name.Get()) n->SetText(L(item->Name));
        if (Image* b = card._back.Get()) b->SetColor(inUse ? Color(0.10f, 0.36f, 0.20f, 1) : look::SECONDARY);
        if (Button* button = card._button.Get()) {
            button->SetInteractable(!inUse);
            if (Image* image = button->GetComponent<Image>())
                image->SetColor(owned ? look::SECONDARY : items->Coin() >= item->Coin ? look::PRIMARY : Color(0.42f, 0.30f, 0.34f, 1));
        }
    }
}

// An owned item is selected at once, one that costs too much brings up a message, and anything
// else asks before buying. An unknown id or a missing manager does nothing. The cards are not
// touched here; the events redraw them.
void ShopScreen::Choose(int32_t id) {
    ItemManager* items = ItemManager::Instance();
    const ItemData* item = items ? items->GetItemData(id) : nullptr;
    if (!item) return;
    if (items->IsPurchased(*item)) {
        items->SelectItem(id);
        return;
    }
    const std::string name = L(item->Name);
    if (items->Coin() < item->Coin) {
        // With 80 coins and a price of 120 the message asks for 40 more.
        if (PopupOk* popup = PopupOk::Create())
            popup->Init(L("Not enough coins"), Format(L("You need {0} more coins for this."), item->Coin - items->Coin()), L("OK"));
        return;
    }
    // The left answer is "No" and has an empty callback, so it just closes the popup. The right
    // one captures only the id, not this screen, so it stays valid if the shop is closed or
    // destroyed before the answer.
    if (PopupYesNo* popup = PopupYesNo::Create())
        popup->Init(L("Shop"), Format(L("Buy {0} for {1} coins?"), name, item->Coin), L("No"), L("Yes"), {}, [id] {
            // The manager is looked up again because the answer comes later. Purchase decides anew
            // whether the sale goes through, and the item is selected only if it did.
            ItemManager* m = ItemManager::Instance();
            if (m && m->Purchase(id)) m->SelectItem(id);
        });
}

ShopScreen* BuildShopPanel(SceneObject* canvas) {
    SceneObject* panel = nullptr;
    SceneObject* root = ModalFrame(canvas, "ShopPanel", {960, 540}, panel);
    auto* shop = root->AddComponent<ShopScreen>();
    Label* title = Localized(look::Text(panel, "Title", "Shop", look::TITLE, TextAnchor::MiddleCenter, true), "Shop");
    look::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -46}, {-40, 64});
    title->SetColor(look::WARM);
    CoinCounter* coins = MakeCoinCounter(panel);
    look::Place(coins->GetSceneObject(), {1, 1}, {1, 1}, {-110, -46}, {180, 52});
    Label* sub = Localized(look::Text(panel, "Subtitle", "Sleigh colour", look::BODY + 4, TextAnchor::MiddleCenter, true),
                           "Sleigh colour");
    look::Place(sub->GetSceneObject(), {0, 1}, {1, 1}, {0, -104}, {-40, 40});
    sub->SetColor(look::MUTED);
    shop->_catalogue =
        ItemManager::Instance() && !ItemManager::Instance()->_itemDatas.empty() ? ItemManager::Instance()->_itemDatas : DefaultItemCatalogue();
    const int count = static_cast<int>(shop->_catalogue.size());
    // The cards on recycled views: one row on a wide screen, two a row on a narrow one.
    const float cardWidth = 222, cardHeight = 282;
    SceneObject* view = CreateUiObject("ShopList", panel);
    look::Place(view, {0.5f, 1}, {0.5f, 1}, {0, -136}, {cardWidth * static_cast<float>(std::min(count, 4)), cardHeight});
    view->GetComponent<RectTransform>()->SetPivot({0.5f, 1});
    view->GetComponent<RectTransform>()->SetAnchoredPosition({0, -136});
    Reflow::Add(*view, {{0.5f, 1}, {0.5f, 1}, {0, -140}, {cardWidth * 2, 740}, {0.5f, 1}});
    view->SetActive(false);  // set up before the list sizes its views
    SceneObject* viewport = CreateUiObject("Viewport", view);
    look::Fill(viewport);
    viewport->AddComponent<RectMask2D>();
    viewport->AddComponent<Image>()->SetColor({1, 1, 1, 0.001f});  // drags and the wheel between cards
    SceneObject* content = CreateUiObject("Content", viewport);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->SetContent(content->GetComponent<RectTransform>());
    scroll->SetViewport(viewport->GetComponent<RectTransform>());
    SceneObject* cell = SceneObject::CreateTemplate("ShopCard");
    EnsureRectTransform(*cell).SetSizeDelta({cardWidth, cardHeight});
    Image* card = look::Box(cell, "Card", look::SECONDARY);
    look::Fill(card->GetSceneObject(), 11);
    Image* swatch = look::Box(card->GetSceneObject(), "Colour", Colors::White, look::CircleSprite());
    swatch->SetType(Image::Type::Simple);
    look::Place(swatch->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -62}, {88, 88});
    Label* name = look::Text(card->GetSceneObject(), "Name", "", 22, TextAnchor::MiddleCenter, true);
    // Between the swatch and the button, never onto either.
    look::Place(name->GetSceneObject(), {0, 0.5f}, {1, 0.5f}, {0, -8}, {-12, 44});
    name->SetWrap(true);
    Button* button = look::MakeButton(card->GetSceneObject(), "BuyButton", "", look::PRIMARY, {176, 72});
    look::Place(button->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 12}, {176, 72}, {0.5f, 0});
    look::CaptionOf(button)->SetFontSize(24);
    auto* item = cell->AddComponent<ShopItemView>();
    item->_screen = Ref<ShopScreen>(shop);
    item->_button = Ref<Button>(button);
    item->_caption = Ref<Label>(look::CaptionOf(button));
    item->_name = Ref<Label>(name);
    item->_back = Ref<Image>(card);
    item->_swatch = Ref<Image>(swatch);
    auto* list = view->AddComponent<OptimizeScrollView>();
    list->SetItemPrefab(cell->GetComponent<RectTransform>());
    list->SetRow(1);
    list->SetColumn(count);
    shop->_list = Ref<OptimizeScrollView>(list);
    view->SetActive(true);
    CloseButton(panel, root);
    Reflow::Add(*panel, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 1000}, {0.5f, 0.5f}});
    root->SetActive(false);
    return shop;
}

}  // namespace chimney
