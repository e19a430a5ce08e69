#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace hearth {
namespace {

constexpr int FRAC_BITS = 32;
constexpr std::uint64_t ONE = std::uint64_t{1} << FRAC_BITS;
constexpr std::uint64_t FRAC_MASK = ONE - 1;
constexpr float FRAC_SCALE = 1.0f / static_cast<float>(ONE);

const AudioClipPtr NO_CLIP;

// A clip's sample as a float: 16-bit steps scale exactly (by a power of two), so a 16-bit
// clip mixes bit for bit like the float clip decoded from the same samples.
inline float ToFloat(float s) { return s; }
inline float ToFloat(std::int16_t s) { return static_cast<float>(s) * AudioClip::PCM16_SCALE; }

}  // namespace

AudioMixer::AudioMixer(int rate, int channels)
    : _tails(MAX_TAILS), _rate(std::max(rate, 1)), _channels(std::clamp(channels, 1, 32)), _tailClips(MAX_TAILS) {}

int AudioMixer::StartTail(const Voice& v) {
    if (v.state != State::Playing || v.fresh || v.clip == nullptr || v.appliedGain <= 0.0f) return -1;
    for (std::size_t i = 0; i < _tails.size(); ++i) {
        Voice& t = _tails[i];
        if (t.state == State::Playing) continue;
        t = v;
        t.fadeLeft = static_cast<std::uint32_t>(std::max(1.0, std::round(RAMP_SECONDS * _rate)));
        return static_cast<int>(i);
    }
    return -1;
}

void AudioMixer::RetainForTail(int tail, VoiceId voice) {
    if (tail < 0) return;
    // The tail's earlier clip (its fade ended before the tail was taken again) goes here,
    // outside the lock.
    AudioClipPtr earlier = std::exchange(_tailClips[static_cast<std::size_t>(tail)], _clips[voice]);
}

void AudioMixer::SetOutputFormat(int rate, int channels) {
    std::lock_guard guard(_lock);
    _rate = std::max(rate, 1);
    _channels = std::clamp(channels, 1, 32);
}

int AudioMixer::OutputRate() const {
    std::lock_guard guard(_lock);
    return _rate;
}

int AudioMixer::OutputChannels() const {
    std::lock_guard guard(_lock);
    return _channels;
}

AudioMixer::Voice* AudioMixer::Find(VoiceId voice) {
    return voice < _voices.size() && _voices[voice].state != State::Free ? &_voices[voice] : nullptr;
}

const AudioMixer::Voice* AudioMixer::Find(VoiceId voice) const {
    return const_cast<AudioMixer*>(this)->Find(voice);
}

AudioMixer::VoiceId AudioMixer::CreateVoice() {
    if (!_freeVoices.empty()) {
        VoiceId id = _freeVoices.back();
        _freeVoices.pop_back();
        std::lock_guard guard(_lock);
        _voices[id] = Voice{};
        _voices[id].state = State::Stopped;
        return id;
    }
    // Only this thread resizes _voices, so its size and capacity can be read without the lock.
    // Growing moves the voices into a bigger array: allocate outside the lock, copy and swap
    // inside it, free the old array outside it, so the device thread never waits on the heap.
    std::vector<Voice> grown;
    if (_voices.size() == _voices.capacity()) grown.reserve(std::max<std::size_t>(16, _voices.size() * 2));
    VoiceId id = static_cast<VoiceId>(_voices.size());
    {
        std::lock_guard guard(_lock);
        if (grown.capacity() > _voices.capacity()) {
            grown.assign(_voices.begin(), _voices.end());
            _voices.swap(grown);
        }
        _voices.emplace_back();
        _voices.back().state = State::Stopped;
    }
    _clips.emplace_back();
    return id;
}

void AudioMixer::DestroyVoice(VoiceId voice) {
    if (voice >= _clips.size()) return;
    int tail = -1;
    {
        std::lock_guard guard(_lock);
        if (_voices[voice].state == State::Free) return;
        tail = StartTail(_voices[voice]);
        _voices[voice] = Voice{};
    }
    RetainForTail(tail, voice);
    // The clip is released outside the lock, after the device can no longer read it.
    AudioClipPtr released = std::move(_clips[voice]);
    _clips[voice] = nullptr;
    _freeVoices.push_back(voice);
}

