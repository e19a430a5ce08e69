#pragma once
// The software mixer: any number of voices, each playing one clip (float or 16-bit samples,
// read in place) with its own volume, mute and loop flag, resampled to the output rate and summed in float with the result limited to
// -1..1 (and anything not a number silenced). Stopping, pausing, restarting, destroying or
// replacing the clip of a sounding voice never cuts the wave: what was playing fades out over
// a few milliseconds on a tail of its own, while the voice itself changes at once. A resumed
// voice fades in over its first buffer. The output device pulls mixed frames from its own thread (Mix); the main thread
// changes voices through short critical sections that never allocate or call out, so the
// device thread waits at most for one of those. Mix itself never allocates, logs or blocks
// on anything else.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace hearth {

class AudioMixer {
public:
    using VoiceId = std::uint32_t;
    static constexpr VoiceId NO_VOICE = 0xFFFFFFFFu;
    static constexpr int DEFAULT_RATE = 48000;
    static constexpr int DEFAULT_CHANNELS = 2;
    // The fade-out of a stop, pause or clip replacement.
    static constexpr double RAMP_SECONDS = 0.005;
    // Fade-outs that can sound at once; beyond that a stop cuts.
    static constexpr std::size_t MAX_TAILS = 32;

    explicit AudioMixer(int rate = DEFAULT_RATE, int channels = DEFAULT_CHANNELS);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The output format, set by the device that opens (playing voices keep their place).
    void SetOutputFormat(int rate, int channels);
    int OutputRate() const;
    int OutputChannels() const;

    // Voices (main thread). A new voice is stopped, at volume 1, unmuted, not looping, with
    // no clip. A destroyed voice's id may be handed out again.
    VoiceId CreateVoice();
    void DestroyVoice(VoiceId voice);

    // Setting a clip stops the voice and rewinds it.
    void SetClip(VoiceId voice, AudioClipPtr clip);
    const AudioClipPtr& Clip(VoiceId voice) const;
    // Starts the clip from the beginning (a voice without a clip stays stopped).
    void Play(VoiceId voice);
    // Stops and rewinds.
    void Stop(VoiceId voice);
    // Holds a playing voice where it is; Resume carries on from there.
    void Pause(VoiceId voice);
    void Resume(VoiceId voice);
    void SetVolume(VoiceId voice, float volume);
    void SetMute(VoiceId voice, bool mute);
    void SetLoop(VoiceId voice, bool loop);
    // Seconds into the clip; clamped to the clip.
    void SetTime(VoiceId voice, double seconds);
    double Time(VoiceId voice) const;
    // Playing and not paused; false once a clip that does not loop has ended.
    bool IsPlaying(VoiceId voice) const;
    bool IsPaused(VoiceId voice) const;

    std::size_t VoiceCount() const;
    std::size_t PlayingCount() const;

    // Device thread: writes `frames` mixed frames (OutputChannels() interleaved floats each)
    // to `out`, moving every playing voice on.
    void Mix(float* out, std::size_t frames);
    // Moves every playing voice on by `frames` output frames without making sound (the null
    // device): the same ends and loops as Mix.
    void Advance(std::size_t frames);

private:
    enum class State : std::uint8_t { Free, Stopped, Playing, Paused };

    struct Voice {
        const AudioClip* clip = nullptr;  // kept alive by _clips on the main thread
        std::uint64_t position = 0;       // source frames, 32.32 fixed point
        float volume = 1.0f;
        float appliedGain = 0.0f;         // gain at the end of the last mix, for smooth changes
        bool fresh = false;               // started since the last mix: no ramp
        std::uint32_t fadeLeft = 0;       // tails: output frames left of the fade-out
        bool mute = false;
        bool loop = false;
        State state = State::Free;
    };

    Voice* Find(VoiceId voice);
    const Voice* Find(VoiceId voice) const;
    float TargetGain(const Voice& v) const { return v.mute ? 0.0f : v.volume; }
    void MixVoice(Voice& v, float* out, std::size_t frames);
    void MixTail(Voice& t, float* out, std::size_t frames);
    // Adds `frames` frames of the voice from its position at a gain going from `gain` by
    // `gainStep` a frame; false when a clip that does not loop ended (the voice is stopped).
    bool MixFrames(Voice& v, float* out, std::size_t frames, float gain, float gainStep);
    // MixFrames over the clip's own storage (float or 16-bit samples, read as floats).
    template <typename SampleType>
    bool MixSamples(Voice& v, const SampleType* data, float* out, std::size_t frames, float gain, float gainStep);
    // Under the lock: hands what a sounding voice plays to a free tail that fades it out.
    // The tail's number, or -1 when nothing was heard yet, nothing is audible or no tail is
    // free. The caller then keeps the clip alive for it with RetainForTail, outside the lock.
    int StartTail(const Voice& v);
    void RetainForTail(int tail, VoiceId voice);
    void AdvanceVoice(Voice& v, std::size_t frames);
    std::uint64_t Step(const AudioClip& clip) const;

    mutable std::mutex _lock;
    std::vector<Voice> _voices;        // guarded by _lock
    std::vector<Voice> _tails;         // guarded by _lock; MAX_TAILS, made once
    int _rate;
    int _channels;
    // Main thread only.
    std::vector<AudioClipPtr> _clips;  // the clip of each voice
    std::vector<AudioClipPtr> _tailClips;  // the clip each tail plays (kept after it ends)
    std::vector<VoiceId> _freeVoices;
};

}  // namespace hearth
