// The game's music: two festive loops on traditional carol tunes, arranged for glockenspiel,
// lead, plucked chords, bass and sleigh bells, each rendered so that its end runs into its
// start without a seam.
#include <algorithm>
#include <map>
#include <sstream>

#include "Sounds.h"

namespace sfx {
namespace {

// Pitches are MIDI note numbers, turned into frequencies with Midi() when a note is played. Both
// loops play root and fifth 12 semitones below the values stored here, and the harp part picks
// from tones with an index modulo 3, so a chord needs at least three tones.
struct Chord {
    double root;   // bass note on the first beat
    double fifth;  // bass note on the third beat
    std::vector<double> tones;
};

// The map is built once and never changes, so ParseChords can hand out pointers into it. Equal
// names give equal addresses, which DeckTheHallsLoop relies on to tell whether two beats share a
// chord.
const std::map<std::string, Chord>& Chords() {
    static const std::map<std::string, Chord> chords = {
        {"C", {48, 55, {60, 64, 67}}},  {"F", {53, 48, {60, 65, 69}}}, {"G", {55, 50, {59, 62, 67}}},
        {"G7", {55, 50, {59, 62, 65}}}, {"D7", {50, 57, {60, 62, 66}}}, {"Am", {57, 52, {60, 64, 69}}},
    };
    return chords;
}

// Chord names, one per beat, bars separated by '|'.
std::vector<const Chord*> ParseChords(std::string_view text) {
    std::vector<const Chord*> beats;
    std::string token;
    // Tokens split on whitespace alone, so a bar line needs a space on both sides. "C|" would be
    // looked up as a chord name, and at() throws std::out_of_range for a name that is not in the
    // map.
    std::istringstream in{std::string(text)};
    while (in >> token) {
        if (token == "|") continue;
        beats.push_back(&Chords().at(token));
    }
    return beats;
}

// Collects a whole loop in one stereo buffer. Each instrument method adds its sound on top of what
// is already there, at a position given in beats. Finish has to come last, because it gives the
// buffer away.
class Arrangement {
public:
    // The extra 3 seconds hold whatever rings past the last beat, for Finish to fold back. At 132
    // beats per minute, 64 beats take 29.09 s, so the mix is 32.09 s long.
    Arrangement(double bpm, int beats, double transpose)
        : _beat(60.0 / bpm), _beats(beats), _transpose(transpose), _mix(Frames(beats * 60.0 / bpm + 3.0)) {}

    double Seconds(double beat) const { return beat * _beat; }
    double Beat() const { return _beat; }

    // A struck bar, left to ring.
    void Glock(const NoteEvent& n, double level, double pan) {
        double freq = Midi(n.note + _transpose);
        Buffer tone(Frames(1.6));
        // The written note length plays no part here: the tone rings for a fixed 1.6 s. The two
        // upper partials sit at non-integer multiples and die three and five times as fast as the
        // fundamental, which makes it sound like metal.
        DampedPartials({{freq, 1.0, 0.55}, {freq * 2.756, 0.25, 0.55 / 3.0}, {freq * 5.404, 0.07, 0.55 / 5.0}}, tone);
        std::size_t from = Frames(Seconds(n.start));
        for (std::size_t i = 0; i < tone.size(); ++i) {
            double t = static_cast<double>(i) / RATE;
            _mix.Add(from + i, level * n.velocity * tone[i] * std::min(1.0, t / 0.001), pan);
        }
    }

    // A soft pulse-wave lead that holds the note.
    void Lead(const NoteEvent& n, double level, double pan, std::uint64_t seed) {
        Rng rng(seed);
        Osc osc(rng.Uniform());
        Svf filter;
        double freq = Midi(n.note + _transpose);
        // Holding only 92% of the written length separates repeated notes. The 0.12 s added below
        // leaves room for the 0.1 s release.
        double held = Seconds(n.length) * 0.92;
        std::size_t from = Frames(Seconds(n.start)), length = Frames(held + 0.12);
        for (std::size_t i = 0; i < length; ++i) {
            double t = static_cast<double>(i) / RATE;
            // Vibrato stays off for the first 0.25 s and reaches full depth at 0.55 s, so short
            // notes stay steady.
            double vibrato = 1.0 + 0.004 * std::sin(TAU * 5.2 * t) * std::min(1.0, std::max(0.0, t - 0.25) / 0.3);
            double amp = Adsr(t, held, 0.012, 0.15, 0.65, 0.1);
            double v = filter.Low(osc.Pulse(freq * vibrato, 0.32), 2600.0 + 1800.0 * amp, 0.7);
            _mix.Add(from + i, level * n.velocity * amp * v, pan);
        }
    }

