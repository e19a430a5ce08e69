/*
 * Moves the mixer's voices on, either silently by the frame time or as SDL asks for sound on its
 * own thread. The null device turns time steps into whole frames for Advance; the SDL device
 * passes its callback's buffer to Mix. Opening keeps a fixed order: the device object, the paused
 * SDL device, the output format, then playback, so the first callback finds all of it set.
 */
#include "engine/audio/AudioDevice.h"

#include <SDL.h>

#include <cmath>

namespace hearth {

NullAudioDevice::NullAudioDevice(std::shared_ptr<AudioMixer> mixer) : _mixer(std::move(mixer)) {}

void NullAudioDevice::Update(double unscaledDeltaTime) {
    // The negated comparison turns away a NaN step as well.
    if (_paused || !(unscaledDeltaTime > 0.0)) return;
    double frames = unscaledDeltaTime * _mixer->OutputRate() + _carry;
    double whole = std::floor(frames);
    // Keeps the fraction so that rounding does not slow the voices: a step of 4.8 frames advances
    // 4, and the same step again makes 5.6 and advances 5.
    _carry = frames - whole;
    if (whole >= 1.0) _mixer->Advance(static_cast<std::size_t>(whole));
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(std::shared_ptr<AudioMixer> mixer, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioMixer::DEFAULT_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::DEFAULT_CHANNELS;
    want.samples = 512;  // about 11 ms at 48 kHz
    want.callback = &SdlAudioDevice::Callback;
    // The user pointer is bound once the device object exists: open paused, then start.
    SDL_AudioSpec have{};
    auto* self = new SdlAudioDevice(mixer, 0, SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "sdl");
    std::unique_ptr<SdlAudioDevice> device(self);
    want.userdata = self;
    // The sample format is not among the changes allowed, so the callback can count on floats
    // whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        error = SDL_GetError();
        device.reset();  // its destructor quits the subsystem it started
        return nullptr;
    }
    self->_device = id;
    self->_channels = have.channels;
    mixer->SetOutputFormat(have.freq, have.channels);
    SDL_PauseAudioDevice(id, 0);
    return device;
}

SdlAudioDevice::SdlAudioDevice(std::shared_ptr<AudioMixer> mixer, std::uint32_t device, std::string driver)
    : _mixer(std::move(mixer)), _device(device), _driver(std::move(driver)) {}

SdlAudioDevice::~SdlAudioDevice() {
    if (_device != 0) SDL_CloseAudioDevice(_device);  // waits for a running callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::SetPaused(bool paused) {
    if (_device != 0) SDL_PauseAudioDevice(_device, paused ? 1 : 0);
}

void SdlAudioDevice::Callback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    // `length` is in bytes: 4096 of them are 512 stereo frames. _channels must equal the mixer's
    // output channels, because Mix fills the buffer by its own count.
    const std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * static_cast<std::size_t>(self->_channels));
    self->_mixer->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace hearth
