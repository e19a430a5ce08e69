/*
 * Turns WAV bytes or plain samples into immutable clips and converts clips to another sample rate.
 * LoadWav and DecodeWav both end in Decode, which walks the RIFF chunks, lets ParseFormat vet the
 * format and fills a 16-bit or a float array. Create and CreatePcm16 go through ValidShape first,
 * because the constructors divide by the channel count unchecked. Resampled builds a new clip in
 * the same storage format, so a shared clip stays as it was. On failure Resampled hands back the
 * clip it was given, the others null.
 */
#include "engine/audio/AudioClip.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/Format.h"
#include "engine/Log.h"

namespace hearth {
namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int MAX_CHANNELS = 32;
// Holds for decoded files only, and lets the header's unsigned 32-bit rate fit the clip's int.
constexpr std::uint32_t MAX_RATE = 768000;
// What a loop's conversion sees of its neighbouring periods: more than the converter's filter.
constexpr std::size_t LOOP_PAD_FRAMES = 4096;

// WAV numbers are little-endian; putting them together byte by byte works on any host and at any
// alignment. Bytes 44 AC (hex) give 0xAC44 = 44100.
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct WavFormat {
    std::uint16_t code = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

// A 24- or 32-bit PCM or a float sample (8- and 16-bit PCM stays 16-bit, see Decode).
float DecodeSample(const std::uint8_t* p, const WavFormat& f) {
    // Counts on ParseFormat having passed the format: a float has 32 or 64 bits, and Decode sends
    // only 24- and 32-bit PCM here.
    if (f.code == FORMAT_FLOAT) {
        if (f.bits == 32) {
            float v;
            std::uint32_t raw = ReadU32(p);
            std::memcpy(&v, &raw, sizeof v);
            // A NaN compares false with both limits, so clamp alone would let it through.
            return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
        std::uint64_t raw = static_cast<std::uint64_t>(ReadU32(p)) | (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &raw, sizeof v);
        return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1.0, 1.0)) : 0.0f;
    }
    if (f.bits == 24) {
        // The three bytes go to the top of the 32 bits so that their sign bit lands in the right
        // place, and the shift down by 8 then spreads it: FF FF FF becomes 0xFFFFFF00, then -1.
        std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                   static_cast<std::uint32_t>(p[1]) << 16 |
                                                   static_cast<std::uint32_t>(p[2]) << 24) >> 8;
        return static_cast<float>(v) / 8388608.0f;
    }
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(ReadU32(p))) / 2147483648.0);
}

// Parses the fmt chunk; returns an error text, or empty when the format is one we play.
std::string ParseFormat(const std::uint8_t* p, std::uint32_t size, WavFormat& f) {
    if (size < 16) return "fmt chunk too short";
    f.code = ReadU16(p);
    f.channels = ReadU16(p + 2);
    f.rate = ReadU32(p + 4);
    f.blockAlign = ReadU16(p + 12);
    f.bits = ReadU16(p + 14);
    if (f.code == FORMAT_EXTENSIBLE) {
        if (size < 40) return "extensible fmt chunk too short";
        f.code = ReadU16(p + 24);  // the sub-format GUID starts with the format code
    }
    if (f.code != FORMAT_PCM && f.code != FORMAT_FLOAT) return Format("unsupported sample format {0}", f.code);
    if (f.channels < 1 || f.channels > MAX_CHANNELS) return Format("unsupported channel count {0}", f.channels);
    if (f.rate < 1 || f.rate > MAX_RATE) return Format("unsupported sample rate {0}", f.rate);
    bool bitsOk = f.code == FORMAT_PCM ? (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)
                                       : (f.bits == 32 || f.bits == 64);
    if (!bitsOk) return Format("unsupported sample size of {0} bits", f.bits);
    // Decode counts frames by blockAlign but steps by bits / 8, so the two must agree: 24-bit
    // stereo needs 2 * 24 / 8 = 6. With the checks above this also keeps blockAlign, a divisor
    // there, from being 0.
    if (f.blockAlign != f.channels * f.bits / 8) return Format("block size {0} does not match the format", f.blockAlign);
    return {};
}

