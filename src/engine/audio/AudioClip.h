#pragma once
// A sound asset: interleaved float samples in -1..1 with a channel count and a sample rate.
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

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
public:
    // A clip of `samples` (interleaved, `channels` per frame). Returns null and logs an error
    // when the channel count or rate is not positive or the samples do not fill whole frames.
    static AudioClipPtr Create(std::string name, std::vector<float> samples, int channels, int frequency);

    // Reads a RIFF/WAVE file: PCM 8, 16, 24 or 32 bit, IEEE float 32 or 64 bit, plain or
    // extensible header, any channel count. The clip is named after the file's stem.
    // A file that cannot be read gives null and one error naming the file.
    static AudioClipPtr LoadWav(const std::filesystem::path& path);
    // The same from bytes in memory; `name` names the clip and the error line.
    static AudioClipPtr DecodeWav(std::string name, std::span<const std::uint8_t> bytes);

    // The clip converted to `rate` with a band-limited (windowed-sinc) resampler, once, as a
    // new clip of the same name; the clip itself when it already has that rate (or is empty,
    // or null). The mixer's own interpolation is then left only for pitch changes. A
    // conversion that fails logs an error and gives the clip unconverted. A clip that `loops`
    // is converted as one period of an endless repeat, so its seam stays seamless (its length
    // is rounded to whole frames of the new rate).
    static AudioClipPtr Resampled(const AudioClipPtr& clip, int rate, bool loops = false);

    const std::string& Name() const { return _name; }
    int Channels() const { return _channels; }
    int Frequency() const { return _frequency; }
    // Frames (one sample per channel each).
    std::size_t Samples() const { return _frames; }
    // Seconds.
    double Length() const { return static_cast<double>(_frames) / _frequency; }
    const std::vector<float>& Data() const { return _data; }

    AudioClip(std::string name, std::vector<float> samples, int channels, int frequency);

private:
    static AudioClipPtr Decode(std::string name, std::string_view label, std::span<const std::uint8_t> bytes);

    std::string _name;
    std::vector<float> _data;
    int _channels;
    int _frequency;
    std::size_t _frames;
};

}  // namespace hearth
