#include "services/DailyReward.h"

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "persistence/DailyRewardUserData.h"
#include "persistence/UserDataManager.h"
#include "services/LocalizeManager.h"

namespace chimney {

// ---- date-time helpers

DateTime DateTimeExtension::Tomorrow(const DateTime& dateTime) { return dateTime.AddDays(1).Date(); }

// At 22:30 this gives 1:30:00. Exactly at midnight it gives a full day, not zero.
TimeSpan DateTimeExtension::TimeToTomorrow(const DateTime& dateTime) { return Tomorrow(dateTime) - dateTime; }

// Each unit is the remainder of the next larger one, except days, which are unbounded. A span of
// 93784.5 seconds prints as "1:2:03:04.5".
std::string DateTimeExtension::ToShortString(const TimeSpan& span) {
    const int64_t ticks = span.Ticks();
    // The magnitude as unsigned, so the most negative span prints too.
    const uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    const uint64_t perSecond = static_cast<uint64_t>(TimeSpan::TICKS_PER_SECOND);
    const uint64_t days = magnitude / static_cast<uint64_t>(TimeSpan::TICKS_PER_DAY);
    const uint64_t hours = magnitude / static_cast<uint64_t>(TimeSpan::TICKS_PER_HOUR) % 24;
    const uint64_t minutes = magnitude / static_cast<uint64_t>(TimeSpan::TICKS_PER_MINUTE) % 60;
    const uint64_t seconds = magnitude / perSecond % 60;
    const uint64_t fraction = magnitude % perSecond;
    std::string out = ticks < 0 ? "-" : "";
    if (days > 0) out += std::to_string(days) + ":";
    out += hearth::Format("{0}:{1:D2}:{2:D2}", hours, minutes, seconds);
    if (fraction != 0) {
        // Padded to seven digits before trimming, because leading zeros carry value: 500000 ticks
        // become "0500000", then "05", which is 0.05 s.
        std::string digits = hearth::Format("{0:D7}", fraction);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        out += "." + digits;
    }
    return out;
}

// ---- the manager

int32_t DailyRewardManager::RewardDay() const { return _dailyRewardUserData ? _dailyRewardUserData->RewardDay() : 0; }

void DailyRewardManager::InitCore() {
    MonoSingleton::InitCore();
    if (UserDataManager* records = UserDataManager::Instance())
        _dailyRewardUserData = records->GetData<DailyRewardUserData>();
    if (!_dailyRewardUserData) {
        hearth::Log::Error("DailyRewardManager: no live DailyRewardUserData; no daily reward this run");
        _isRewarded = true;
        _indexBeforeGetReward = _indexAfterGetReward = -1;
        return;
    }
    DailyRewardUserData& data = *_dailyRewardUserData;
    const DateTime now = _now();
    const DateTime last = data.LastRewardTime();
    const bool hasLast = !(last.Ticks() == 0 && last.Kind() == EDateTimeKind::Unspecified);

    auto claimedToday = [&] {
        _isRewarded = true;
        int32_t k = (data.RewardDay() - 1) % DAY_OF_WEEK;  // C++ keeps the dividend's sign, as wanted
        if (k == DAY_OF_WEEK - 1) k = -1;
        _indexBeforeGetReward = _indexAfterGetReward = k;
    };
    if (now.Year() == last.Year() && now.Month() == last.Month() && now.Day() == last.Day()) {
        claimedToday();
        return;
    }
    if (hasLast && (last - now).Ticks() > TimeSpan::TICKS_PER_DAY) {
        // More than a day ahead is no time zone's doing but a clock that was (or is) wrong:
        // honouring it would lock the reward until that day comes round.
        hearth::Log::Warning("Daily reward: the last reward day " + last.ToIsoString() +
                             " lies more than a day ahead of the clock (a clock error); the cycle starts again today");
        _isRewarded = false;
        data.SetLastRewardTime(now);
        data.SetRewardDay(1);
        _indexAfterGetReward = 0;
        _indexBeforeGetReward = -1;
        return;
    }
    if (hasLast && now < last) {
        hearth::Log::Warning("Daily reward: the last reward day " + last.ToIsoString() +
                             " lies after today (the clock was turned back); nothing is granted today");
        claimedToday();
        return;
    }
    _isRewarded = false;
    const TimeSpan span = now - DateTimeExtension::Tomorrow(last);
    if (hasLast && span.Days() < 1) {
        data.SetLastRewardTime(now);
        // A streak at the top of the integer range starts over rather than overflowing.
        data.SetRewardDay(data.RewardDay() < INT32_MAX ? data.RewardDay() + 1 : 1);
        _indexAfterGetReward = (data.RewardDay() - 1) % DAY_OF_WEEK;
        _indexBeforeGetReward = _indexAfterGetReward - 1;
    } else {
        data.SetLastRewardTime(now);
        data.SetRewardDay(1);
        _indexAfterGetReward = 0;
        _indexBeforeGetReward = -1;
    }
}

void DailyRewardManager::GetReward() {
    if (_isRewarded) return;
    // Set before the event, so a listener that calls back in here gets no second reward. An index
    // beyond the list or an empty entry raises nothing, yet the day still counts as claimed.
    _isRewarded = true;
    if (_dailyRewardUserData) _dailyRewardUserData->SetLastRewardTime(_now());
    if (_indexAfterGetReward >= 0 && static_cast<size_t>(_indexAfterGetReward) < _dailyRewardDatas.size())
        if (const auto& reward = _dailyRewardDatas[static_cast<size_t>(_indexAfterGetReward)]) OnGetReward.Raise(*reward);
}

// ---- the button

void DailyRewardButton::OnCreated() {
    if (!_button) _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
}

void DailyRewardButton::OnEnabled() {
    DailyRewardManager* manager = DailyRewardManager::Instance();
    // Read afresh on each enabling, so a claim made while the button was disabled shows. Without a
    // manager the button is off.
    SetStatus(manager && !manager->IsRewarded());
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &DailyRewardButton::HandleButtonClick);
}

void DailyRewardButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &DailyRewardButton::HandleButtonClick);
}

void DailyRewardButton::SetStatus(bool isOn) {
    // Stored before the icon is looked up, since clicks depend on it even when there is no icon. A
    // missing sprite leaves the picture as it was, but the colour still changes.
    _isOn = isOn;
    hearth::Image* icon = _icon.Get();
    if (!icon) return;
    if (const auto& sprite = isOn ? _onSprite : _offSprite) icon->SetSprite(sprite);
    icon->SetColor(isOn ? _onColor : _offColor);
}

void DailyRewardButton::HandleButtonClick() {
    if (!_isOn) return;
    hearth::Ref<DailyRewardButton> self(this);
    DailyRewardManager* manager = DailyRewardManager::Instance();
    if (!manager) return;
    manager->GetReward();
    // A listener of the reward may have closed the screen this button is on.
    if (self) SetStatus(!manager->IsRewarded());
}

// ---- the time label

void DailyRewardRemainTimeText::OnCreated() {
    if (!_text) _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
}

void DailyRewardRemainTimeText::OnUpdate() {
    hearth::Label* label = _text.Get();
    if (!label || !DailyRewardManager::HasInstance(false)) return;
    DailyRewardManager* manager = DailyRewardManager::Instance();
    if (!manager) return;
    // Until today's reward is claimed there is nothing to wait for: the label says the gift
    // is ready instead of counting down to tomorrow beside the claim button.
    if (!manager->IsRewarded()) {
        const std::string& ready = _readyText.empty() ? _readyText : LocalizeManager::TranslateQuietly(_readyText);
        if (_shownSeconds != -1 || label->Text() != ready) label->SetText(ready);
        _shownSeconds = -1;
        return;
    }
    const TimeSpan left = DateTimeExtension::TimeToTomorrow(manager->_now());
    const int64_t seconds = left.Ticks() / TimeSpan::TICKS_PER_SECOND;
    const std::string& format = LocalizeManager::TranslateQuietly(_format);
    if (seconds == _shownSeconds && format == _shownFormat) return;
    _shownSeconds = seconds;
    _shownFormat = format;
    label->SetText(hearth::Format(format, DateTimeExtension::ToShortString(TimeSpan::FromTicks(seconds * TimeSpan::TICKS_PER_SECOND))));
}

}  // namespace chimney
