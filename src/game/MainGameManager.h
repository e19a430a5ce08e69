#pragma once
// The game director: ties the level flow, the difficulty ladder and the houses to the actors
// and generators. It resets and restarts the street on every Home, shows the panels of every
// level state, counts served houses and scores them, ends the level when all are served or one
// is missed, starts the fireworks, and runs the scripted tutorial.
#include "core/MonoSingleton.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"

#include "engine/SceneObject.h"
#include "engine/ui/Label.h"
#include "game/GroundGenerators.h"
#include "game/House.h"
#include "game/Particles.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "level/DifficultData.h"
#include "level/ELevelState.h"

namespace chimney {


class MainGameManager final : public MonoSingleton<MainGameManager> {
    HEARTH_COMPONENT(MainGameManager)

public:
    // The scene's pieces; the director never searches for them.
    struct Scene {
        DistanceBaseGenerator2D* groundGenerator = nullptr;
        HouseGenerator* houseGenerator = nullptr;
        EnvironmentGenerator* environmentGenerator = nullptr;
        Reindeer* reindeer = nullptr;
        SantaClaus* santaClaus = nullptr;
        ParticleSpawner* fireworkSpawner = nullptr;
        hearth::AudioClipPtr completeClip;
        hearth::AudioClipPtr houseMissingGiftClip;
        hearth::SceneObject* levelProgressBar = nullptr;
        hearth::Label* descriptionText = nullptr;
        hearth::SceneObject* tutorialHand = nullptr;
        hearth::SceneObject* scoreText = nullptr;
        hearth::SceneObject* homePanel = nullptr;
        hearth::SceneObject* playPanel = nullptr;
        hearth::SceneObject* pausePanel = nullptr;
        hearth::SceneObject* completePanel = nullptr;
        hearth::SceneObject* gameOver0Panel = nullptr;
        hearth::SceneObject* gameOver1Panel = nullptr;
    };
    void SetScene(const Scene& scene);
    // Where the tutorial places its house (the left edge's x): under the demonstration throw,
    // which depends on the street's gravity and where the sleigh starts.
    void SetTutorialHouseX(float x) { _tutorialHouseX = x; }
    float TutorialHouseX() const { return _tutorialHouseX; }

    int HouseReceiveGiftCount() const { return _houseReceiveGiftCount; }
    House* HouseMissingGift() const { return _houseMissingGift.Get(); }
    bool IsTutorialRunning() const { return _tutorial.IsRunning(); }
    void DeclareFields(hearth::FieldList& f) override;

    // The tutorial's messages, shown in the description label.
    static constexpr const char* TUTORIAL_TITLE = "TUTORIAL";
    static constexpr const char* TUTORIAL_MOVE = "Santa Claus automatically moves forward";
    static constexpr const char* TUTORIAL_AIM = "Touch to aim";
    static constexpr const char* TUTORIAL_THROW = "Release the touch to throw the gift";
    static constexpr const char* TUTORIAL_CHIMNEY = "Try to throw gifts down the chimney";
    static constexpr const char* TUTORIAL_DONE = "TUTORIAL COMPLETED";
    // A hook for localized tutorial texts: given the fixed English text, returns what is shown.
    using TextFilter = std::string (*)(const std::string&);
    static void SetTextFilter(TextFilter filter);

protected:
    void InitCore() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void HandleStateEntered(ELevelState state);
    void HandleRevived();
    void HandleDifficultChanged(const DifficultData& data);
    void HandleHouseReceiveGift(House* house);
    void HandleHouseMissingGift(House* house);
    void ResetAndRestart();
    void ShowPanels(bool progress, bool description, bool hand, bool score, bool home, bool play, bool pause, bool complete,
                    bool over0, bool over1);
    void ShowMessage(const std::string& text, bool upper);
    hearth::Routine Tutorial();
    // Stops a running tutorial and gives the reindeer back the top speed it had before.
    void StopTutorial();

    hearth::Ref<DistanceBaseGenerator2D> _groundGenerator;
    hearth::Ref<HouseGenerator> _houseGenerator;
    hearth::Ref<EnvironmentGenerator> _environmentGenerator;
    hearth::Ref<Reindeer> _reindeer;
    hearth::Ref<SantaClaus> _santaClaus;
    hearth::Ref<ParticleSpawner> _fireworkSpawner;
    hearth::AudioClipPtr _completeClip;
    hearth::AudioClipPtr _houseMissingGiftClip;
    hearth::Ref<hearth::SceneObject> _levelProgressBar;
    hearth::Ref<hearth::Label> _descriptionText;
    hearth::Ref<hearth::SceneObject> _tutorialHand;
    hearth::Ref<hearth::SceneObject> _scoreText;
    hearth::Ref<hearth::SceneObject> _homePanel, _playPanel, _pausePanel, _completePanel, _gameOver0Panel, _gameOver1Panel;
    int _houseReceiveGiftCount = 0;
    hearth::Ref<House> _houseMissingGift;
    hearth::RoutineHandle _tutorial;
    bool _subscribed = false;
    bool _endingTutorial = false;
    float _tutorialHouseX = 37.5f;
    // The top speed the tutorial put aside for its own 6, while it holds the reindeer to it.
    bool _tutorialHoldsSpeed = false;
    float _tutorialRememberedSpeed = 0.0f;
};

}  // namespace chimney
