// The game's sound effects, each built from noise, oscillators and filters.
#include <algorithm>

#include "Sounds.h"

namespace sfx {
namespace {

// One struck metal bar (glockenspiel-like): the free bar's inharmonic modes, each decaying
// faster the higher it rings.
double Bar(double t, double freq, double tau) {
    static const double ratios[] = {1.0, 2.756, 5.404, 8.933};
    static const double levels[] = {1.0, 0.32, 0.12, 0.05};
    double value = 0.0;
    for (int k = 0; k < 4; ++k) {
        double f = freq * ratios[k];
        if (f >= 0.45 * RATE) break;
        value += levels[k] * std::sin(TAU * f * t) * std::exp(-t * (1.0 + 1.6 * k) / tau);
    }
    double attack = std::min(1.0, t / 0.0015);
    return value * attack;
}

Stereo ToStereoWithRoom(const Buffer& dry, double wet, double room, double damping, double tailSeconds) {
    Stereo mix(dry.size() + Frames(tailSeconds));
    for (std::size_t i = 0; i < dry.size(); ++i) mix.Add(i, dry[i], 0.0);
    AddReverb(mix, wet, room, damping);
    return mix;
}

Buffer Mono(const Stereo& s) {
    Buffer out(s.Frames());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.5 * (s.left[i] + s.right[i]);
    return out;
}

}  // namespace

// A gift flung through the air: a band of noise that sweeps up and back down as it passes,
// over a soft low rush.
Buffer Whoosh() {
    const double length = 0.55;
    Buffer out(Frames(length));
    Rng rng(0x7410);
    Svf band, body;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        double x = t / length;
        // Rises quickly to a peak at a third of the sound, then trails away.
        double env = x < 0.33 ? std::pow(x / 0.33, 1.6) : std::pow(1.0 - (x - 0.33) / 0.67, 2.2);
        double sweep = 350.0 + 2600.0 * std::pow(std::sin(PI * std::min(x / 0.8, 1.0)), 2.0);
        double n = rng.Noise();
        double swish = band.Band(n, sweep, 2.2);
        double rush = body.Low(n, 420.0 + 300.0 * env, 0.7);
        out[i] = env * (1.4 * swish + 0.5 * rush);
    }
    FadeEdges(out, 0.004, 0.02);
    Normalize(out, EFFECT_PEAK);
    return out;
}

// A gift down the chimney: a quick rising major arpeggio on bright bars, left to ring.
Buffer Chime() {
    const double notes[] = {84, 88, 91, 96};  // C6 E6 G6 C7
    const double gap = 0.065;
    Buffer dry(Frames(1.3));
    for (int k = 0; k < 4; ++k) {
        double start = k * gap;
        double level = k == 3 ? 1.0 : 0.75;
        double tau = k == 3 ? 0.45 : 0.28;
        for (std::size_t i = Frames(start); i < dry.size(); ++i) {
            double t = static_cast<double>(i) / RATE - start;
            dry[i] += level * Bar(t, Midi(notes[k]), tau);
        }
    }
    Buffer out = Mono(ToStereoWithRoom(dry, 0.35, 0.78, 0.3, 0.0));
    FadeEdges(out, 0.0, 0.08);
    Normalize(out, EFFECT_PEAK);
    return out;
}

namespace {

// A brass-like voice: two detuned saws through a low-pass filter that opens with each note's
// attack, with vibrato growing on long notes.
void Brass(Buffer& out, double start, double length, double note, double level, std::uint64_t seed) {
    Rng rng(seed);
    Osc a(rng.Uniform()), b(rng.Uniform());
    Svf filter;
    double freq = Midi(note);
    std::size_t from = Frames(start), to = std::min(out.size(), Frames(start + length + 0.25));
    for (std::size_t i = from; i < to; ++i) {
        double t = static_cast<double>(i - from) / RATE;
        double vibrato = 1.0 + 0.005 * std::min(1.0, std::max(0.0, (t - 0.25) / 0.3)) * std::sin(TAU * 5.5 * t);
        double f = freq * vibrato;
        double amp = Adsr(t, length, 0.018, 0.12, 0.78, 0.14);
        double blat = 1.0 + 4.5 * std::exp(-t / 0.07);  // the bright edge of a brass attack
        double cutoff = f * (2.2 + 3.0 * amp) * blat;
        double raw = 0.5 * (a.Saw(f * 1.003) + b.Saw(f * 0.997));
        out[i] += level * amp * filter.Low(raw, cutoff, 0.9);
    }
}

}  // namespace

