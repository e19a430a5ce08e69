#include "game/MainGameManager.h"

#include <algorithm>

#include "ads/AdvertiseManager.h"
#include "audio/AudioManager.h"
#include "audio/VibrateManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "game/GroundGenerators.h"
#include "game/House.h"
#include "game/Particles.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/WaitForSecondsFixedUpdate.h"
#include "level/DifficultManager.h"
#include "level/LevelManager.h"

namespace chimney {

namespace {

// Shared by the whole program rather than kept per manager. Null means the texts are shown
// unfiltered.
MainGameManager::TextFilter g_textFilter = nullptr;

void Show(const hearth::Ref<hearth::SceneObject>& object, bool visible) {
    if (hearth::SceneObject* o = object.Get()) o->SetActive(visible);
}

void PlayClip(const hearth::AudioClipPtr& clip) {
    if (!clip) return;
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(clip, 1.0f, false);
}

void Vibrate(EVibrationType type, bool fallback) {
    if (VibrateManager* vibrate = VibrateManager::Instance()) vibrate->Do(type, fallback);
}

}  // namespace

void MainGameManager::SetTextFilter(TextFilter filter) { g_textFilter = filter; }

// The base class declares its fields first. The strings are the names under which the fields are
// known to the field list, so renaming a member here means keeping or moving its string
// deliberately.
void MainGameManager::DeclareFields(hearth::FieldList& f) {
    MonoSingleton<MainGameManager>::DeclareFields(f);
    f("_groundGenerator", _groundGenerator)("_houseGenerator", _houseGenerator)("_environmentGenerator", _environmentGenerator)(
        "_reindeer", _reindeer)("_santaClaus", _santaClaus)("_fireworkSpawner", _fireworkSpawner)("_completeClip", _completeClip)(
        "_houseMissingGiftClip", _houseMissingGiftClip)("_levelProgressBar", _levelProgressBar)("_descriptionText", _descriptionText)(
        "_tutorialHand", _tutorialHand)("_scoreText", _scoreText)("_homePanel", _homePanel)("_playPanel", _playPanel)(
        "_pausePanel", _pausePanel)("_completePanel", _completePanel)("_gameOver0Panel", _gameOver0Panel)(
        "_gameOver1Panel", _gameOver1Panel);
}

void MainGameManager::SetScene(const Scene& s) {
    _groundGenerator = s.groundGenerator;
    _houseGenerator = s.houseGenerator;
    _environmentGenerator = s.environmentGenerator;
    _reindeer = s.reindeer;
    _santaClaus = s.santaClaus;
    _fireworkSpawner = s.fireworkSpawner;
    _completeClip = s.completeClip;
    _houseMissingGiftClip = s.houseMissingGiftClip;
    _levelProgressBar = s.levelProgressBar;
    _descriptionText = s.descriptionText;
    _tutorialHand = s.tutorialHand;
    _scoreText = s.scoreText;
    _homePanel = s.homePanel;
    _playPanel = s.playPanel;
    _pausePanel = s.pausePanel;
    _completePanel = s.completePanel;
    _gameOver0Panel = s.gameOver0Panel;
    _gameOver1Panel = s.gameOver1Panel;
}

void MainGameManager::InitCore() {
    MonoSingleton<MainGameManager>::InitCore();
    // Adding the handlers twice would run each of them twice per event, so one served house would
    // count as two.
    if (_subscribed) return;
    _subscribed = true;
    LevelManager::OnStateEntered.Add(this, &MainGameManager::HandleStateEntered);
    LevelManager::OnRevived.Add(this, &MainGameManager::HandleRevived);
    DifficultManager::OnDifficultChanged.Add(this, &MainGameManager::HandleDifficultChanged);
    House::OnReceiveGift.Add(this, &MainGameManager::HandleHouseReceiveGift);
    House::OnMissingGift.Add(this, &MainGameManager::HandleHouseMissingGift);
}

void MainGameManager::OnDisabled() {
    // The tutorial's routine stops with the director: its speed goes back as well.
    if (_tutorialHoldsSpeed) StopTutorial();
    MonoSingleton<MainGameManager>::OnDisabled();
}

// The events are static and can outlive this object, so each Add in InitCore needs its matching
// Remove here. Otherwise a later event would call into a destroyed manager.
void MainGameManager::OnDestroyed() {
    LevelManager::OnStateEntered.Remove(this, &MainGameManager::HandleStateEntered);
    LevelManager::OnRevived.Remove(this, &MainGameManager::HandleRevived);
    DifficultManager::OnDifficultChanged.Remove(this, &MainGameManager::HandleDifficultChanged);
    House::OnReceiveGift.Remove(this, &MainGameManager::HandleHouseReceiveGift);
    House::OnMissingGift.Remove(this, &MainGameManager::HandleHouseMissingGift);
}

void MainGameManager::OnStart() {
    // The current row is fetched directly, because the difficulty may have been set before this
    // object subscribed. This comes before Home, so the house limit and top speed are in place
    // when ResetAndRestart calls Init.
    if (DifficultManager* difficulty = DifficultManager::Instance())
        if (const DifficultData* data = difficulty->Data()) HandleDifficultChanged(*data);
    HandleStateEntered(ELevelState::Home);
}

void MainGameManager::HandleDifficultChanged(const DifficultData& data) {
    if (HouseGenerator* houses = _houseGenerator.Get()) houses->SetLimitCount(data.HouseCount);
    // While the tutorial holds the reindeer to its own speed, the new row's speed is the one
    // it gives back.
    if (_tutorialHoldsSpeed) {
        _tutorialRememberedSpeed = data.ReindeerMaxSpeed;
        return;
    }
    if (Reindeer* reindeer = _reindeer.Get()) reindeer->SetMaxSpeed(data.ReindeerMaxSpeed);
}

void MainGameManager::StopTutorial() {
    StopRoutine(_tutorial);
    if (!_tutorialHoldsSpeed) return;
    _tutorialHoldsSpeed = false;
    if (Reindeer* reindeer = _reindeer.Get()) reindeer->SetMaxSpeed(_tutorialRememberedSpeed);
}

// Works in two passes, so that each piece present is back in its reset state before the first Init
// runs and no Init meets leftovers of the last run. The sleigh needs both calls, as its ResetAll
// also stops its fixed update until Init.
void MainGameManager::ResetAndRestart() {
    DistanceBaseGenerator2D* ground = _groundGenerator.Get();
    HouseGenerator* houses = _houseGenerator.Get();
    EnvironmentGenerator* scenery = _environmentGenerator.Get();
    Reindeer* reindeer = _reindeer.Get();
    SantaClaus* santa = _santaClaus.Get();
    if (ground) ground->ResetAll();
    if (houses) houses->ResetAll();
    if (scenery) scenery->ResetAll();
    if (reindeer) reindeer->ResetAll();
    if (santa) santa->ResetAll();
    _houseReceiveGiftCount = 0;
    // Fireworks started by Complete keep launching until this call.
    if (ParticleSpawner* fireworks = _fireworkSpawner.Get()) fireworks->Stop();
    if (ground) ground->Init();
    if (houses) houses->Init();
    if (scenery) scenery->Init();
    if (reindeer) reindeer->Init();
    if (santa) santa->Init();
}

// Sets all ten elements on each call, so a state describes the whole screen and nothing stays
// visible from the state before. The flags are matched by position only, so a new one has to be
// added at the same place in every call.
void MainGameManager::ShowPanels(bool progress, bool description, bool hand, bool score, bool home, bool play, bool pause,
                                 bool complete, bool over0, bool over1) {
    Show(_levelProgressBar, progress);
    if (hearth::Label* label = _descriptionText.Get()) label->GetSceneObject()->SetActive(description);
    Show(_tutorialHand, hand);
    Show(_scoreText, score);
    Show(_homePanel, home);
    Show(_playPanel, play);
    Show(_pausePanel, pause);
    Show(_completePanel, complete);
    Show(_gameOver0Panel, over0);
    Show(_gameOver1Panel, over1);
}

void MainGameManager::HandleStateEntered(ELevelState state) {
    LevelManager* level = LevelManager::Instance();
    switch (state) {
        case ELevelState::Home: {
            // A tutorial that ends by going home is not stopped from inside itself; one left
            // midway is stopped here.
            if (!_endingTutorial) StopTutorial();
            ResetAndRestart();
            const bool score = level && level->ProgressScore() > 0;
            ShowPanels(true, false, false, score, true, false, false, false, false, false);
            break;
        }
        case ELevelState::Tutorial:
            ShowPanels(false, true, false, false, false, false, false, false, false, false);
            StopTutorial();
            if (IsActiveAndEnabled()) _tutorial = StartRoutine(Tutorial());
            break;
        case ELevelState::Play: ShowPanels(true, false, false, true, false, true, false, false, false, false); break;
        case ELevelState::Pause: ShowPanels(true, false, false, true, false, true, true, false, false, false); break;
        case ELevelState::Complete:
            if (ParticleSpawner* fireworks = _fireworkSpawner.Get()) fireworks->Play();
            ShowPanels(true, false, false, true, false, false, false, true, false, false);
            break;
        case ELevelState::GameOver0: ShowPanels(true, false, false, true, false, false, false, false, true, false); break;
        case ELevelState::GameOver1:
            if (AdvertiseManager* ads = AdvertiseManager::Instance()) ads->ShowInterstitial(nullptr);
            ShowPanels(true, false, false, true, false, false, false, false, false, true);
            break;
        case ELevelState::None:
        case ELevelState::BeforeComplete:
        case ELevelState::WatchAds: break;
    }
}

// Gifts count only during Play, so the one thrown by the tutorial neither scores nor ends a level.
// With a HouseCount of 5 and a ScoreMultiplier of 2, the third gift adds 2 points and gives a
// ratio of 3 / 5 = 0.6, and the fifth gives 1.0 and completes the level.
void MainGameManager::HandleHouseReceiveGift(House*) {
    LevelManager* level = LevelManager::Instance();
    if (!level || level->State() != ELevelState::Play) return;
    DifficultManager* difficulty = DifficultManager::Instance();
    const DifficultData* row = difficulty ? difficulty->Data() : nullptr;
    const std::int64_t points = row ? row->ScoreMultiplier : 0;
    const int houseCount = row ? row->HouseCount : 0;
    level->SetProgressScore(level->ProgressScore() + points);
    ++_houseReceiveGiftCount;
    // The test avoids a division by zero. With no difficulty row or a HouseCount of 0 the ratio is
    // 1, so the first gift completes the level without adding points in the case of no row.
    float ratio = houseCount > 0 ? static_cast<float>(_houseReceiveGiftCount) / static_cast<float>(houseCount) : 1.0f;
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    level->SetProgressRatio(ratio);
    if (ratio >= 1.0f) {
        PlayClip(_completeClip);
        level->Complete(true, 0);
        Vibrate(EVibrationType::Cancelled, true);
    } else {
        Vibrate(EVibrationType::Peek, false);
    }
}

void MainGameManager::HandleHouseMissingGift(House* house) {
    LevelManager* level = LevelManager::Instance();
    if (!level || level->State() != ELevelState::Play) return;
    PlayClip(_houseMissingGiftClip);
    // Remembered before Complete is called, so the house is already known to whatever reacts to
    // the lost level, and HandleRevived can find it later.
    _houseMissingGift = house;
    level->Complete(false, 0);
    Vibrate(EVibrationType::Cancelled, true);
}

// Continues the same run: the served count and score are left alone, and only the pieces are
// revived. The missed house is skipped if it no longer exists. The sleigh steps back and waits in
// Idle until the level state is Play again.
void MainGameManager::HandleRevived() {
    if (HouseGenerator* houses = _houseGenerator.Get()) houses->Revive();
    if (House* missed = _houseMissingGift.Get()) missed->Revive();
    if (Reindeer* reindeer = _reindeer.Get()) reindeer->Revive();
    if (SantaClaus* santa = _santaClaus.Get()) santa->Revive();
}

void MainGameManager::ShowMessage(const std::string& text, bool upper) {
    std::string shown = g_textFilter ? g_textFilter(text) : text;
    if (upper) shown = hearth::UpperCase(shown);
    if (hearth::Label* label = _descriptionText.Get()) label->SetText(shown);
}

hearth::Routine MainGameManager::Tutorial() {
    HouseGenerator* houses = _houseGenerator.Get();
    EnvironmentGenerator* scenery = _environmentGenerator.Get();
    Reindeer* reindeer = _reindeer.Get();
    SantaClaus* santa = _santaClaus.Get();
    if (houses) {
        houses->ResetAll();
        houses->Create(4, hearth::Vector3(_tutorialHouseX, -20.0f, 0));
    }
    if (scenery) {
        scenery->ResetAll();
        scenery->Init();
    }
    if (reindeer) {
        _tutorialRememberedSpeed = reindeer->MaxSpeed();
        _tutorialHoldsSpeed = true;
        reindeer->SetMaxSpeed(6.0f);
    }
    ShowMessage(TUTORIAL_TITLE, false);
    co_await hearth::WaitSeconds(2.0);
    ShowMessage(TUTORIAL_MOVE, true);
    co_await WaitForSecondsFixedUpdate::Wait(0.5);
    if (reindeer) reindeer->Move();
    co_await WaitForSecondsFixedUpdate::Wait(2.0);
    ShowMessage(TUTORIAL_AIM, true);
    Show(_tutorialHand, true);
    co_await WaitForSecondsFixedUpdate::Wait(0.5);
    if (santa) santa->Aim();
    co_await WaitForSecondsFixedUpdate::Wait(2.0);
    ShowMessage(TUTORIAL_THROW, true);
    co_await WaitForSecondsFixedUpdate::Wait(0.5);
    Show(_tutorialHand, false);
    if (santa) santa->Throw();
    co_await WaitForSecondsFixedUpdate::Wait(2.0);
    ShowMessage(TUTORIAL_CHIMNEY, true);
    co_await WaitForSecondsFixedUpdate::Wait(2.0);
    ShowMessage(TUTORIAL_DONE, false);
    co_await hearth::WaitSeconds(2.0);
    if (_tutorialHoldsSpeed) {
        _tutorialHoldsSpeed = false;
        if (reindeer) reindeer->SetMaxSpeed(_tutorialRememberedSpeed);
    }
    if (LevelManager* level = LevelManager::Instance()) {
        const bool manual = level->IsManualTutorial();
        _endingTutorial = true;
        level->Home();
        _endingTutorial = false;
        if (!manual) level->Begin(false);
    }
}

}  // namespace chimney
