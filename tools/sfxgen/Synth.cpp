/*
 * Turns notes and noise into finished audio: oscillators, filters and envelopes are evaluated
 * sample by sample, and whole-buffer steps then add reverb, set the level, fade the ends or close
 * a loop. Times are in seconds and frequencies in hertz, converted with RATE. Oscillators, filters
 * and the reverb carry state from one sample to the next, so each voice needs its own object, fed
 * in time order. The envelopes depend on their arguments alone.
 */
#include "Synth.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace sfx {
namespace {

// The polyBLEP residual that removes the step's aliasing near a discontinuity.
double Blep(double t, double dt) {
    // t is the phase from 0 to 1 and dt the phase step per sample. Only the sample on either side
    // of the wrap is corrected: with dt 0.01, phase 0.995 gives 0.25 and phase 0.005 gives -0.25.
    // A step of zero has no edge to smooth and would divide by zero.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

double Osc::Saw(double freq) {
    double p = Advance(freq);
    // The plain ramp falls from 1 to -1 at the wrap. Subtracting the residual pulls both sides
    // towards 0, which softens the jump.
    return 2.0 * p - 1.0 - Blep(p, _dt);
}

double Osc::Pulse(double freq, double width) {
    double p = Advance(freq);
    double value = p < width ? 1.0 : -1.0;
    value += Blep(p, _dt);
    // Shifts the phase so that the falling edge at width lands on 0, where Blep expects a step.
    // With width 0.32, phase 0.5 becomes 0.18. This edge goes down, hence the subtraction, while
    // the rising edge at 0 is added.
    double q = p + 1.0 - width;
    q -= std::floor(q);
    value -= Blep(q, _dt);
    // A pulse of width w averages 2w - 1: take that off, so narrow pulses carry no DC offset.
    return value - (2.0 * width - 1.0);
}

// One step of a state-variable filter that yields low, band and high outputs together.
// Coefficients are worked out anew on each call, so callers may sweep the cutoff per sample.
Svf::Out Svf::Process(double x, double cutoff, double q) {
    // Keeps tan() below its pole at half the sample rate, however far a caller's sweep goes.
    cutoff = std::clamp(cutoff, 10.0, 0.45 * RATE);
    double g = std::tan(PI * cutoff / RATE);
    double k = 1.0 / std::max(q, 0.05);
    double a1 = 1.0 / (1.0 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = x - _ic2;
    double v1 = a1 * _ic1 + a2 * v3;
    double v2 = _ic2 + a2 * _ic1 + a3 * v3;
    // The two integrator states feed the next call, so skipping or repeating samples changes the
    // output.
    _ic1 = 2.0 * v1 - _ic1;
    _ic2 = 2.0 * v2 - _ic2;
    return {v2, v1, x - k * v1 - v2};
}

// Overwrites the buffer with a sum of decaying sines; its size sets the duration. Each partial is
// a point rotated and shrunk by a fixed factor per sample, which saves calling sin() and exp()
// each time.
void DampedPartials(const std::vector<Partial>& partials, Buffer& out) {
    std::fill(out.begin(), out.end(), 0.0);
    for (const Partial& p : partials) {
        // Partials this high would come close to or pass half the sample rate and alias. A zero
        // level would never meet the stop test below.
        if (p.freq >= 0.45 * RATE || p.level == 0.0) continue;
        const double w = TAU * p.freq / RATE;
        const double r = std::exp(-1.0 / (p.tau * RATE));
        const double stepRe = r * std::cos(w), stepIm = r * std::sin(w);
        double re = p.level, im = 0.0;
        for (double& sample : out) {
            // The imaginary part is the sine, so each partial starts at zero without a click.
            sample += im;
            const double nextRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = nextRe;
            if (std::fabs(re) + std::fabs(im) < 1e-7 * p.level) break;
        }
    }
}

double Adsr(double t, double length, double attack, double decay, double sustain, double release) {
    if (t < 0.0) return 0.0;
    auto held = [&](double at) {
        if (at < attack) return at / attack;
        if (at < attack + decay) return 1.0 - (1.0 - sustain) * (at - attack) / decay;
        return sustain;
    };
    if (t < length) return held(t);
    // Release starts from the level actually reached, so a note that ends during attack or decay
    // doesn't jump. With attack 0.018, decay 0.12, sustain 0.78 and length 0.09, that is 0.868. It
    // then falls along a squared curve; release must be above zero.
    double level = held(length);
    double r = (t - length) / release;
    return r >= 1.0 ? 0.0 : level * (1.0 - r) * (1.0 - r);
}

double Strike(double t, double attack, double tau) {
    if (t < 0.0) return 0.0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

// Line lengths are in samples. The right channel's are 23 longer, so the two sides differ even for
// mono input. roomSize is used directly as comb feedback and must stay below 1 for the tail to die
// away.
Reverb::Reverb(double roomSize, double damping) : _feedback(roomSize), _damping(damping) {
    static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allpasses[] = {556, 441, 341, 225};
    const int spread = 23;
    for (int length : combs) {
        _combsL.push_back(Comb{Buffer(static_cast<std::size_t>(length), 0.0)});
        _combsR.push_back(Comb{Buffer(static_cast<std::size_t>(length + spread), 0.0)});
    }
    for (int length : allpasses) {
        _allpassL.push_back(Allpass{Buffer(static_cast<std::size_t>(length), 0.0)});
        _allpassR.push_back(Allpass{Buffer(static_cast<std::size_t>(length + spread), 0.0)});
    }
}

double Reverb::Run(Comb& c, double x, double feedback, double damping) {
    double out = c.line[c.at];
    // A low-pass inside the feedback path: higher damping makes treble fade sooner than bass on
    // each pass.
    c.store = out * (1.0 - damping) + c.store * damping;
    c.line[c.at] = x + c.store * feedback;
    if (++c.at == c.line.size()) c.at = 0;
    return out;
}

double Reverb::Run(Allpass& a, double x) {
    double delayed = a.line[a.at];
    double out = delayed - x;
    a.line[a.at] = x + delayed * 0.5;
    if (++a.at == a.line.size()) a.at = 0;
    return out;
}

void Reverb::Process(double inLeft, double inRight, double& outLeft, double& outRight) {
    // The combs run in parallel and build up, so the input is scaled down. At feedback 0.82, a
    // constant signal grows about 5.6 times in each of the eight.
    double input = (inLeft + inRight) * 0.015;
    double l = 0.0, r = 0.0;
    for (auto& c : _combsL) l += Run(c, input, _feedback, _damping);
    for (auto& c : _combsR) r += Run(c, input, _feedback, _damping);
    for (auto& a : _allpassL) l = Run(a, l);
    for (auto& a : _allpassR) r = Run(a, r);
    outLeft = l;
    outRight = r;
}

// Adds the wet signal over the unchanged dry one. The length stays the same, so the caller must
// leave silence at the end for the tail.
void AddReverb(Stereo& mix, double wet, double roomSize, double damping) {
    Reverb reverb(roomSize, damping);
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        double l, r;
        reverb.Process(mix.left[i], mix.right[i], l, r);
        mix.left[i] += wet * l;
        mix.right[i] += wet * r;
    }
}

// Reads "pitch:length" tokens into notes placed one after another; "R" is a rest that only moves
// the beat on. "F#5:0.5" gives step 5 plus 1 in octave 5, so 12 * 6 + 6 = 78.
std::vector<NoteEvent> ParseMelody(std::string_view text, double startBeat, double velocity) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    std::vector<NoteEvent> notes;
    double beat = startBeat;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '|')) ++i;
        if (i >= text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '|') ++end;
        std::string token(text.substr(i, end - i));
        i = end;
        std::size_t colon = token.find(':');
        if (colon == std::string::npos) throw std::runtime_error("melody token without length: " + token);
        double length = std::strtod(token.c_str() + colon + 1, nullptr);
        std::string pitch = token.substr(0, colon);
        if (pitch != "R") {
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(pitch[0])));
            if (letter < 'A' || letter > 'G') throw std::runtime_error("bad note: " + token);
            int semitone = steps[letter - 'A'];
            std::size_t at = 1;
            if (at < pitch.size() && pitch[at] == '#') semitone += 1, ++at;
            else if (at < pitch.size() && pitch[at] == 'b') semitone -= 1, ++at;
            int octave = std::atoi(pitch.c_str() + at);
            notes.push_back({beat, length, static_cast<double>(12 * (octave + 1) + semitone), velocity});
        }
        beat += length;
    }
    return notes;
}