    // A plucked string (harp, guitar-like): harmonics that die away faster the higher they are.
    void Pluck(double startBeat, double note, double level, double pan, double tau, double brightness) {
        double freq = Midi(note + _transpose);
        std::vector<Partial> partials;
        for (int k = 1; k <= 8; ++k) {
            // Harmonic k starts at k to the power of -brightness, so a larger brightness value
            // gives a duller string. With tau 0.35, the first harmonic decays with 0.27 s and the
            // eighth with 0.056 s.
            partials.push_back({freq * k, std::pow(static_cast<double>(k), -brightness), tau / (0.6 + 0.7 * k)});
        }
        // The first harmonic lasts longest, with a decay time of tau / 1.3. After four tau it is
        // down to about 0.6% of its start, so the cut at the buffer's end is hardly heard.
        Buffer tone(Frames(tau * 4.0));
        DampedPartials(partials, tone);
        std::size_t from = Frames(Seconds(startBeat));
        for (std::size_t i = 0; i < tone.size(); ++i) {
            double t = static_cast<double>(i) / RATE;
            _mix.Add(from + i, level * tone[i] * std::min(1.0, t / 0.002), pan);
        }
    }

    // A round bass note: sine with a little second harmonic, plucked.
    void Bass(double startBeat, double lengthBeats, double note, double level) {
        double freq = Midi(note + _transpose);
        double held = Seconds(lengthBeats) * 0.9;
        std::size_t from = Frames(Seconds(startBeat)), length = Frames(held + 0.08);
        for (std::size_t i = 0; i < length; ++i) {
            double t = static_cast<double>(i) / RATE;
            // The factors are a 4 ms attack, a steady decay that runs even while the note is held,
            // and a linear release that reaches zero just as the 0.08 s of extra length runs out.
            double amp = std::min(1.0, t / 0.004) * std::exp(-t / 0.45) * (t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / 0.08));
            double v = std::sin(TAU * freq * t) + 0.35 * std::sin(TAU * 2.0 * freq * t) + 0.12 * std::sin(TAU * 3.0 * freq * t);
            _mix.Add(from + i, level * amp * v, 0.0);
        }
    }

    // A slow string pad under a chord.
    void Pad(double startBeat, double lengthBeats, const std::vector<double>& tones, double level, std::uint64_t seed) {
        Rng rng(seed);
        double held = Seconds(lengthBeats);
        std::size_t from = Frames(Seconds(startBeat)), length = Frames(held + 0.3);
        for (std::size_t k = 0; k < tones.size(); ++k) {
            Osc a(rng.Uniform()), b(rng.Uniform());
            OnePole warm;
            double freq = Midi(tones[k] + _transpose);
            // Spreads the tones from left to right: three tones give -0.5, 0 and 0.5, scaled to
            // -0.3, 0 and 0.3 below. The max() avoids dividing by zero for a single tone.
            double pan = -0.5 + static_cast<double>(k) / std::max<std::size_t>(1, tones.size() - 1);
            for (std::size_t i = 0; i < length; ++i) {
                double t = static_cast<double>(i) / RATE;
                // The 0.3 s release overlaps the 0.12 s attack of the next pad, so chords blend
                // without a gap.
                double amp = Adsr(t, held, 0.12, 0.2, 0.8, 0.3);
                double v = warm.Low(0.5 * (a.Saw(freq * 1.004) + b.Saw(freq * 0.996)), 1400.0);
                _mix.Add(from + i, level * amp * v, pan * 0.6);
            }
        }
    }

    // Sleigh bells: a shake of a few small bells, jittered in time.
    void Bells(double startBeat, double level, int variant) {
        // Four different shakes take turns, so that successive hits don't sound identical.
        // Variants are expected to be zero or more.
        const Buffer& shake = Shake(variant % 4);
        std::size_t from = Frames(Seconds(startBeat));
        for (std::size_t i = 0; i < shake.size(); ++i) _mix.Add(from + i, level * shake[i], 0.35);
    }

    // A soft kick drum.
    void Kick(double startBeat, double level) {
        std::size_t from = Frames(Seconds(startBeat)), length = Frames(0.3);
        double phase = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            double t = static_cast<double>(i) / RATE;
            // The pitch falls from 138 Hz towards 48 Hz. Phase is summed step by step, in cycles,
            // because the frequency changes with each sample.
            phase += (48.0 + 90.0 * std::exp(-t / 0.03)) / RATE;
            _mix.Add(from + i, level * std::sin(TAU * phase) * Strike(t, 0.002, 0.09), 0.0);
        }
    }