void AudioMixer::SetClip(VoiceId voice, AudioClipPtr clip) {
    if (voice >= _clips.size()) return;
    int tail = -1;
    {
        std::lock_guard guard(_lock);
        Voice* v = Find(voice);
        if (!v) return;
        tail = StartTail(*v);
        v->clip = clip.get();
        v->position = 0;
        v->state = State::Stopped;
    }
    RetainForTail(tail, voice);
    std::swap(_clips[voice], clip);  // the old clip is released here, outside the lock
}

const AudioClipPtr& AudioMixer::Clip(VoiceId voice) const {
    return voice < _clips.size() ? _clips[voice] : NO_CLIP;
}

void AudioMixer::Play(VoiceId voice) {
    int tail = -1;
    {
        std::lock_guard guard(_lock);
        Voice* v = Find(voice);
        if (!v || v->clip == nullptr) return;
        tail = StartTail(*v);  // a restart fades out what was playing
        v->position = 0;
        v->state = State::Playing;
        v->fresh = true;  // a start is not faded in: the clip begins as it was made
    }
    RetainForTail(tail, voice);
}

void AudioMixer::Stop(VoiceId voice) {
    int tail = -1;
    {
        std::lock_guard guard(_lock);
        Voice* v = Find(voice);
        if (!v) return;
        tail = StartTail(*v);
        v->position = 0;
        v->state = State::Stopped;
    }
    RetainForTail(tail, voice);
}

void AudioMixer::Pause(VoiceId voice) {
    int tail = -1;
    {
        std::lock_guard guard(_lock);
        Voice* v = Find(voice);
        if (!v || v->state != State::Playing) return;
        tail = StartTail(*v);
        v->state = State::Paused;
    }
    RetainForTail(tail, voice);
}

void AudioMixer::Resume(VoiceId voice) {
    std::lock_guard guard(_lock);
    Voice* v = Find(voice);
    if (v && v->state == State::Paused) {
        // Carries on mid-wave: fades in over the first buffer from where it was held.
        v->state = State::Playing;
        v->fresh = false;
        v->appliedGain = 0.0f;
    }
}

void AudioMixer::SetVolume(VoiceId voice, float volume) {
    if (!std::isfinite(volume)) volume = 0.0f;
    std::lock_guard guard(_lock);
    if (Voice* v = Find(voice)) v->volume = std::max(volume, 0.0f);
}

void AudioMixer::SetMute(VoiceId voice, bool mute) {
    std::lock_guard guard(_lock);
    if (Voice* v = Find(voice)) v->mute = mute;
}

void AudioMixer::SetLoop(VoiceId voice, bool loop) {
    std::lock_guard guard(_lock);
    if (Voice* v = Find(voice)) v->loop = loop;
}

void AudioMixer::SetTime(VoiceId voice, double seconds) {
    std::lock_guard guard(_lock);
    Voice* v = Find(voice);
    if (!v || v->clip == nullptr) return;
    const std::uint64_t length = static_cast<std::uint64_t>(v->clip->Samples()) << FRAC_BITS;
    if (length == 0 || !std::isfinite(seconds) || seconds <= 0.0) {
        v->position = 0;
        return;
    }
    const double position = seconds * v->clip->Frequency() * static_cast<double>(ONE);
    v->position = position >= static_cast<double>(length) ? length - 1 : static_cast<std::uint64_t>(position);
}

double AudioMixer::Time(VoiceId voice) const {
    std::lock_guard guard(_lock);
    const Voice* v = Find(voice);
    if (!v || v->clip == nullptr) return 0.0;
    return static_cast<double>(v->position) / static_cast<double>(ONE) / v->clip->Frequency();
}

bool AudioMixer::IsPlaying(VoiceId voice) const {
    std::lock_guard guard(_lock);
    const Voice* v = Find(voice);
    return v && v->state == State::Playing;
}

bool AudioMixer::IsPaused(VoiceId voice) const {
    std::lock_guard guard(_lock);
    const Voice* v = Find(voice);
    return v && v->state == State::Paused;
}

std::size_t AudioMixer::VoiceCount() const { return _clips.size() - _freeVoices.size(); }

std::size_t AudioMixer::PlayingCount() const {
    std::lock_guard guard(_lock);
    return static_cast<std::size_t>(
        std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.state == State::Playing; }));
}

