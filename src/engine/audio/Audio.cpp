#include "engine/audio/Audio.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Reset.h"
#include "engine/Time.h"

namespace hearth {
namespace {

// Drives the device from the frame: pausing output while the application is in the background
// (platform events, after pause and resume are known) and the null device's clock (step 5,
// with the tweens).
class AudioSubsystem final : public Subsystem {
public:
    PhaseSet Phases() const override { return {Phase::PlatformEvents, Phase::Tweens}; }
    void OnPhase(Phase phase) override;
    void OnShutdownBeforeWorld() override;
};

struct AudioState {
    std::shared_ptr<AudioMixer> mixer;
    std::unique_ptr<AudioDevice> device;
    std::shared_ptr<AudioSubsystem> subsystem;
    bool paused = false;
};

std::unique_ptr<AudioState>& StatePtr() {
    static std::unique_ptr<AudioState> state;
    return state;
}

AudioState& State() {
    auto& state = StatePtr();
    if (!state) {
        state = std::make_unique<AudioState>();
        state->mixer = std::make_shared<AudioMixer>();
        state->device = std::make_unique<NullAudioDevice>(state->mixer);
        state->subsystem = std::make_shared<AudioSubsystem>();
        Engine::AddSubsystem(state->subsystem);
        // Players destroyed with the world release their voices first; the mixer itself
        // lives on until the last of them lets go.
        OnWorldReset([] { StatePtr().reset(); });
    }
    return *state;
}

void AudioSubsystem::OnPhase(Phase phase) {
    AudioState& s = State();
    if (phase == Phase::PlatformEvents) {
        bool paused = Application::IsPaused();
        if (paused != s.paused) {
            s.paused = paused;
            if (s.device) s.device->SetPaused(paused);
        }
    } else if (s.device) {
        s.device->Update(Time::UnscaledDeltaTime());
    }
}

void AudioSubsystem::OnShutdownBeforeWorld() {
    // Stop the device thread before the world's players go away.
    if (auto& state = StatePtr()) state->device.reset();
}

}  // namespace

bool Audio::Open(AudioOutput output) {
    AudioState& s = State();
    if (output == AudioOutput::Device) {
        if (s.device && !s.device->IsNull()) return true;
        std::string error;
        std::unique_ptr<SdlAudioDevice> device = SdlAudioDevice::Open(s.mixer, error);
        if (device) {
            s.device = std::move(device);
            s.device->SetPaused(s.paused);
            Log::Info(Format("Audio output: {0} at {1} Hz, {2} channels", s.device->Name(), s.mixer->OutputRate(),
                             s.mixer->OutputChannels()));
            return true;
        }
        Log::Warning(Format("Audio device cannot open ({0}): playing on the null device, without sound", error));
        if (s.device && s.device->IsNull()) return false;
    } else if (s.device && s.device->IsNull()) {
        return true;
    }
    s.device.reset();  // closes the SDL device (and waits for its callback) before replacing it
    s.device = std::make_unique<NullAudioDevice>(s.mixer);
    s.device->SetPaused(s.paused);
    return output == AudioOutput::Null;
}

const std::shared_ptr<AudioMixer>& Audio::Mixer() { return State().mixer; }

std::string Audio::DeviceName() {
    const auto& state = StatePtr();
    return state && state->device ? state->device->Name() : "none";
}

bool Audio::IsNullDevice() {
    const auto& state = StatePtr();
    return !state || !state->device || state->device->IsNull();
}

}  // namespace hearth