    // The order matters. Reverb runs first so that its tail also wraps into the loop's start, and
    // the level is set last because folding adds samples together. The mix is moved out, so the
    // object must not be used afterwards.
    Stereo Finish(double wet) {
        AddReverb(_mix, wet, 0.82, 0.35);
        FoldLoop(_mix, Frames(Seconds(_beats)));
        Normalize(_mix, MUSIC_PEAK);
        return std::move(_mix);
    }

private:
    // Renders a shake on first use and returns the stored one later. The seed depends only on the
    // variant, so the order of calls doesn't change the sound. References stay valid, since a
    // std::map doesn't move its entries when it grows.
    const Buffer& Shake(int variant) {
        auto found = _shakes.find(variant);
        if (found != _shakes.end()) return found->second;
        Rng rng(0x5EED + static_cast<std::uint64_t>(variant));
        Buffer shake(Frames(0.25));
        for (int bell = 0; bell < 7; ++bell) {
            double offset = rng.Range(0.0, 0.018);
            double freq = rng.Range(3800.0, 7600.0);
            double tau = rng.Range(0.025, 0.07);
            double amp = rng.Range(0.5, 1.0);
            std::size_t from = Frames(offset);
            for (std::size_t i = from; i < shake.size(); ++i) {
                double t = static_cast<double>(i - from) / RATE;
                double e = std::exp(-t / tau);
                if (e < 1e-4) break;
                shake[i] += amp * e * (std::sin(TAU * freq * t) + 0.5 * std::sin(TAU * freq * 1.47 * t + 1.0) +
                                       0.3 * std::sin(TAU * freq * 2.09 * t + 2.0));
            }
        }
        Svf hiss;
        for (std::size_t i = 0; i < shake.size(); ++i) {
            double t = static_cast<double>(i) / RATE;
            shake[i] += 0.6 * hiss.High(rng.Noise(), 7000.0, 0.7) * Strike(t, 0.003, 0.03);
        }
        // With the peak at 1, the level passed to Bells means the same loudness scale for each
        // variant.
        Normalize(shake, 1.0);
        return _shakes.emplace(variant, std::move(shake)).first->second;
    }

    double _beat;
    // Loop length in beats. Finish folds the mix at this point, so it has to match the length of
    // the melody and chords.
    int _beats;
    double _transpose;
    Stereo _mix;
    std::map<int, Buffer> _shakes;
};

// Each copy ends in a spaced bar line, so more chords can be appended directly: "C C C C" twice
// gives "C C C C | C C C C | ".
std::string Repeat(std::string_view bars, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += std::string(bars) + " | ";
    return text;
}

}  // namespace

// "Jingle Bells" (traditional, 1857): a bright sleigh ride at 132 beats per minute in C.
Stereo JingleBellsLoop() {
    const std::string verse = "E5:1 E5:1 E5:2 | E5:1 E5:1 E5:2 | E5:1 G5:1 C5:1.5 D5:0.5 | E5:4 |";
    const std::string melody = verse +
                               "F5:1 F5:1 F5:1.5 F5:0.5 | F5:1 E5:1 E5:1 E5:0.5 E5:0.5 | E5:1 D5:1 D5:1 E5:1 | D5:2 G5:2 |" +
                               verse +
                               "F5:1 F5:1 F5:1.5 F5:0.5 | F5:1 E5:1 E5:1 E5:0.5 E5:0.5 | G5:1 G5:1 F5:1 D5:1 | C5:4";
    const std::string chords = Repeat("C C C C", 4) + "F F F F | C C C C | D7 D7 D7 D7 | G7 G7 G7 G7 | " +
                               Repeat("C C C C", 4) + "F F F F | C C C C | G7 G7 G7 G7 | C C C C";
    // Sixteen bars of four beats. The chord text must supply at least this many names, because
    // harmony is indexed by beat without a bounds check.
    const int beats = 64;
    Arrangement a(132.0, beats, 0.0);
    std::uint64_t seed = 100;
    for (const NoteEvent& n : ParseMelody(melody)) {
        a.Lead(n, 0.30, 0.0, seed++);
        // Doubles the lead an octave higher, panned to one side.
        a.Glock({n.start, n.length, n.note + 12, n.velocity}, 0.32, 0.25);
    }
    std::vector<const Chord*> harmony = ParseChords(chords);
    for (int beat = 0; beat < beats; ++beat) {
        const Chord& c = *harmony[static_cast<std::size_t>(beat)];
        int inBar = beat % 4;
        if (inBar == 0) a.Bass(beat, 1.0, c.root - 12, 0.55);
        if (inBar == 2) a.Bass(beat, 1.0, c.fifth - 12, 0.5);
        if (inBar == 1 || inBar == 3) {
            for (double tone : c.tones) a.Pluck(beat, tone, 0.09, -0.35, 0.25, 1.1);
        }
        if (inBar == 0 || inBar == 2) a.Kick(beat, 0.45);
        // Beats two and four get the stronger shake, together with the plucked chords. Passing
        // beat * 2 here and beat * 2 + 1 below keeps the even variants on the beat and the odd
        // ones between beats.
        a.Bells(beat, inBar % 2 == 1 ? 0.22 : 0.14, beat * 2);
        a.Bells(beat + 0.5, 0.1, beat * 2 + 1);
    }
    return a.Finish(0.22);
}

