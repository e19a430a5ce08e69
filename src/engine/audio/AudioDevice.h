#pragma once
// Output devices that pull from the mixer. The SDL device plays through SDL's audio
// subsystem on SDL's own thread (SDL_AUDIODRIVER picks the driver: "disk" writes the output
// to the file named by SDL_DISKAUDIOFILE, so a run's real output can be captured). The null
// device makes no sound and moves the voices on by the frame time instead, for tests and
// headless runs.
#include <memory>
#include <string>

#include "engine/audio/AudioMixer.h"

namespace hearth {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // "null", or the SDL driver's name ("pulseaudio", "alsa", "disk", ...).
    virtual std::string Name() const = 0;
    virtual bool IsNull() const { return false; }
    // Main thread, once per frame, with the frame's real (unscaled) time step: the device
    // keeps playing while the game's time scale is 0, as a loudspeaker would.
    virtual void Update(double /*unscaledDeltaTime*/) {}
    // Stops or restarts output while the application is in the background.
    virtual void SetPaused(bool /*paused*/) {}
};

class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(std::shared_ptr<AudioMixer> mixer);
    std::string Name() const override { return "null"; }
    bool IsNull() const override { return true; }
    void Update(double unscaledDeltaTime) override;
    void SetPaused(bool paused) override { _paused = paused; }

private:
    std::shared_ptr<AudioMixer> _mixer;
    double _carry = 0.0;  // fraction of an output frame left over from the last update
    bool _paused = false;
};

class SdlAudioDevice final : public AudioDevice {
public:
    // Opens SDL's default output at 48 kHz stereo float (or what the driver offers instead)
    // and starts pulling from `mixer`. Null, with the reason in `error`, when it cannot open.
    static std::unique_ptr<SdlAudioDevice> Open(std::shared_ptr<AudioMixer> mixer, std::string& error);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    std::string Name() const override { return _driver; }
    void SetPaused(bool paused) override;

private:
    SdlAudioDevice(std::shared_ptr<AudioMixer> mixer, std::uint32_t device, std::string driver);
    static void Callback(void* user, std::uint8_t* stream, int length);

    std::shared_ptr<AudioMixer> _mixer;
    std::uint32_t _device;
    std::string _driver;
    int _channels = 2;
};

}  // namespace hearth