std::uint64_t AudioMixer::Step(const AudioClip& clip) const {
    return (static_cast<std::uint64_t>(clip.Frequency()) << FRAC_BITS) / static_cast<std::uint64_t>(_rate);
}

void AudioMixer::Mix(float* out, std::size_t frames) {
    std::lock_guard guard(_lock);
    const std::size_t outChannels = static_cast<std::size_t>(_channels);
    std::memset(out, 0, frames * outChannels * sizeof(float));
    for (Voice& v : _voices) {
        if (v.state == State::Playing) MixVoice(v, out, frames);
    }
    for (Voice& t : _tails) {
        if (t.state == State::Playing) MixTail(t, out, frames);
    }
    // Summing happens in float, so loud passages never wrap; the sum is limited to the
    // device's full scale here, and anything that is not a number becomes silence.
    for (std::size_t i = 0, n = frames * outChannels; i < n; ++i) {
        const float s = out[i];
        out[i] = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : (s == s ? s : 0.0f));
    }
}

void AudioMixer::Advance(std::size_t frames) {
    std::lock_guard guard(_lock);
    for (Voice& v : _voices) {
        if (v.state == State::Playing) AdvanceVoice(v, frames);
    }
    for (Voice& t : _tails) {
        if (t.state != State::Playing) continue;
        if (frames >= t.fadeLeft) {
            t = Voice{};
        } else {
            t.fadeLeft -= static_cast<std::uint32_t>(frames);
            t.appliedGain -= t.appliedGain * static_cast<float>(frames) / static_cast<float>(t.fadeLeft + frames);
        }
    }
}

void AudioMixer::AdvanceVoice(Voice& v, std::size_t frames) {
    const std::uint64_t length = static_cast<std::uint64_t>(v.clip->Samples()) << FRAC_BITS;
    v.appliedGain = TargetGain(v);
    if (length == 0) {
        v.position = 0;
        v.state = State::Stopped;
        return;
    }
    // 32.32 positions hold clips of up to 4 billion frames; a step is at most 768000/1 frames.
    v.fresh = false;
    const double moved = static_cast<double>(frames) * static_cast<double>(Step(*v.clip));
    const double end = static_cast<double>(v.position) + moved;
    if (end < static_cast<double>(length)) {
        v.position += static_cast<std::uint64_t>(frames) * Step(*v.clip);
    } else if (v.loop) {
        v.position = static_cast<std::uint64_t>(std::fmod(end, static_cast<double>(length)));
        if (v.position >= length) v.position = 0;
    } else {
        v.position = 0;
        v.state = State::Stopped;
    }
}

void AudioMixer::MixVoice(Voice& v, float* out, std::size_t frames) {
    if (v.clip->Samples() == 0) {
        v.position = 0;
        v.state = State::Stopped;
        return;
    }
    // Volume changes ramp over the buffer instead of jumping, which would click.
    const float target = TargetGain(v);
    const float gain = v.fresh ? target : v.appliedGain;
    v.fresh = false;
    MixFrames(v, out, frames, gain, (target - gain) / static_cast<float>(frames));
    v.appliedGain = target;
}

void AudioMixer::MixTail(Voice& t, float* out, std::size_t frames) {
    // Linear to silence over the fade: the last frame of it sounds at 1/fade of the start.
    const std::size_t n = std::min<std::size_t>(frames, t.fadeLeft);
    const float gainStep = -t.appliedGain / static_cast<float>(t.fadeLeft);
    const bool going = MixFrames(t, out, n, t.appliedGain, gainStep);
    t.fadeLeft -= static_cast<std::uint32_t>(n);
    t.appliedGain += gainStep * static_cast<float>(n);
    if (!going || t.fadeLeft == 0) t = Voice{};
}

bool AudioMixer::MixFrames(Voice& v, float* out, std::size_t frames, float gain, float gainStep) {
    if (v.clip->SampleFormat() == AudioSampleFormat::Int16)
        return MixSamples(v, v.clip->Pcm16Samples().data(), out, frames, gain, gainStep);
    return MixSamples(v, v.clip->FloatSamples().data(), out, frames, gain, gainStep);
}