// The level is won: a brass fanfare (three pickup notes, a leap up the chord, a held top
// note over the full chord) with a cymbal at the arrival.
Buffer Fanfare() {
    Buffer dry(Frames(3.4));
    struct Part {
        double start, length, note, level;
    };
    const Part lead[] = {
        {0.00, 0.09, 67, 0.8}, {0.12, 0.09, 67, 0.8}, {0.24, 0.09, 67, 0.8}, {0.36, 0.42, 72, 1.0},
        {0.84, 0.12, 67, 0.8}, {0.99, 0.12, 72, 0.85}, {1.14, 0.12, 76, 0.9}, {1.29, 1.35, 79, 1.0},
    };
    std::uint64_t seed = 1;
    for (const Part& p : lead) Brass(dry, p.start, p.length, p.note, p.level, seed++);
    // Harmony under the first long note and the final chord.
    const Part harmony[] = {
        {0.36, 0.42, 64, 0.5}, {0.36, 0.42, 60, 0.45}, {1.29, 1.35, 76, 0.55},
        {1.29, 1.35, 72, 0.5}, {1.29, 1.35, 67, 0.5},  {1.29, 1.35, 48, 0.6},
    };
    for (const Part& p : harmony) Brass(dry, p.start, p.length, p.note, p.level, seed++);
    // Cymbal: bright noise with a long decay.
    Rng rng(0xC7);
    Svf hiss;
    for (std::size_t i = Frames(1.29); i < dry.size(); ++i) {
        double t = static_cast<double>(i) / RATE - 1.29;
        dry[i] += 0.35 * Strike(t, 0.002, 0.55) * hiss.High(rng.Noise(), 5500.0, 0.8);
    }
    Buffer out = Mono(ToStereoWithRoom(dry, 0.3, 0.8, 0.35, 0.0));
    FadeEdges(out, 0.002, 0.1);
    Normalize(out, EFFECT_PEAK);
    return out;
}

// A house left without a gift: a muted trombone sliding down four notes, "wah wah wah
// waaah", the last one wobbling as it dies.
Buffer Missed() {
    const double notes[] = {62, 61, 60, 59};  // D4 C#4 C4 B3
    const double lengths[] = {0.26, 0.26, 0.26, 0.8};
    Buffer out(Frames(1.85));
    double start = 0.0;
    std::uint64_t seed = 11;
    for (int k = 0; k < 4; ++k) {
        Rng rng(seed++);
        Osc a(rng.Uniform()), b(rng.Uniform());
        Svf mute;
        std::size_t from = Frames(start), to = std::min(out.size(), Frames(start + lengths[k] + 0.12));
        for (std::size_t i = from; i < to; ++i) {
            double t = static_cast<double>(i - from) / RATE;
            bool last = k == 3;
            double droop = last ? std::pow(2.0, -0.6 * std::min(1.0, t / lengths[k]) / 12.0) : 1.0;
            double wobble = last ? 1.0 + 0.018 * std::sin(TAU * 5.0 * t) * std::min(1.0, t / 0.2) : 1.0;
            double f = Midi(notes[k]) * droop * wobble;
            double amp = Adsr(t, lengths[k], 0.025, 0.1, 0.85, 0.1);
            // The plunger mute opening and closing: the "wah".
            double wah = last ? 0.5 - 0.5 * std::cos(TAU * 2.5 * t) : std::sin(PI * std::min(1.0, t / lengths[k]));
            double cutoff = f * (1.2 + 5.0 * wah * amp);
            double raw = 0.5 * (a.Saw(f * 1.002) + b.Saw(f * 0.998));
            out[i] += amp * mute.Low(raw, cutoff, 1.6);
        }
        start += lengths[k] + 0.02;
    }
    FadeEdges(out, 0.002, 0.05);
    Normalize(out, EFFECT_PEAK);
    return out;
}

