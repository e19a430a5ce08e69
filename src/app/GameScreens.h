#pragma once
// The game's screens on one interface canvas: home, the play overlay, pause, complete, the
// revive offer (GameOver0) with its countdown, game over (GameOver1) and settings, with the
// level progress bar, the score, the tutorial's message band and hand. The level screen
// controls on them drive the level flow; the director shows and hides the panels.
//
// Buttons carry fixed names, so bots and tests find the active one: "PlayButton",
// "TutorialButton", "LevelsButton", "SettingsButton" (home), "LevelButton" (the cells of the
// level select, whose number is their label "Number"), "PauseButton" (play), "ResumeButton" and
// "HomeButton" (pause), "ContinueButton" and "HomeButton" (complete), "WatchVideoButton" and
// "DeclineButton" (GameOver0), "RetryButton" and "HomeButton" (GameOver1), "CloseButton"
// (settings), "MusicToggle", "SoundToggle", "VibrationToggle", "PrivacyButton" (settings),
// "MusicButton", "SoundButton", "VibrationButton" (pause).
//
// Keyboard (desktop): Space holds and releases the throw touch while a level is played.
// Settings and pause are modal panels (as are the services' panels and popups): while one is
// open only its controls take the keys and Esc closes it (pause: resumes). With none open, Esc
// pauses, and Enter starts from home (and takes the main button of the other screens) when no
// control is selected; Tab and Shift+Tab move the selection over the controls, Enter presses
// the selected one.
#include <filesystem>

#include "engine/SceneObject.h"
#include "engine/ui/Label.h"

namespace chimney::app {

struct GameScreens {
    hearth::SceneObject* homePanel = nullptr;      // title, level, best score, play, tutorial, settings buttons
    hearth::SceneObject* playPanel = nullptr;      // progress bar, score, pause button (the centre left free)
    hearth::SceneObject* pausePanel = nullptr;
    hearth::SceneObject* completePanel = nullptr;
    hearth::SceneObject* gameOver0Panel = nullptr; // revive offer with its countdown
    hearth::SceneObject* gameOver1Panel = nullptr;
    hearth::SceneObject* settingsPanel = nullptr;
    hearth::SceneObject* levelSelectPanel = nullptr;  // the grid of levels, opened from home
    hearth::SceneObject* levelProgressBar = nullptr;
    hearth::Label* descriptionText = nullptr;      // tutorial messages, a band in the upper third
    hearth::SceneObject* tutorialHand = nullptr;
    hearth::SceneObject* scoreText = nullptr;
};

// Builds the interface canvas (screen space, scaled from a 1280x720 reference) and every
// screen on it, all panels hidden; the director shows them. Also makes sure the world has an
// event system and the input system, sets the interface's font folder (assetsDir/fonts when
// it exists) and installs the desktop test network's drawn advert screens.
GameScreens BuildGameScreens(const std::filesystem::path& assetsDir);

// The active control (button or toggle) of that name on the screens or the advert overlays,
// and its centre in screen pixels; false when none is active.
bool FindActiveButton(const std::string& name, hearth::Vector2& centre);

}  // namespace chimney::app
