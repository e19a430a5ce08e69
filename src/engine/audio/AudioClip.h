#pragma once
// A sound asset: interleaved samples in -1..1 with a channel count and a sample rate.
// A clip keeps its samples in one of two storages (AudioSampleFormat): 16-bit integers for
// what comes from 8- or 16-bit PCM (decoded, made from 16-bit samples, or converted from such
// a clip), half the memory of floats and no loss; floats for everything else (24- and 32-bit
// PCM, float files, clips made from floats). Every reader sees floats: Sample, GetData and
// ToFloats convert a 16-bit sample s to s / 32768, exactly what decoding it to float gives.
// Samples outside full scale (or not finite) are limited to -1..1 (or silence) when a clip is
// made or decoded.
// Clips are immutable once made and shared by the players that play them, so a clip can be
// handed to any number of players and mixer voices at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hearth {

// How a clip keeps its samples.
enum class AudioSampleFormat : std::uint8_t { Float32, Int16 };

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
public:
    // A clip of `samples` (interleaved, `channels` per frame). Returns null and logs an error
    // when the channel count or rate is not positive or the samples do not fill whole frames.
    static AudioClipPtr Create(std::string name, std::vector<float> samples, int channels, int frequency);
    // The same from 16-bit samples (full scale is 32768), kept as they are.
    static AudioClipPtr CreatePcm16(std::string name, std::vector<std::int16_t> samples, int channels, int frequency);

    // Reads a RIFF/WAVE file: PCM 8, 16, 24 or 32 bit, IEEE float 32 or 64 bit, plain or
    // extensible header, any channel count. The clip is named after the file's stem. 8- and
    // 16-bit PCM is kept as 16-bit samples, the other formats as floats.
    // A file that cannot be read gives null and one error naming the file.
    static AudioClipPtr LoadWav(const std::filesystem::path& path);
    // The same from bytes in memory; `name` names the clip and the error line.
    static AudioClipPtr DecodeWav(std::string name, std::span<const std::uint8_t> bytes);

    // The clip converted to `rate` with a band-limited (windowed-sinc) resampler, once, as a
    // new clip of the same name; the clip itself when it already has that rate (or is empty,
    // or null). The mixer's own interpolation is then left only for pitch changes. A
    // conversion that fails logs an error and gives the clip unconverted. A clip that `loops`
    // is converted as one period of an endless repeat, so its seam stays seamless (its length
    // is rounded to whole frames of the new rate). A 16-bit clip converts to a 16-bit clip
    // (the converter works in float; its output is rounded to the nearest 16-bit step).
    static AudioClipPtr Resampled(const AudioClipPtr& clip, int rate, bool loops = false);

    const std::string& Name() const { return _name; }
    int Channels() const { return _channels; }
    int Frequency() const { return _frequency; }
    // Frames (one sample per channel each).
    std::size_t Samples() const { return _frames; }
    // Seconds.
    double Length() const { return static_cast<double>(_frames) / _frequency; }

    // What one 16-bit step is worth as a float sample.
    static constexpr float PCM16_SCALE = 1.0f / 32768.0f;
    AudioSampleFormat SampleFormat() const { return _format; }
    // Interleaved samples: Samples() * Channels().
    std::size_t SampleCount() const { return _frames * static_cast<std::size_t>(_channels); }
    // The interleaved sample at `index` (< SampleCount()) as a float in -1..1.
    float Sample(std::size_t index) const {
        return _format == AudioSampleFormat::Int16 ? static_cast<float>(_pcm16[index]) * PCM16_SCALE : _floats[index];
    }
    // Copies interleaved float samples from frame `firstFrame` on into `out`, as many as fit
    // and the clip has (whole frames or not); returns how many were written.
    std::size_t GetData(std::span<float> out, std::size_t firstFrame = 0) const;
    // The whole clip as interleaved floats (a copy).
    std::vector<float> ToFloats() const;
    // The storage itself: the span of the clip's format holds SampleCount() samples, the
    // other one is empty.
    std::span<const float> FloatSamples() const { return _floats; }
    std::span<const std::int16_t> Pcm16Samples() const { return _pcm16; }
    // Bytes the samples take.
    std::size_t SampleBytes() const { return _floats.size() * sizeof(float) + _pcm16.size() * sizeof(std::int16_t); }

    AudioClip(std::string name, std::vector<float> samples, int channels, int frequency);
    AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency);

private:
    static AudioClipPtr Decode(std::string name, std::string_view label, std::span<const std::uint8_t> bytes);

    std::string _name;
    AudioSampleFormat _format;
    std::vector<float> _floats;         // Float32 clips
    std::vector<std::int16_t> _pcm16;   // Int16 clips
    int _channels;
    int _frequency;
    std::size_t _frames;
};

}  // namespace hearth
