#pragma once
// The daily reward on a seven-day cycle. Each calendar day (local time) on which the game is
// opened counts as one day of a streak; opening on the next calendar day continues it, missing
// a day starts it again at day 1. The day is checked once, when the manager initialises: a new
// day makes today's reward claimable once (GetReward raises OnGetReward with that cycle day's
// data). The streak lives in DailyRewardUserData; the claim itself only in memory.
//
// A stored day later than today (the clock was turned back) grants nothing and writes nothing:
// the day counts as claimed, so turning the clock back and forth never pays twice.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "persistence/DateTime.h"
#include "persistence/TimeSpan.h"

namespace chimney {

class DailyRewardUserData;

// One cycle day's reward (scene data). What it grants is up to whoever listens.
struct DailyRewardData {
    virtual ~DailyRewardData() = default;
};

// The game's rewards: coins.
struct CoinDailyRewardData final : DailyRewardData {
    explicit CoinDailyRewardData(int32_t coins = 0) : Coins(coins) {}
    int32_t Coins = 0;
};

namespace DateTimeExtension {
// Midnight at the start of the calendar day after `dateTime` (same kind).
DateTime Tomorrow(const DateTime& dateTime);
TimeSpan TimeToTomorrow(const DateTime& dateTime);
// The general short form: [-][d:]h:mm:ss[.fffffff] (fraction without trailing zeros, only
// when not zero).
std::string ToShortString(const TimeSpan& span);
}  // namespace DateTimeExtension

class DailyRewardManager final : public MonoSingleton<DailyRewardManager> {
    HEARTH_COMPONENT(DailyRewardManager)

public:
    static constexpr int32_t DAY_OF_WEEK = 7;
    static inline hearth::StaticEvent<const DailyRewardData&> OnGetReward;

    std::vector<std::shared_ptr<DailyRewardData>> _dailyRewardDatas;
    // The local clock (tests and tools may set another before the manager initialises).
    std::function<DateTime()> _now = [] { return DateTime::Now(); };

    bool IsRewarded() const { return _isRewarded; }
    int32_t IndexBeforeGetReward() const { return _indexBeforeGetReward; }
    int32_t IndexAfterGetReward() const { return _indexAfterGetReward; }
    // The streak's day number (1 on its first day); 0 without a record.
    int32_t RewardDay() const;
    const DailyRewardUserData* UserData() const { return _dailyRewardUserData; }

    // Claims today's reward once.
    void GetReward();

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_dailyRewardDatas", _dailyRewardDatas);
    }

protected:
    void InitCore() override;
    void OnDestroyed() override { _dailyRewardUserData = nullptr; }

private:
    DailyRewardUserData* _dailyRewardUserData = nullptr;
    bool _isRewarded = false;
    int32_t _indexBeforeGetReward = 0;
    int32_t _indexAfterGetReward = 0;
};

// The claim button: on while today's reward waits, then off.
class DailyRewardButton final : public hearth::Component {
    HEARTH_COMPONENT(DailyRewardButton)

public:
    std::shared_ptr<hearth::UiSprite> _onSprite, _offSprite;
    hearth::Color _onColor{1, 1, 1, 1};
    hearth::Color _offColor{1, 1, 1, 0.5f};
    hearth::Ref<hearth::Image> _icon;
    hearth::Ref<hearth::Button> _button;

    bool IsOn() const { return _isOn; }
    void SetStatus(bool isOn);
    void HandleButtonClick();

    void DeclareFields(hearth::FieldList& f) override {
        f("_onSprite", _onSprite)("_offSprite", _offSprite)("_onColor", _onColor)("_offColor", _offColor)("_icon", _icon)(
            "_button", _button);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    bool _isOn = false;
};

// A label showing the time until the next calendar day begins, every frame, through `_format`
// ({0}: the time in the general short form, whole seconds).
class DailyRewardRemainTimeText final : public hearth::Behaviour {
    HEARTH_COMPONENT(DailyRewardRemainTimeText)

public:
    hearth::Ref<hearth::Label> _text;
    std::string _format = "{0}";
    // Shown instead while today's reward is still to be claimed (a translation key; empty
    // leaves the label empty).
    std::string _readyText;
    void DeclareFields(hearth::FieldList& f) override { f("_text", _text)("_format", _format)("_readyText", _readyText); }

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    int64_t _shownSeconds = -1;
    std::string _shownFormat;
};

}  // namespace chimney