// Whether `count` interleaved samples make a clip of `channels` at `frequency`; logs why not.
bool ValidShape(const std::string& name, std::size_t count, int channels, int frequency) {
    // The channel test comes first, so the remainder is never taken by zero. No samples at all
    // pass too and make an empty clip.
    if (channels >= 1 && channels <= MAX_CHANNELS && frequency >= 1 && count % static_cast<std::size_t>(channels) == 0)
        return true;
    Log::Error(Format("Cannot make audio clip \"{0}\": {1} samples, {2} channels at {3} Hz", name, count, channels, frequency));
    return false;
}

// A float sample in -1..1 to the nearest 16-bit step (+1 is the largest step, 32767).
std::int16_t ToPcm16(float s) {
    // Undoes PCM16_SCALE, so a value that came from a 16-bit sample returns to that sample. 0.5
    // gives 16384; 1.0 gives 32768, which is cut to 32767.
    return static_cast<std::int16_t>(std::clamp(std::lrint(s * 32768.0f), -32768L, 32767L));
}

}  // namespace

// _frames is counted from _floats, since `samples` has been moved from by then; this needs _floats
// to be declared before _frames. The caller must pass at least one channel and whole frames.
AudioClip::AudioClip(std::string name, std::vector<float> samples, int channels, int frequency)
    : _name(std::move(name)),
      _format(AudioSampleFormat::Float32),
      _floats(std::move(samples)),
      _channels(channels),
      _frequency(frequency),
      _frames(_floats.size() / static_cast<std::size_t>(channels)) {}

AudioClip::AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency)
    : _name(std::move(name)),
      _format(AudioSampleFormat::Int16),
      _pcm16(std::move(samples)),
      _channels(channels),
      _frequency(frequency),
      _frames(_pcm16.size() / static_cast<std::size_t>(channels)) {}

std::size_t AudioClip::GetData(std::span<float> out, std::size_t firstFrame) const {
    const std::size_t total = SampleCount();
    // A start at or past the end becomes `total`, so nothing is copied. In a stereo clip of 100
    // frames, firstFrame 90 gives first = 180, and at most 20 samples follow.
    const std::size_t first = firstFrame < _frames ? firstFrame * static_cast<std::size_t>(_channels) : total;
    const std::size_t n = std::min(out.size(), total - first);
    if (_format == AudioSampleFormat::Int16) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(_pcm16[first + i]) * PCM16_SCALE;
    } else {
        std::copy_n(_floats.data() + first, n, out.data());
    }
    return n;
}

std::vector<float> AudioClip::ToFloats() const {
    std::vector<float> out(SampleCount());
    GetData(out);
    return out;
}