void Normalize(Buffer& samples, double peak) {
    double highest = 0.0;
    for (double s : samples) highest = std::max(highest, std::fabs(s));
    // Silence is left alone, as the gain would divide by zero.
    if (highest <= 0.0) return;
    double gain = peak / highest;
    for (double& s : samples) s *= gain;
}

// Both channels share one gain, which preserves the stereo balance.
void Normalize(Stereo& samples, double peak) {
    double highest = 0.0;
    for (std::size_t i = 0; i < samples.Frames(); ++i) {
        highest = std::max({highest, std::fabs(samples.left[i]), std::fabs(samples.right[i])});
    }
    if (highest <= 0.0) return;
    double gain = peak / highest;
    for (std::size_t i = 0; i < samples.Frames(); ++i) {
        samples.left[i] *= gain;
        samples.right[i] *= gain;
    }
}

void FadeEdges(Buffer& samples, double fadeInSeconds, double fadeOutSeconds) {
    // Fades are capped at the buffer's size, and a length of zero skips its loop.
    std::size_t in = std::min(Frames(fadeInSeconds), samples.size());
    std::size_t out = std::min(Frames(fadeOutSeconds), samples.size());
    for (std::size_t i = 0; i < in; ++i) samples[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (std::size_t i = 0; i < out; ++i) samples[samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

// Adds what lies past the loop point onto the start, so the tail is heard when the loop repeats.
// The modulo lets a tail longer than the loop wrap more than once; loopFrames must not be zero.
void FoldLoop(Stereo& mix, std::size_t loopFrames) {
    for (std::size_t i = loopFrames; i < mix.Frames(); ++i) {
        mix.left[i % loopFrames] += mix.left[i];
        mix.right[i % loopFrames] += mix.right[i];
    }
    mix.left.resize(loopFrames);
    mix.right.resize(loopFrames);
}

}  // namespace sfx