// "Deck the Halls" (traditional Welsh): a warmer carol at 112 beats per minute in F, with
// harp arpeggios over a string pad.
Stereo DeckTheHallsLoop() {
    const std::string phrase = "G5:1.5 F5:0.5 E5:1 D5:1 | C5:1 D5:1 E5:1 C5:1 | D5:0.5 E5:0.5 F5:0.5 D5:0.5 E5:1.5 D5:0.5 | C5:1 B4:1 C5:2 |";
    const std::string melody = phrase + phrase +
                               "D5:1.5 E5:0.5 F5:1 D5:1 | E5:1.5 F5:0.5 G5:1 D5:1 | E5:0.5 F#5:0.5 G5:1 A5:0.5 B5:0.5 C6:1 | B5:1 A5:1 G5:2 |"
                               "G5:1.5 F5:0.5 E5:1 D5:1 | C5:1 D5:1 E5:1 C5:1 | A5:0.5 A5:0.5 A5:0.5 A5:0.5 G5:1.5 F5:0.5 | E5:1 D5:1 C5:2";
    const std::string phraseChords = "C C C G7 | C C C C | G7 G7 C G7 | C G7 C C | ";
    const std::string chords = phraseChords + phraseChords +
                               "G7 G7 G7 G7 | C C G G | Am D7 G G | G D7 G G | "
                               "C C C G7 | C C C C | F F C C | C G7 C C";
    const int beats = 64;
    // Melody and chords are written in C; the transposition of 5 semitones lifts both to F.
    Arrangement a(112.0, beats, 5.0);
    for (const NoteEvent& n : ParseMelody(melody, 0.0, 0.85)) {
        a.Pluck(n.start, n.note, 0.34 * n.velocity, 0.1, 0.5, 1.4);
        a.Glock({n.start, n.length, n.note + 12, n.velocity}, 0.2, 0.3);
    }
    std::vector<const Chord*> harmony = ParseChords(chords);
    std::uint64_t seed = 500;
    for (int beat = 0; beat < beats; ++beat) {
        const Chord& c = *harmony[static_cast<std::size_t>(beat)];
        int inBar = beat % 4;
        if (inBar == 0) a.Bass(beat, 1.6, c.root - 12, 0.55);
        if (inBar == 2) a.Bass(beat, 1.6, c.fifth - 12, 0.5);
        // Harp: the chord broken upwards in eighths.
        for (int e = 0; e < 2; ++e) {
            // Walks the three tones over the bar's eight eighths, an octave down, and lifts the
            // fourth and eighth notes by an octave. For C (60, 64, 67) that gives 48, 52, 55, 60,
            // 52, 55, 48, 64.
            double tone = c.tones[static_cast<std::size_t>((inBar * 2 + e) % 3)] - 12 + (e == 1 && inBar % 2 == 1 ? 12 : 0);
            a.Pluck(beat + 0.5 * e, tone, 0.07, -0.4, 0.35, 1.6);
        }
        // The pad holds each chord until it changes or the bar ends.
        if (inBar == 0 || harmony[static_cast<std::size_t>(beat - 1)] != &c) {
            // Counts how many beats the chord lasts without crossing the bar, which also keeps the
            // index inside harmony. "C C C G7" gives one pad of three beats and one of a single
            // beat.
            int run = 1;
            while (inBar + run < 4 && harmony[static_cast<std::size_t>(beat + run)] == &c) ++run;
            a.Pad(beat, run, c.tones, 0.045, seed++);
        }
        a.Bells(beat, inBar % 2 == 1 ? 0.12 : 0.08, beat);
    }
    return a.Finish(0.25);
}

}  // namespace sfx