AudioClipPtr AudioClip::Create(std::string name, std::vector<float> samples, int channels, int frequency) {
    if (!ValidShape(name, samples.size(), channels, frequency)) return nullptr;
    // Clips hold full-scale samples: anything else would overflow the mix.
    for (float& s : samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    return std::make_shared<const AudioClip>(std::move(name), std::move(samples), channels, frequency);
}

// Needs no limiting pass like Create's: every 16-bit value already scales to between -1 and just
// under 1.
AudioClipPtr AudioClip::CreatePcm16(std::string name, std::vector<std::int16_t> samples, int channels, int frequency) {
    if (!ValidShape(name, samples.size(), channels, frequency)) return nullptr;
    return std::make_shared<const AudioClip>(std::move(name), std::move(samples), channels, frequency);
}

AudioClipPtr AudioClip::Resampled(const AudioClipPtr& clip, int rate, bool loops) {
    // An empty clip must leave here, as the loop layout below divides by the frame count.
    if (!clip || rate < 1 || clip->_frequency == rate || clip->_frames == 0) return clip;
    const double ratio = static_cast<double>(rate) / clip->_frequency;
    // The converter takes only a limited range of ratios. The caller then gets the clip at its old
    // rate, so Frequency() tells the real rate, not the `rate` asked for.
    if (!src_is_valid_ratio(ratio)) {
        Log::Error(Format("Cannot convert audio clip \"{0}\" from {1} Hz to {2} Hz", clip->_name, clip->_frequency, rate));
        return clip;
    }
    const std::size_t channels = static_cast<std::size_t>(clip->_channels);
    // A loop is converted as one period of an endless signal: its end runs on into its start
    // (and its start follows its end) through the filter, so the seam stays seamless.
    const std::size_t frames = clip->_frames;
    // Padding of a whole number of frames at both rates keeps the period's start on a frame.
    const std::size_t step = static_cast<std::size_t>(clip->_frequency / std::gcd(clip->_frequency, rate));
    // Rounds the padding up to a multiple of `step`, the fewest source frames that last a whole
    // number of output frames. From 44100 to 48000 Hz the gcd is 300 and step 147, so pad is 28 *
    // 147 = 4116, exactly 4480 output frames. Where step exceeds 8192, pad stays at 4096 and its
    // converted length is rounded instead.
    const std::size_t pad = !loops ? 0 : step <= 2 * LOOP_PAD_FRAMES ? (LOOP_PAD_FRAMES + step - 1) / step * step : LOOP_PAD_FRAMES;
    // The converter reads floats: a float clip's own samples when it needs no padding, else a
    // float copy (of the clip's period with its neighbours, for a loop).
    const bool pcm16 = clip->_format == AudioSampleFormat::Int16;
    std::vector<float> copied;
    if (loops) {
        copied.resize((frames + 2 * pad) * channels);
        for (std::size_t i = 0; i < frames + 2 * pad;) {
            // Maps place i of the padded buffer to a clip frame, with i == pad falling on frame 0.
            // The added periods keep the unsigned subtraction from wrapping when the clip is
            // shorter than the padding: 1000 frames and pad 4116 give (0 + 5000 - 4116) % 1000 =
            // 884 for i = 0.
            const std::size_t from = (i + frames * (pad / frames + 1) - pad) % frames;
            const std::size_t run = std::min(frames - from, frames + 2 * pad - i);
            clip->GetData(std::span<float>(copied).subspan(i * channels, run * channels), from);
            i += run;
        }
    } else if (pcm16) {
        copied = clip->ToFloats();
    }
    // A float clip that does not loop is read in place; `copied` is empty then.
    const float* input = loops || pcm16 ? copied.data() : clip->_floats.data();
    const std::size_t inputFrames = frames + 2 * pad;
    // Room for the rounded-up length and one spare frame; output_frames_gen later tells how many
    // were really written.
    const auto outFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(inputFrames) * ratio)) + 1;
    std::vector<float> out(outFrames * channels);
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = static_cast<long>(inputFrames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(outFrames);
    data.end_of_input = 1;
    data.src_ratio = ratio;
    if (const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, clip->_channels); error != 0) {
        Log::Error(Format("Cannot convert audio clip \"{0}\" from {1} Hz to {2} Hz: {3}", clip->_name,
                          clip->_frequency, rate, src_strerror(error)));
        return clip;
    }
    out.resize(static_cast<std::size_t>(data.output_frames_gen) * channels);
    if (loops) {
        // Cuts the converted padding off again and keeps one period. From 44100 to 48000 Hz,
        // `first` is 4480 and a loop of 1000 frames keeps 1088 (1088.4 rounded).
        const auto first = static_cast<std::size_t>(std::lround(static_cast<double>(pad) * ratio));
        const auto length = static_cast<std::size_t>(std::lround(static_cast<double>(frames) * ratio));
        const std::size_t available = out.size() / channels;
        const std::size_t kept = first < available ? std::min(length, available - first) : 0;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first * channels));
        out.resize(kept * channels);
    }
    // The band-limited filter rings a little above full scale on square edges.
    for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
    if (pcm16) {
        copied = {};
        std::vector<std::int16_t> samples(out.size());
        std::transform(out.begin(), out.end(), samples.begin(), ToPcm16);
        out = {};
        return std::make_shared<const AudioClip>(clip->_name, std::move(samples), clip->_channels, rate);
    }
    return std::make_shared<const AudioClip>(clip->_name, std::move(out), clip->_channels, rate);
}