template <typename SampleType>
bool AudioMixer::MixSamples(Voice& v, const SampleType* data, float* out, std::size_t frames, float gain, float gainStep) {
    const AudioClip& clip = *v.clip;
    const std::size_t n = clip.Samples();
    const std::size_t srcChannels = static_cast<std::size_t>(clip.Channels());
    const std::size_t outChannels = static_cast<std::size_t>(_channels);
    const std::uint64_t step = Step(clip);
    const std::uint64_t length = static_cast<std::uint64_t>(n) << FRAC_BITS;
    const std::uint64_t lastFrame = static_cast<std::uint64_t>(n - 1) << FRAC_BITS;

    std::uint64_t pos = v.position;
    std::size_t i = 0;

    // Source channel feeding output channel c: mono feeds every output; a mono output takes
    // the average of the first two source channels; otherwise channel to channel.
    auto sample = [&](std::size_t frameIndex, std::size_t c) -> float {
        const SampleType* f = data + frameIndex * srcChannels;
        if (srcChannels == 1) return ToFloat(f[0]);
        if (outChannels == 1) return 0.5f * (ToFloat(f[0]) + ToFloat(f[1]));
        return c < srcChannels ? ToFloat(f[c]) : 0.0f;
    };

    while (i < frames) {
        if (pos >= length) {
            if (!v.loop) {
                v.position = 0;
                v.state = State::Stopped;
                return false;
            }
            pos %= length;
        }
        float* o = out + i * outChannels;
        if (pos < lastFrame) {
            // Frames whose right-hand neighbour lies inside the clip: the common case.
            std::size_t run = static_cast<std::size_t>((lastFrame - pos + step - 1) / step);
            run = std::min(run, frames - i);
            if (srcChannels == 1) {
                for (std::size_t k = 0; k < run; ++k, o += outChannels, pos += step, gain += gainStep) {
                    const std::size_t idx = static_cast<std::size_t>(pos >> FRAC_BITS);
                    const float frac = static_cast<float>(pos & FRAC_MASK) * FRAC_SCALE;
                    const float s0 = ToFloat(data[idx]);
                    const float s = gain * (s0 + (ToFloat(data[idx + 1]) - s0) * frac);
                    for (std::size_t c = 0; c < outChannels; ++c) o[c] += s;
                }
            } else if (srcChannels == 2 && outChannels == 2) {
                for (std::size_t k = 0; k < run; ++k, o += 2, pos += step, gain += gainStep) {
                    const std::size_t idx = static_cast<std::size_t>(pos >> FRAC_BITS) * 2;
                    const float frac = static_cast<float>(pos & FRAC_MASK) * FRAC_SCALE;
                    const float l0 = ToFloat(data[idx]), r0 = ToFloat(data[idx + 1]);
                    o[0] += gain * (l0 + (ToFloat(data[idx + 2]) - l0) * frac);
                    o[1] += gain * (r0 + (ToFloat(data[idx + 3]) - r0) * frac);
                }
            } else {
                for (std::size_t k = 0; k < run; ++k, o += outChannels, pos += step, gain += gainStep) {
                    const std::size_t idx = static_cast<std::size_t>(pos >> FRAC_BITS);
                    const float frac = static_cast<float>(pos & FRAC_MASK) * FRAC_SCALE;
                    for (std::size_t c = 0; c < outChannels; ++c) {
                        const float s0 = sample(idx, c);
                        o[c] += gain * (s0 + (sample(idx + 1, c) - s0) * frac);
                    }
                }
            }
            i += run;
        } else {
            // The last frame interpolates towards the clip's start when looping, else silence.
            const std::size_t idx = n - 1;
            const float frac = static_cast<float>(pos & FRAC_MASK) * FRAC_SCALE;
            for (std::size_t c = 0; c < outChannels; ++c) {
                const float s0 = sample(idx, c);
                const float s1 = v.loop ? sample(0, c) : 0.0f;
                o[c] += gain * (s0 + (s1 - s0) * frac);
            }
            pos += step;
            gain += gainStep;
            ++i;
        }
    }
    // Settle a voice that ended exactly with the buffer, so it reads as ended (or wrapped) now.
    if (pos >= length) {
        if (v.loop) {
            pos %= length;
        } else {
            v.position = 0;
            v.state = State::Stopped;
            return false;
        }
    }
    v.position = pos;
    return true;
}

}  // namespace hearth
