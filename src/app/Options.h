#pragma once
// The command line of chimney-drop.
#include <optional>
#include <string>

namespace chimney::app {

struct Options {
    bool headless = false;
    int frames = -1;  // -1: until the game quits
    std::string dataDir;
    std::optional<int> seed;
    bool help = false;
    bool version = false;
    std::string exportRecords;
    std::string importRecords;
    bool encrypted = false;
    // --screenshot FILE: write the picture of the last frame (--frames, 60 by default) and exit.
    std::string screenshot;
    // --size WxH: the window's (or the offscreen screen's) size; 1280x720 by default.
    int width = 1280;
    int height = 720;
    // --record FILE: write every frame's input, with the seed, build version and frame step;
    // --replay FILE: play such a file back instead of live input.
    std::string record;
    std::string replay;
    // --replay-any-build: replay a recording of another build identity (with a warning).
    bool replayAnyBuild = false;
    // --record-player ID: the player the recording is of (its id on the game services).
    std::string recordPlayer;
    // --replay-result FILE: how the replay ended, as JSON (what a verifier reads).
    std::string replayResult;
    // --autoplay: a bot plays through scripted input; --levels N: it stops after N levels;
    // --no-draw: no drawing at all (headless, as fast as the machine allows).
    bool autoplay = false;
    int levels = 0;
    bool noDraw = false;
    // --antialias: smooth the 3D scene's edges (a pass over each frame; costly on the software
    // rasterizer, so off by default).
    bool antiAlias = false;
    // --gles (or CHIMNEY_GLES=1 in the environment): draw on an OpenGL ES 3.0 context, as a
    // phone does, instead of desktop OpenGL 3.3.
    bool gles = false;
    // A hand-stepped run goes through the loading screen too (a window always does); no option
    // sets it, the loading benchmark does.
    bool loadingScreen = false;
    bool autoplayIdle = false;  // --autoplay-idle: the bot throws nothing (the game-over flow)
    bool autoplayArc = false;  // --autoplay-arc: the bot lets go when the drawn arc meets the next chimney
    bool autoplayLose = false;  // --autoplay-lose: after --levels N the bot lets the run end in a loss
    bool autoplayMissOnce = false;  // --autoplay-miss-once: the bot misses each level's first house (the revive flow)
    // --autoplay-link ACTION: a stand-in player links installations through the screens
    // (show, sync, unlink or a code to type; see DeviceLinkBot.h), then the game quits.
    std::string autoplayLink;
    // --demo NAME: one of the engine's showcases instead of the game (street, anim, ui).
    std::string demo;
    // --services URL: the game-services server (a local one by default).
    std::string services;
};

// Parses argv; on a malformed command line returns nothing and writes why to error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
const char* UsageText();

}  // namespace chimney::app