AudioClipPtr AudioClip::DecodeWav(std::string name, std::span<const std::uint8_t> bytes) {
    // A copy, because `name` is moved into the call while the log lines still need the text.
    std::string label = name;
    return Decode(std::move(name), label, bytes);
}

AudioClipPtr AudioClip::Decode(std::string name, std::string_view label, std::span<const std::uint8_t> bytes) {
    auto fail = [&](std::string_view reason) -> AudioClipPtr {
        Log::Error(Format("Cannot read WAV file \"{0}\": {1}", label, reason));
        return nullptr;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail("not a RIFF/WAVE file");
    }
    std::optional<WavFormat> format;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    bool truncated = false;
    std::size_t at = 12;
    // A chunk opens with a 4-byte id and a 4-byte size. Fewer than 8 bytes left end the walk,
    // which also keeps `available` from wrapping below zero.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        std::uint32_t size = ReadU32(chunk + 4);
        std::size_t available = bytes.size() - (at + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size > available) return fail("fmt chunk runs past the end of the file");
            WavFormat f;
            std::string error = ParseFormat(chunk + 8, size, f);
            if (!error.empty()) return fail(error);
            format = f;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
            if (size > available) {
                // Writers that were cut off (or stream with an unknown size) leave a data chunk
                // shorter than its header says: play what is there.
                dataSize = available;
                truncated = true;
            }
            // The walk ends at the sample data, so a fmt chunk that comes after it is not seen and
            // the file is refused below.
            break;
        }
        if (size > available) break;
        // Chunks start at even offsets: an odd size is followed by a pad byte it does not count. A
        // 5-byte chunk moves on by 8 + 5 + 1 = 14.
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    if (!format) return fail("no fmt chunk before the sample data");
    if (!data) return fail("no data chunk");

    const WavFormat& f = *format;
    // Drops a partial last frame: 1003 bytes of 16-bit stereo make 250 frames and leave 3 bytes
    // unread.
    std::size_t frames = dataSize / static_cast<std::size_t>(f.blockAlign);
    if (truncated || dataSize % static_cast<std::size_t>(f.blockAlign) != 0) {
        Log::Warning(Format("WAV file \"{0}\" is cut short: playing its first {1} frames", label, frames));
    }
    const std::size_t count = frames * static_cast<std::size_t>(f.channels);
    const int bytesPerSample = f.bits / 8;
    const std::uint8_t* p = data;
    if (f.code == FORMAT_PCM && f.bits <= 16) {
        // 8- and 16-bit PCM keeps 16-bit samples: exact, and half of what floats take.
        std::vector<std::int16_t> samples(count);
        for (std::int16_t& s : samples) {
            // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes
            // 0 and 255 becomes 32512; 16-bit ones are signed already.
            s = f.bits == 8 ? static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) * 256)
                            : static_cast<std::int16_t>(ReadU16(p));
            p += bytesPerSample;
        }
        return std::make_shared<const AudioClip>(std::move(name), std::move(samples), f.channels, static_cast<int>(f.rate));
    }
    std::vector<float> samples(count);
    for (float& s : samples) {
        s = DecodeSample(p, f);
        p += bytesPerSample;
    }
    return std::make_shared<const AudioClip>(std::move(name), std::move(samples), f.channels, static_cast<int>(f.rate));
}

AudioClipPtr AudioClip::LoadWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error(Format("Cannot read WAV file \"{0}\": the file cannot be opened", path.string()));
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error(Format("Cannot read WAV file \"{0}\": read error", path.string()));
        return nullptr;
    }
    // Named after the file's stem; log lines name the whole path.
    return Decode(path.stem().string(), path.string(), bytes);
}

}  // namespace hearth