// A firework shell bursting: a low thump, the blast's noise closing from bright to dull,
// and a soft echo off the houses.
Buffer FireworkBurst() {
    Buffer dry(Frames(2.0));
    Rng rng(0xB0B);
    Svf blast, rumble;
    double phase = 0.0;
    for (std::size_t i = 0; i < dry.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        double f = 45.0 + 70.0 * std::exp(-t / 0.06);
        phase += f / RATE;
        double thump = std::sin(TAU * phase) * Strike(t, 0.002, 0.16);
        double n = rng.Noise();
        double bright = blast.Low(n, 300.0 + 5200.0 * std::exp(-t / 0.12), 0.8) * Strike(t, 0.003, 0.22);
        double low = rumble.Low(n, 180.0, 0.7) * Strike(t, 0.01, 0.55);
        dry[i] = 0.9 * thump + 0.9 * bright + 1.6 * low;
    }
    // Echo: a dull copy a quarter of a second later.
    Buffer out = dry;
    OnePole dull;
    std::size_t delay = Frames(0.23);
    for (std::size_t i = delay; i < out.size(); ++i) out[i] += 0.3 * dull.Low(dry[i - delay], 900.0);
    FadeEdges(out, 0.0, 0.15);
    Normalize(out, EFFECT_PEAK);
    return out;
}

// Burning stars crackling: many tiny pops, dense at first and thinning out, over a faint fizz.
Buffer FireworkCrackle() {
    Buffer out(Frames(1.9));
    Rng rng(0xC4AC);
    double t = 0.02;
    while (t < 1.75) {
        double density = 90.0 * std::exp(-t / 0.65) + 6.0;   // pops per second
        t += -std::log(1.0 - rng.Uniform()) / density;       // Poisson arrivals
        if (t >= 1.75) break;
        double level = rng.Range(0.25, 1.0) * (0.35 + 0.65 * std::exp(-t / 0.8));
        double tone = rng.Range(1800.0, 7000.0);
        double decay = rng.Range(0.0006, 0.0025);
        Svf pop;
        std::size_t from = Frames(t), to = std::min(out.size(), from + Frames(decay * 8.0));
        for (std::size_t i = from; i < to; ++i) {
            double dt = static_cast<double>(i - from) / RATE;
            out[i] += level * std::exp(-dt / decay) * pop.Band(rng.Noise(), tone, 1.2) * 3.0;
        }
    }
    Svf fizz;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double ti = static_cast<double>(i) / RATE;
        out[i] += 0.05 * std::exp(-ti / 0.7) * fizz.High(rng.Noise(), 6000.0, 0.7);
    }
    FadeEdges(out, 0.001, 0.1);
    Normalize(out, 0.94 * EFFECT_PEAK);
    return out;
}

// An interface button: a short, bright tick with a little wooden knock under it.
Buffer Click() {
    Buffer out(Frames(0.07));
    Rng rng(0xC11C);
    Svf snap;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        double tick = std::sin(TAU * 2300.0 * t) * std::exp(-t / 0.006) + 0.35 * std::sin(TAU * 4700.0 * t) * std::exp(-t / 0.003);
        double knock = 0.5 * std::sin(TAU * 620.0 * t) * std::exp(-t / 0.012);
        double transient = snap.High(rng.Noise(), 3000.0, 0.7) * std::exp(-t / 0.0008);
        out[i] = tick + knock + 0.6 * transient;
    }
    FadeEdges(out, 0.0003, 0.01);
    Normalize(out, 0.88 * EFFECT_PEAK);
    return out;
}

}  // namespace sfx
