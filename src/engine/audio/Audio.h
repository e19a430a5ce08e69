#pragma once
// The engine's audio output: one mixer for the world and the device that plays it. Until a
// device is opened the null device runs, advancing every voice with the frame's real time
// step and making no sound, so tests and headless runs behave like a real device without
// one. The game opens the SDL device at start-up; SDL_AUDIODRIVER=disk (with
// SDL_DISKAUDIOFILE) captures its output to a file of 32-bit float frames.
#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"

namespace hearth {

enum class AudioOutput {
    Null,    // no sound; voices advance with the frame time
    Device,  // SDL's audio device; falls back to Null with one warning when it cannot open
};

class Audio {
public:
    // Switches the output; playing voices carry on where they are. Returns true when the
    // requested output is the one now running.
    static bool Open(AudioOutput output);
    // The world's mixer (starting the null device the first time it is asked for).
    static const std::shared_ptr<AudioMixer>& Mixer();
    // "null", or the SDL driver's name; "none" before anything has started.
    static std::string DeviceName();
    static bool IsNullDevice();
};

}  // namespace hearth
