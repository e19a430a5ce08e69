#pragma once
// Small synthesis toolkit for the sound generator: oscillators, envelopes, filters, a plucked
// string, a reverb and a note sequencer. Everything is deterministic: noise comes from a
// seeded generator of our own, never from the clock or the standard library's distributions.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sfx {

constexpr int RATE = 48000;
constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

using Buffer = std::vector<double>;

struct Stereo {
public:
    Buffer left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0), right(frames, 0.0) {}
    std::size_t Frames() const { return left.size(); }
    // Adds a mono sample at `frame` with equal-power panning (-1 left .. 1 right).
    void Add(std::size_t frame, double value, double pan) {
        if (frame >= left.size()) return;
        if (pan != _pan) {
            double angle = (pan + 1.0) * PI / 4.0;
            _pan = pan;
            _gainLeft = std::cos(angle);
            _gainRight = std::sin(angle);
        }
        left[frame] += value * _gainLeft;
        right[frame] += value * _gainRight;
    }

private:
    double _pan = 0.0;
    double _gainLeft = std::cos(PI / 4.0);
    double _gainRight = std::sin(PI / 4.0);
};

inline std::size_t Frames(double seconds) { return static_cast<std::size_t>(std::lround(seconds * RATE)); }
inline double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// splitmix64: a fixed sequence for a fixed seed on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : _state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    double Noise() { return 2.0 * Uniform() - 1.0; }

private:
    std::uint64_t _state;
};

// Band-limited oscillator (polyBLEP) for saws and pulses; sine and triangle are plain.
class Osc {
public:
    explicit Osc(double phase = 0.0) : _phase(phase) {}
    double Sine(double freq) { return std::sin(TAU * Advance(freq)); }
    double Saw(double freq);
    double Pulse(double freq, double width);
    double Triangle(double freq) {
        double p = Advance(freq);
        return 4.0 * std::fabs(p - 0.5) - 1.0;
    }

private:
    // Returns the phase before stepping, in [0, 1).
    double Advance(double freq) {
        double p = _phase;
        _dt = freq / RATE;
        _phase += _dt;
        _phase -= std::floor(_phase);
        return p;
    }
    double _phase;
    double _dt = 0.0;
};

// Simper's trapezoidal state-variable filter: stable under fast cutoff sweeps.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out Process(double x, double cutoff, double q);
    double Low(double x, double cutoff, double q = 0.707) { return Process(x, cutoff, q).low; }
    double Band(double x, double cutoff, double q = 0.707) { return Process(x, cutoff, q).band; }
    double High(double x, double cutoff, double q = 0.707) { return Process(x, cutoff, q).high; }

private:
    double _ic1 = 0.0, _ic2 = 0.0;
};

class OnePole {
public:
    double Low(double x, double cutoff) {
        double a = 1.0 - std::exp(-TAU * cutoff / RATE);
        _z += a * (x - _z);
        return _z;
    }
    double High(double x, double cutoff) { return x - Low(x, cutoff); }

private:
    double _z = 0.0;
};

// A sum of exponentially decaying sines (struck and plucked tones), computed by rotating
// each partial's phasor once per sample instead of calling sin and exp.
struct Partial {
    double freq, level, tau;
};
// Fills `out` (length frames) with the partials, each starting at phase 0.
void DampedPartials(const std::vector<Partial>& partials, Buffer& out);

// Attack, decay to a sustain level, hold until `length`, then release.
double Adsr(double t, double length, double attack, double decay, double sustain, double release);
// Rises over `attack`, then falls exponentially with time constant `tau`.
double Strike(double t, double attack, double tau);

// A small stereo reverb (parallel combs into allpasses, Schroeder/Moorer style).
class Reverb {
public:
    Reverb(double roomSize, double damping);
    void Process(double inLeft, double inRight, double& outLeft, double& outRight);

private:
    struct Comb {
        Buffer line;
        std::size_t at = 0;
        double store = 0.0;
    };
    struct Allpass {
        Buffer line;
        std::size_t at = 0;
    };
    static double Run(Comb& c, double x, double feedback, double damping);
    static double Run(Allpass& a, double x);
    std::vector<Comb> _combsL, _combsR;
    std::vector<Allpass> _allpassL, _allpassR;
    double _feedback, _damping;
};

// Adds the reverberated signal to `mix` (wet level `wet`).
void AddReverb(Stereo& mix, double wet, double roomSize, double damping);

// A note of a melody or part: start and length in beats, MIDI note, velocity 0..1.
struct NoteEvent {
    double start;
    double length;
    double note;
    double velocity;
};

// Parses "E5:1 G5:0.5 R:1 | C#4:2 ..." into notes (R is a rest; '|' marks bars and is
// ignored), laid end to end from `startBeat`.
std::vector<NoteEvent> ParseMelody(std::string_view text, double startBeat = 0.0, double velocity = 0.8);

// Peak levels. The game's mixer sums the music and every effect that plays at the same
// moment and limits the sum to full scale, so each clip leaves room for the others: the
// music under one effect at its loudest stays below full scale, and the usual pile-ups (a
// win fanfare over a firework burst over the music) stay close to it without clipping.
constexpr double EFFECT_PEAK = 0.55;
constexpr double MUSIC_PEAK = 0.42;

// Scales the buffer so that its highest absolute sample is `peak`.
void Normalize(Buffer& samples, double peak);
void Normalize(Stereo& samples, double peak);
// A few milliseconds of fade at both ends, so a sound never starts or ends with a click.
void FadeEdges(Buffer& samples, double fadeInSeconds, double fadeOutSeconds);

// Makes a music loop seamless: what was rendered past `loopFrames` (reverb tails, ringing
// notes) is folded back onto the start, and the buffer is cut to exactly one loop.
void FoldLoop(Stereo& mix, std::size_t loopFrames);

}  // namespace sfx
