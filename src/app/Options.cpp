#include "app/Options.h"

#include "engine/input/InputRecording.h"

#include <charconv>
#include <string>
#include <string_view>

namespace chimney::app {
namespace {

// The whole text must be one decimal number: "12x", " 5", "+5", an empty text and values too large
// for int all fail. A minus sign is accepted, so callers check the range themselves. Do not use
// out after a failure, since "12x" has already stored 12 in it.
bool ParseInt(std::string_view text, int& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// A window's sides: the limits a recorded run's screen has too.
constexpr int MIN_SIDE = static_cast<int>(hearth::InputRecording::MIN_SCREEN_SIDE);
constexpr int MAX_SIDE = static_cast<int>(hearth::InputRecording::MAX_SCREEN_SIDE);

}  // namespace

const char* UsageText() {
    return "Usage: chimney-drop [options]\n"
           "\n"
           "  --headless              run without a window (drawn offscreen): the hand-stepped clock\n"
           "                          at 60 frames a second for 30 seconds unless --frames says\n"
           "                          otherwise; without --autoplay the game waits on the home\n"
           "                          screen; silent unless SDL_AUDIODRIVER names a driver other\n"
           "                          than dummy (disk captures, at real-time pace)\n"
           "  --frames N              stop after N frames\n"
           "  --data-dir DIR          keep the preference store and saved files in DIR\n"
           "  --seed N                seed the shared random generator with N (after start-up)\n"
           "  --export-records FILE   write every player record to FILE and exit\n"
           "  --import-records FILE   read every player record from FILE, commit, and exit\n"
           "  --encrypted             with --export-records / --import-records: the enciphered form\n"
           "  --screenshot FILE.png   write the picture of the last frame (--frames, 60 by default)\n"
           "                          to FILE.png and exit\n"
           "  --size WxH              the window's size in pixels (1280x720 by default)\n"
           "  --record FILE           write every frame's input (with the seed, build version and\n"
           "                          frame step) to FILE; the hand-stepped clock at 60 frames a\n"
           "                          second, on a fresh data folder unless --data-dir is given\n"
           "  --replay FILE           play FILE's input back instead of live input: the same run\n"
           "                          again; a damaged or foreign FILE is refused (exit code 1)\n"
           "  --record-player ID      with --record: name the player whose run it is\n"
           "  --replay-result FILE    with --replay: write how the replay ended (frames played, level,\n"
           "                          score, digest, whether it reached the recorded state) as JSON\n"
           "  --autoplay              a bot plays the game through scripted input, a line per level\n"
           "  --levels N              with --autoplay: stop after N levels\n"
           "  --autoplay-idle         a bot that throws nothing: every house is missed\n"
           "  --autoplay-lose         with --levels N: after N levels the bot lets every house go by\n"
           "                          and declines the revive, so the run ends in a loss\n"
           "  --autoplay-miss-once    a bot that lets each level's first house go by, then plays\n"
           "  --autoplay-arc          a bot that aims as a person does: it lets go when the drawn arc\n"
           "                          meets the top of the next chimney\n"
           "  --autoplay-link ACTION  a stand-in player links this installation through the screens,\n"
           "                          then the game quits: show (prints the code of \"Link a device\"),\n"
           "                          sync, unlink, or a code to type into \"Enter a code\"\n"
           "  --no-draw               with --headless: draw nothing and run as fast as possible\n"
           "  --antialias             smooth the edges of the drawn scene (off by default: it costs\n"
           "                          a few milliseconds a frame on a software renderer)\n"
           "  --gles                  draw on an OpenGL ES 3.0 context, as phones do (also\n"
           "                          CHIMNEY_GLES=1); desktop OpenGL 3.3 when none can be made\n"
           "  --demo NAME             show an engine showcase instead of the game: street, anim, ui,\n"
           "                          hills (a sled ride over endless terrain; --autoplay rides it);\n"
           "                          icon: the game's icon (the build draws it with --screenshot);\n"
           "                          playground: ropes, a jelly, a bouncing aim and a snowman to\n"
           "                          blow apart (--autoplay aims and clicks by itself);\n"
           "                          forest: reindeer walk around the pines of a generated island\n"
           "                          to the point clicked (idle ones wander; V switches the view)\n"
           "  --services URL          the game-services server for sign-in, leaderboard and cloud\n"
           "                          save (default: CHIMNEY_SERVICES_URL, else http://127.0.0.1:8080)\n"
           "  --version               print the version and exit\n"
           "  --help                  print this text and exit\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--frames") {
            if (!value(text)) return std::nullopt;
            if (!ParseInt(text, o.frames) || o.frames < 0) {
                error = "--frames needs a whole number of frames, not '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--seed") {
            if (!value(text)) return std::nullopt;
            int seed = 0;
            if (!ParseInt(text, seed)) {
                error = "--seed needs a whole number, not '" + text + "'";
                return std::nullopt;
            }
            o.seed = seed;
        } else if (arg == "--services") {
            if (!value(o.services)) return std::nullopt;
            if (o.services.rfind("http://", 0) != 0 && o.services.rfind("https://", 0) != 0) {
                error = "--services needs an http:// or https:// address, not '" + o.services + "'";
                return std::nullopt;
            }
        } else if (arg == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (arg == "--export-records") {
            if (!value(o.exportRecords)) return std::nullopt;
        } else if (arg == "--import-records") {
            if (!value(o.importRecords)) return std::nullopt;
        } else if (arg == "--record") {
            if (!value(o.record)) return std::nullopt;
        } else if (arg == "--replay") {
            if (!value(o.replay)) return std::nullopt;
        } else if (arg == "--replay-any-build") {
            o.replayAnyBuild = true;
        } else if (arg == "--record-player") {
            if (!value(o.recordPlayer)) return std::nullopt;
        } else if (arg == "--replay-result") {
            if (!value(o.replayResult)) return std::nullopt;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (arg == "--size") {
            if (!value(text)) return std::nullopt;
            auto x = text.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(std::string_view(text).substr(0, x), w) ||
                !ParseInt(std::string_view(text).substr(x + 1), h) || w < MIN_SIDE || h < MIN_SIDE || w > MAX_SIDE ||
                h > MAX_SIDE) {
                error = "--size needs WIDTHxHEIGHT in pixels (" + std::to_string(MIN_SIDE) + " to " +
                        std::to_string(MAX_SIDE) + "), not '" + text + "'";
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
        } else if (arg == "--autoplay") {
            o.autoplay = true;
        } else if (arg == "--levels") {
            if (!value(text)) return std::nullopt;
            if (!ParseInt(text, o.levels) || o.levels < 1) {
                error = "--levels needs a whole number of levels (1 or more), not '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--autoplay-idle") {
            o.autoplay = true;
            o.autoplayIdle = true;
        } else if (arg == "--autoplay-arc") {
            o.autoplay = true;
            o.autoplayArc = true;
        } else if (arg == "--autoplay-lose") {
            o.autoplay = true;
            o.autoplayLose = true;
        } else if (arg == "--autoplay-link") {
            if (!value(o.autoplayLink)) return std::nullopt;
        } else if (arg == "--autoplay-miss-once") {
            o.autoplay = true;
            o.autoplayMissOnce = true;
        } else if (arg == "--no-draw") {
            o.noDraw = true;
        } else if (arg == "--antialias") {
            o.antiAlias = true;
        } else if (arg == "--gles") {
            o.gles = true;
        } else if (arg == "--demo") {
            if (!value(o.demo)) return std::nullopt;
            if (o.demo != "street" && o.demo != "anim" && o.demo != "ui" && o.demo != "icon" && o.demo != "hills" &&
                o.demo != "playground" && o.demo != "forest") {
                error = "--demo names street, anim, ui, icon, hills, playground or forest, not '" + o.demo + "'";
                return std::nullopt;
            }
        } else if (arg == "--encrypted") {
            o.encrypted = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else {
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
    }
    if (o.replayAnyBuild && o.replay.empty()) {
        error = "--replay-any-build needs --replay";
        return std::nullopt;
    }
    if (!o.recordPlayer.empty() && o.record.empty()) {
        error = "--record-player needs --record";
        return std::nullopt;
    }
    if (!o.replayResult.empty() && o.replay.empty()) {
        error = "--replay-result needs --replay";
        return std::nullopt;
    }
    if (!o.record.empty() && !o.replay.empty()) {
        error = "--record and --replay cannot be used together";
        return std::nullopt;
    }
    if (!o.autoplayLink.empty() && (o.autoplay || !o.replay.empty() || !o.record.empty() || !o.demo.empty())) {
        error = "--autoplay-link plays alone: leave out --autoplay, --record, --replay and --demo";
        return std::nullopt;
    }
    if (o.noDraw && !o.headless) {
        error = "--no-draw needs --headless";
        return std::nullopt;
    }
    if (o.noDraw && !o.screenshot.empty()) {
        error = "--no-draw makes no pictures: leave out --screenshot";
        return std::nullopt;
    }
    if (!o.exportRecords.empty() && !o.importRecords.empty()) {
        error = "--export-records and --import-records cannot be used together";
        return std::nullopt;
    }
    return o;
}

}  // namespace chimney::app
