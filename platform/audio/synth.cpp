#include "platform/audio/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::audio {
namespace {

constexpr double kRate = kSynthSampleRate;
constexpr double kPi = 3.14159265358979323846;

// --- building blocks --------------------------------------------------------------------

// One cycle of a waveform, looked up with linear interpolation: far cheaper than summing
// partials with std::sin per sample, which matters for minute-long music tracks.
class Wavetable {
public:
    static constexpr int kSize = 2048;

    explicit Wavetable(std::initializer_list<std::pair<int, float>> harmonics) {
        float peak = 0.f;
        for (int i = 0; i < kSize; ++i) {
            double v = 0.0;
            for (const auto& [k, gain] : harmonics) v += gain * std::sin(2.0 * kPi * k * i / kSize);
            values_[i] = static_cast<float>(v);
            peak = std::max(peak, std::fabs(values_[i]));
        }
        for (float& v : values_) v /= peak > 0.f ? peak : 1.f;
        values_[kSize] = values_[0];
    }

    // phase in cycles, in [0, 1)
    float At(double phase) const {
        const double x = phase * kSize;
        const int i = static_cast<int>(x);
        const float f = static_cast<float>(x - i);
        return values_[i] + (values_[i + 1] - values_[i]) * f;
    }

private:
    std::array<float, kSize + 1> values_{};
};

const Wavetable& Sine() {
    static const Wavetable t{{1, 1.f}};
    return t;
}
// Round and warm: the body of pads and bass.
const Wavetable& Warm() {
    static const Wavetable t{{1, 1.f}, {2, 0.22f}, {3, 0.08f}, {4, 0.03f}};
    return t;
}
// Brighter attack of plucks; plucked notes fade from this to Warm or Sine.
const Wavetable& Bright() {
    static const Wavetable t{{1, 1.f}, {2, 0.5f}, {3, 0.33f}, {4, 0.2f}, {5, 0.12f}, {6, 0.07f}};
    return t;
}

// Small deterministic noise source (xorshift), so whooshes and drums are the same each run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.f - 1.f;
    }

private:
    std::uint32_t state_;
};

struct Tone;
struct NoiseBurst;
struct Thump;
struct NoteList;  // the notes of a clip, in the order they are mixed (below)

// A mixing buffer. Music writes with wrap-around: a note ringing past the end of the track
// continues at its start, so the loop point sounds exactly like any other moment. A mix that
// records (SetRecorder) only lists the notes given to it, in order, to be mixed later.
class Mix {
public:
    Mix(std::size_t count, bool wrap) : samples_(count, 0.f), wrap_(wrap) {}

    void SetRecorder(NoteList* notes) { recorder_ = notes; }
    NoteList* Recorder() const { return recorder_; }

    void Add(std::int64_t index, float value) {
        const auto n = static_cast<std::int64_t>(samples_.size());
        if (n == 0) return;
        if (wrap_) {
            index %= n;
            if (index < 0) index += n;
        } else if (index < 0 || index >= n) {
            return;
        }
        samples_[static_cast<std::size_t>(index)] += value;
    }
    bool Wraps() const { return wrap_; }
    std::int64_t Size() const { return static_cast<std::int64_t>(samples_.size()); }
    std::vector<float>& Samples() { return samples_; }

private:
    std::vector<float> samples_;
    bool wrap_;
    NoteList* recorder_ = nullptr;
};

void Record(NoteList& notes, const Tone& n);
void Record(NoteList& notes, const NoiseBurst& b);
void Record(NoteList& notes, const Thump& k);

std::int64_t ToIndex(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kRate)); }

// How many samples of a sound starting at `first` are worth rendering: all of it when the
// buffer wraps, else only the part inside the buffer.
std::int64_t RenderSpan(const Mix& mix, std::int64_t first, std::int64_t length) {
    if (mix.Wraps()) return std::min(length, mix.Size());
    return std::clamp<std::int64_t>(mix.Size() - first, 0, length);
}

double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A pitched note: linear attack, optional exponential decay, a hold, then a linear release
// to silence. `bright` starts on a brighter wave and fades to `wave` (a pluck).
struct Tone {
    double start = 0.0;   // seconds
    double freq = 440.0;  // Hz
    float amp = 0.3f;
    double attack = 0.004;  // seconds
    double hold = 0.1;      // seconds after the attack before the release
    double release = 0.05;  // seconds
    double decay = 0.0;     // time constant in seconds; 0: no decay
    const Wavetable* wave = nullptr;
    const Wavetable* bright = nullptr;
    double brightDecay = 0.05;
    double glide = 1.0;  // frequency ratio reached at the end of the note
};

void AddTone(Mix& mix, const Tone& n) {
    if (NoteList* notes = mix.Recorder()) return Record(*notes, n);
    const Wavetable& wave = n.wave ? *n.wave : Sine();
    const double total = n.attack + n.hold + n.release;
    const std::int64_t first = ToIndex(n.start);
    const std::int64_t length = RenderSpan(mix, first, ToIndex(total));
    if (length <= 0) return;
    const double step = n.freq / kRate;
    const double glidePerSample = std::pow(n.glide, 1.0 / std::max<double>(1.0, ToIndex(total)));
    const double decayPerSample = n.decay > 0.0 ? std::exp(-1.0 / (n.decay * kRate)) : 1.0;
    const double brightPerSample = std::exp(-1.0 / (std::max(n.brightDecay, 1e-4) * kRate));
    double phase = 0.0, inc = step, level = 1.0, brightness = 1.0;
    for (std::int64_t i = 0; i < length; ++i) {
        const double t = i / kRate;
        double env = level;
        if (t < n.attack) env *= t / n.attack;
        const double releaseAt = n.attack + n.hold;
        if (t > releaseAt) env *= std::max(0.0, 1.0 - (t - releaseAt) / n.release);
        float v = wave.At(phase);
        if (n.bright) {
            v += static_cast<float>(brightness) * (n.bright->At(phase) - v);
            brightness *= brightPerSample;
        }
        mix.Add(first + i, static_cast<float>(n.amp * env) * v);
        phase += inc;
        phase -= std::floor(phase);
        inc *= glidePerSample;
        if (t >= n.attack) level *= decayPerSample;
    }
}

// A burst of band-passed noise whose centre sweeps from f0 to f1: whooshes, hats, brushes.
struct NoiseBurst {
    double start = 0.0;
    double duration = 0.1;
    float amp = 0.2f;
    double attack = 0.005;
    double decay = 0.0;  // exponential decay constant; 0: a smooth rise and fall over the duration
    double f0 = 800.0, f1 = 800.0;
    double q = 1.5;
    bool highpass = false;
    std::uint32_t seed = 1;
};

void AddNoise(Mix& mix, const NoiseBurst& b) {
    if (NoteList* notes = mix.Recorder()) return Record(*notes, b);
    const std::int64_t first = ToIndex(b.start);
    const std::int64_t total = ToIndex(b.duration);
    const std::int64_t length = RenderSpan(mix, first, total);
    if (length <= 0) return;
    Noise noise(b.seed);
    // Chamberlin state-variable filter; centre kept below a sixth of the rate, where it is stable.
    double low = 0.0, band = 0.0;
    const double damp = 1.0 / b.q;
    const double decayPerSample = b.decay > 0.0 ? std::exp(-1.0 / (b.decay * kRate)) : 1.0;
    double level = 1.0;
    for (std::int64_t i = 0; i < length; ++i) {
        const double t = i / kRate;
        const double x = static_cast<double>(i) / static_cast<double>(std::max<std::int64_t>(1, total));
        const double fc = std::min(b.f0 * std::pow(b.f1 / b.f0, x), kRate / 6.5);
        const double f = 2.0 * std::sin(kPi * fc / kRate);
        const double in = noise.Next();
        low += f * band;
        const double high = in - low - damp * band;
        band += f * high;
        double env;
        if (b.decay > 0.0) {
            env = level;
            level *= decayPerSample;
        } else {
            env = std::sin(kPi * x);  // rise and fall
        }
        if (t < b.attack) env *= t / b.attack;
        env *= std::clamp(1.0 - (x - 0.92) / 0.08, 0.0, 1.0);  // always ends in silence
        mix.Add(first + i, static_cast<float>(b.amp * env * (b.highpass ? high : band)));
    }
}

// A soft drum or thump: a sine whose pitch falls quickly from f0 towards f1.
struct Thump {
    double start = 0.0;
    double duration = 0.4;
    float amp = 0.5f;
    double f0 = 120.0, f1 = 45.0;
    double sweep = 0.04;  // pitch fall time constant
    double decay = 0.15;
};

void AddThump(Mix& mix, const Thump& k) {
    if (NoteList* notes = mix.Recorder()) return Record(*notes, k);
    const std::int64_t first = ToIndex(k.start);
    const std::int64_t total = ToIndex(k.duration);
    const std::int64_t length = RenderSpan(mix, first, total);
    if (length <= 0) return;
    double phase = 0.0;
    for (std::int64_t i = 0; i < length; ++i) {
        const double t = i / kRate;
        const double f = k.f1 + (k.f0 - k.f1) * std::exp(-t / k.sweep);
        double env = std::exp(-t / k.decay) * std::min(1.0, t / 0.003);
        env *= std::clamp((k.duration - t) / 0.03, 0.0, 1.0);
        mix.Add(first + i, static_cast<float>(k.amp * env) * Sine().At(phase));
        phase += f / kRate;
        phase -= std::floor(phase);
    }
}

// A plucked note: bright attack fading to a warm body.
// One sound of a clip, mixed on its own: a clip rendered in slices is mixed a few notes at a
// time.
using Note = std::variant<Tone, NoiseBurst, Thump>;
struct NoteList {
    std::vector<Note> notes;
};

void Record(NoteList& list, const Tone& n) { list.notes.emplace_back(n); }
void Record(NoteList& list, const NoiseBurst& b) { list.notes.emplace_back(b); }
void Record(NoteList& list, const Thump& k) { list.notes.emplace_back(k); }

Tone Pluck(double start, double midi, float amp, double decay, double length) {
    Tone t;
    t.start = start;
    t.freq = MidiToHz(midi);
    t.amp = amp;
    t.attack = 0.003;
    t.decay = decay;
    t.hold = std::max(0.0, length - 0.003 - 0.04);
    t.release = 0.04;
    t.wave = &Warm();
    t.bright = &Bright();
    t.brightDecay = decay * 0.25;
    return t;
}

// A chime: a sine with a faint inharmonic overtone, as a small bell has.
void AddChime(Mix& mix, double start, double midi, float amp, double decay, double length) {
    Tone t;
    t.start = start;
    t.freq = MidiToHz(midi);
    t.amp = amp;
    t.attack = 0.002;
    t.decay = decay;
    t.hold = std::max(0.0, length - 0.002 - 0.05);
    t.release = 0.05;
    t.wave = &Sine();
    AddTone(mix, t);
    t.freq *= 2.76;  // the bell's first overtone, short-lived
    t.amp = amp * 0.18f;
    t.decay = decay * 0.35;
    AddTone(mix, t);
}

// --- effects ---------------------------------------------------------------------------

void RenderClick(Mix& m, double len) {
    Tone t;
    t.freq = 1650.0;
    t.amp = 0.5f;
    t.attack = 0.001;
    t.decay = 0.012;
    t.hold = len * 0.6;
    t.release = len * 0.3;
    AddTone(m, t);
    t.freq = 820.0;
    t.amp = 0.35f;
    t.decay = 0.02;
    AddTone(m, t);
    AddNoise(m, {.start = 0.0,
                 .duration = 0.006,
                 .amp = 0.15f,
                 .attack = 0.0005,
                 .f0 = 3000.0,
                 .f1 = 2500.0,
                 .q = 2.0,
                 .seed = 7});
}

void RenderDrag(Mix& m, double len) {
    AddNoise(
        m,
        {.start = 0.0, .duration = len, .amp = 0.9f, .attack = 0.01, .f0 = 450.0, .f1 = 1400.0, .q = 2.5, .seed = 11});
    AddTone(m, Pluck(0.0, 72, 0.18f, 0.035, len));
}

void RenderMatch(Mix& m, double len) {
    AddTone(m, Pluck(0.0, 76, 0.45f, 0.11, len));            // E5
    AddTone(m, Pluck(0.065, 83, 0.38f, 0.12, len - 0.065));  // B5
}

void RenderCollect(Mix& m, double len) {
    AddChime(m, 0.0, 88, 0.45f, 0.05, len);            // E6
    AddChime(m, 0.045, 93, 0.38f, 0.05, len - 0.045);  // A6
}

void RenderRocket(Mix& m, double len) {
    AddNoise(
        m,
        {.start = 0.0, .duration = len, .amp = 1.1f, .attack = 0.02, .f0 = 200.0, .f1 = 1700.0, .q = 2.4, .seed = 23});
    Tone t;
    t.freq = 180.0;
    t.glide = 4.0;
    t.amp = 0.12f;
    t.attack = 0.08;
    t.hold = len - 0.08 - 0.2;
    t.release = 0.2;
    t.wave = &Warm();
    AddTone(m, t);
}

void RenderExplosion(Mix& m, double len) {
    AddThump(m, {.start = 0.0, .duration = len, .amp = 0.9f, .f0 = 110.0, .f1 = 36.0, .sweep = 0.06, .decay = 0.22});
    AddNoise(m, {.start = 0.0,
                 .duration = len,
                 .amp = 0.7f,
                 .attack = 0.004,
                 .decay = 0.16,
                 .f0 = 420.0,
                 .f1 = 140.0,
                 .q = 0.9,
                 .seed = 31});
}

// Rising arpeggio of chimes, each a step later, ending on a held top note.
void RenderArpeggio(Mix& m, double len, std::initializer_list<int> notes, double stepSeconds, float amp) {
    double start = 0.0;
    for (int midi : notes) {
        AddChime(m, start, midi, amp, 0.22, len - start);
        start += stepSeconds;
    }
}

void RenderDiamond(Mix& m, double len) {
    RenderArpeggio(m, len, {84, 88, 91, 96}, 0.09, 0.3f);  // C6 E6 G6 C7
    AddNoise(m, {.start = 0.27,
                 .duration = len - 0.27,
                 .amp = 0.08f,
                 .decay = 0.2,
                 .f0 = 5200.0,
                 .f1 = 6000.0,
                 .q = 3.0,
                 .highpass = true,
                 .seed = 41});
}

void RenderNewHighScore(Mix& m, double len) {
    RenderArpeggio(m, len, {72, 76, 79, 84, 88, 91}, 0.085, 0.26f);  // C5 .. G6
    // the arrival: a warm C major chord under a final high chime
    const double arrive = 0.6;
    for (int midi : {60, 64, 67, 72}) {
        Tone t;
        t.start = arrive;
        t.freq = MidiToHz(midi);
        t.amp = 0.13f;
        t.attack = 0.03;
        t.decay = 0.55;
        t.hold = len - arrive - 0.03 - 0.25;
        t.release = 0.25;
        t.wave = &Warm();
        AddTone(m, t);
    }
    AddChime(m, arrive, 96, 0.22f, 0.35, len - arrive);
}

void RenderEndGame(Mix& m, double len) {
    // A falling minor phrase over a low A: the run is over, gently.
    const int notes[] = {79, 76, 72, 69};  // G5 E5 C5 A4
    for (int i = 0; i < 4; ++i) {
        const double start = i * 0.17;
        AddTone(m, Pluck(start, notes[i], 0.3f, 0.3, len - start));
    }
    Tone pad;
    pad.freq = MidiToHz(45);
    pad.amp = 0.22f;
    pad.attack = 0.15;
    pad.decay = 0.8;
    pad.hold = len - 0.15 - 0.35;
    pad.release = 0.35;
    pad.wave = &Warm();
    AddTone(m, pad);
}

void RenderFinish(Mix& m, double len) {
    for (int midi : {60, 67, 64, 72}) {  // a C major bloom, lowest note first
        Tone t;
        t.freq = MidiToHz(midi);
        t.amp = 0.16f;
        t.attack = 0.05;
        t.decay = 0.5;
        t.hold = len - 0.05 - 0.3;
        t.release = 0.3;
        t.wave = &Warm();
        AddTone(m, t);
    }
    AddChime(m, 0.14, 84, 0.26f, 0.3, len - 0.14);
    AddChime(m, 0.28, 91, 0.18f, 0.3, len - 0.28);
}

void RenderOpenBoosterPanel(Mix& m, double len) {
    AddNoise(
        m,
        {.start = 0.0, .duration = 0.26, .amp = 0.8f, .attack = 0.01, .f0 = 400.0, .f1 = 2600.0, .q = 2.2, .seed = 53});
    AddChime(m, 0.17, 79, 0.3f, 0.12, len - 0.17);   // G5
    AddChime(m, 0.25, 86, 0.26f, 0.12, len - 0.25);  // D6
}

void RenderUnknown(Mix& m, double len) {
    Tone t;
    t.freq = 660.0;
    t.amp = 0.3f;
    t.attack = std::min(0.01, len * 0.1);
    t.decay = std::max(0.02, len * 0.4);
    t.hold = len;
    t.release = 0.0;
    AddTone(m, t);
}

// --- music -----------------------------------------------------------------------------

// One track's character. The tempo comes from the track's length: 16 bars of 4 beats always
// fill it exactly, so the loop lands on a bar line.
struct Style {
    std::uint32_t seed;
    int tonic;                       // MIDI note of the key's tonic near middle C
    std::array<int, 7> scale;        // semitones of the mode's seven degrees
    std::array<int, 5> melodic;      // the degrees the melody uses (a pentatonic subset)
    std::array<int, 8> chords;       // scale degree of each bar's chord root, played twice
    std::uint16_t kick, snare, hat;  // sixteenth-note patterns, first step in the top bit
    std::uint8_t bass;               // eighth-note pattern
    int drumsFromBar;
    float melodyDensity;
    double leadDecay;
};

constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};

const Style* StyleFor(std::string_view name) {
    // Each style reads across its rows.
    // clang-format off
    static const Style calm{0xC41Au, 60, kMajor, {0, 1, 2, 4, 5}, {0, 4, 5, 3, 0, 4, 3, 4},
                            0b1000000010000000, 0b0000100000001000, 0b0010001000100010, 0b10001000, 2,
                            0.45f, 0.38};
    static const Style bright{0xB1167u, 55, kMajor, {0, 1, 2, 4, 5}, {0, 3, 4, 0, 5, 3, 1, 4},
                              0b1000001010000000, 0b0000100000001000, 0b1010101010101010, 0b10101010, 1,
                              0.6f, 0.3};
    static const Style dusk{0xD05Cu, 57, kMinor, {0, 2, 3, 4, 6}, {0, 5, 2, 6, 0, 5, 3, 4},
                            0b1000000000100000, 0b0000000010000000, 0b0010001000100010, 0b10000010, 4,
                            0.35f, 0.5};
    // clang-format on
    if (name == "music calm") return &calm;
    if (name == "music bright") return &bright;
    if (name == "music dusk") return &dusk;
    return nullptr;
}

// Degree (any integer: 7 is the tonic an octave up) to a MIDI note in the style's key.
double DegreeToMidi(const Style& s, int degree) {
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int index = degree - octave * 7;
    return s.tonic + 12 * octave + s.scale[static_cast<std::size_t>(index)];
}

// Moves a note by octaves into [low, high), so every chord sits in the same warm register.
double FoldInto(double midi, double low, double high) {
    while (midi < low) midi += 12;
    while (midi >= high) midi -= 12;
    return midi;
}

// Deterministic choices for the melody, from the style's seed.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : noise_(seed) {}
    float Unit() { return 0.5f * (noise_.Next() + 1.f); }  // 0 to 1
    int Below(int n) { return std::min(n - 1, static_cast<int>(Unit() * static_cast<float>(n))); }

private:
    Noise noise_;
};

struct MelodyNote {
    int step;  // eighth within the bar
    int degree;
    int lengthSteps;
};

// One bar of melody: notes on an eighth-note grid, walking the pentatonic degrees and landing
// on chord tones on the strong beats.
std::vector<MelodyNote> MelodyBar(const Style& s, Dice& dice, int chordRoot, int& degree, float density) {
    std::vector<MelodyNote> notes;
    auto nearestMelodic = [&](int d) {
        int best = d, bestDist = 99;
        for (int octave = 0; octave <= 2; ++octave)
            for (int m : s.melodic) {
                const int c = m + 7 * octave;
                if (std::abs(c - d) < bestDist) best = c, bestDist = std::abs(c - d);
            }
        return best;
    };
    for (int step = 0; step < 8; ++step) {
        const bool strong = step % 4 == 0;
        const float chance = strong ? std::min(1.f, density + 0.35f) : (step % 2 == 0 ? density : density * 0.5f);
        if (dice.Unit() >= chance) continue;
        if (strong) {
            // a chord tone near where the line is
            const int tones[3] = {chordRoot, chordRoot + 2, chordRoot + 4};
            int best = degree, bestDist = 99;
            for (int t : tones)
                for (int octave = 0; octave <= 2; ++octave) {
                    const int c = t % 7 + 7 * octave;
                    if (std::abs(c - degree) < bestDist) best = c, bestDist = std::abs(c - degree);
                }
            degree = best;
        } else {
            const int moves[5] = {-2, -1, 1, 1, 2};
            degree = nearestMelodic(degree + moves[dice.Below(5)]);
        }
        degree = std::clamp(degree, 5, 13);  // keep the line within about an octave and a half
        notes.push_back({step, degree, 1});
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int next = i + 1 < notes.size() ? notes[i + 1].step : 8;
        notes[i].lengthSteps = std::min(3, next - notes[i].step);
    }
    return notes;
}

constexpr int kBars = 16;

// A track's score, written before any bar is rendered; the dice go on into the bars (the
// lead's velocities), so bars must be rendered in order.
struct MusicPlan {
    explicit MusicPlan(const Style& style, double len)
        : s(style), beat(len / (kBars * 4)), bar(beat * 4), eighth(beat / 2), sixteenth(beat / 4), dice(style.seed) {}
    const Style s;
    const double beat, bar, eighth, sixteenth;
    Dice dice;
    std::vector<std::vector<MelodyNote>> melody;
};

void AddNote(Mix& mix, const Note& note) {
    std::visit(
        [&mix](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, Tone>)
                AddTone(mix, n);
            else if constexpr (std::is_same_v<N, NoiseBurst>)
                AddNoise(mix, n);
            else
                AddThump(mix, n);
        },
        note);
}

// Samples a note writes: what its mixing costs.
std::int64_t NoteSamples(const Note& note) {
    return std::visit(
        [](const auto& n) -> std::int64_t {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, Tone>)
                return ToIndex(n.attack + n.hold + n.release);
            else
                return ToIndex(n.duration);
        },
        note);
}

MusicPlan PlanMusic(const Style& s, double len) {
    MusicPlan plan(s, len);
    Dice& dice = plan.dice;

    // The melody is an eight-bar phrase heard twice; the second time it ends differently.
    std::vector<std::vector<MelodyNote>> phrase;
    int degree = 9;
    for (int b = 0; b < 8; ++b) {
        const float density = b == 0 ? s.melodyDensity * 0.4f : s.melodyDensity;
        phrase.push_back(MelodyBar(s, dice, s.chords[static_cast<std::size_t>(b)], degree, density));
    }
    std::vector<std::vector<MelodyNote>> melody = phrase;
    for (int b = 8; b < kBars; ++b) melody.push_back(phrase[static_cast<std::size_t>(b - 8)]);
    degree = 9;
    melody[13] = MelodyBar(s, dice, s.chords[5], degree, s.melodyDensity);
    melody[14] = MelodyBar(s, dice, s.chords[6], degree, s.melodyDensity);
    melody[15] = {{0, 7, 6}};  // home on the tonic, then a breath before the loop
    plan.melody = std::move(melody);
    return plan;
}

// The notes of bar b (bars in order, 0 to kBars - 1), in the order they are mixed.
void ScoreBar(MusicPlan& plan, int b, std::vector<Note>& out) {
    const Style& s = plan.s;
    const double beat = plan.beat, bar = plan.bar, eighth = plan.eighth, sixteenth = plan.sixteenth;
    Dice& dice = plan.dice;
    const std::vector<std::vector<MelodyNote>>& melody = plan.melody;
    {
        const double barStart = b * bar;
        const int root = s.chords[static_cast<std::size_t>(b % 8)];

        // pad: the chord's triad, two slightly detuned voices a note, swelling in and
        // releasing into the next bar
        for (int voice = 0; voice < 3; ++voice) {
            const double midi = FoldInto(DegreeToMidi(s, root + 2 * voice), 50, 67);
            for (double detune : {0.9988, 1.0012}) {
                Tone t;
                t.start = barStart;
                t.freq = MidiToHz(midi) * detune;
                t.amp = 0.05f;
                t.attack = std::min(0.5, bar * 0.3);
                t.release = std::min(0.9, bar * 0.35);
                // each chord rings into the next, except the last, which has died away by the
                // loop point so the track returns to its start from a quiet moment
                t.hold = b == kBars - 1 ? bar - t.attack - t.release : bar - t.attack;
                t.wave = &Warm();
                out.emplace_back(t);
            }
        }
        // bass: the chord's root two octaves down
        for (int step = 0; step < 8; ++step) {
            if (!(s.bass & (0x80 >> step))) continue;
            if (b == kBars - 1 && step > 0) break;  // the last bar's bass is a single note
            Tone t =
                Pluck(barStart + step * eighth, FoldInto(DegreeToMidi(s, root % 7), 36, 48), 0.2f, 0.45, beat * 1.8);
            t.bright = nullptr;
            out.emplace_back(t);
        }
        // lead
        for (const MelodyNote& n : melody[static_cast<std::size_t>(b)]) {
            const float velocity = 0.85f + 0.15f * dice.Unit();
            const double length = n.lengthSteps * eighth * 0.95 + 0.2;
            out.emplace_back(
                Pluck(barStart + n.step * eighth, DegreeToMidi(s, n.degree), 0.13f * velocity, s.leadDecay, length));
        }
        // soft drums
        if (b < s.drumsFromBar) return;
        for (int step = 0; step < 16; ++step) {
            const std::uint16_t bit = static_cast<std::uint16_t>(0x8000u >> step);
            const double at = barStart + step * sixteenth;
            const auto seed = static_cast<std::uint32_t>(s.seed + 977u * static_cast<std::uint32_t>(b * 16 + step));
            if (s.kick & bit)
                out.emplace_back(Thump{.start = at,
                                       .duration = 0.35,
                                       .amp = 0.32f,
                                       .f0 = 105.0,
                                       .f1 = 48.0,
                                       .sweep = 0.035,
                                       .decay = 0.12});
            if (s.snare & bit)
                out.emplace_back(NoiseBurst{.start = at,
                                            .duration = 0.18,
                                            .amp = 0.16f,
                                            .attack = 0.002,
                                            .decay = 0.06,
                                            .f0 = 1900.0,
                                            .f1 = 1500.0,
                                            .q = 1.2,
                                            .seed = seed});
            if (s.hat & bit) {
                const float accent = step % 4 == 2 ? 1.f : 0.6f;
                out.emplace_back(NoiseBurst{.start = at,
                                            .duration = 0.05,
                                            .amp = 0.05f * accent,
                                            .attack = 0.001,
                                            .decay = 0.015,
                                            .f0 = 6000.0,
                                            .f1 = 6000.0,
                                            .q = 1.0,
                                            .highpass = true,
                                            .seed = seed + 1});
            }
        }
    }
}

// --- finishing -------------------------------------------------------------------------

// A short fade at both ends, so no effect starts or stops with a click.
void FadeEdges(std::vector<float>& s) {
    const std::size_t n = s.size();
    const std::size_t in = std::min<std::size_t>(n / 4, 44), out = std::min<std::size_t>(n / 3, 350);
    for (std::size_t i = 0; i < in; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (std::size_t i = 0; i < out; ++i) s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

float PeakOf(const std::vector<float>& s, std::size_t first, std::size_t last, float peak) {
    for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

void ToPcm(const std::vector<float>& s, float gain, std::size_t first, std::size_t last,
           std::vector<std::int16_t>& pcm) {
    for (std::size_t i = first; i < last; ++i) {
        const float v = std::clamp(s[i] * gain * 32767.f, static_cast<float>(-kSynthPeakLimit),
                                   static_cast<float>(kSynthPeakLimit));
        pcm[i] = static_cast<std::int16_t>(std::lround(v));
    }
}

using EffectRenderer = void (*)(Mix&, double);

struct Effect {
    std::string_view name;
    EffectRenderer render;
    float peak;  // louder for the rewarding moments, quieter for the constant ones
};

constexpr Effect kEffects[] = {
    {"drag", RenderDrag, 0.45f},
    {"click", RenderClick, 0.5f},
    {"match", RenderMatch, 0.6f},
    {"collect", RenderCollect, 0.55f},
    {"rocket", RenderRocket, 0.6f},
    {"explosion", RenderExplosion, 0.72f},
    {"diamond", RenderDiamond, 0.65f},
    {"end game", RenderEndGame, 0.6f},
    {"finish", RenderFinish, 0.62f},
    {"new high score", RenderNewHighScore, 0.68f},
    {"open booster panel", RenderOpenBoosterPanel, 0.55f},
};

const Effect* EffectFor(std::string_view name) {
    for (const Effect& e : kEffects)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace

std::size_t SynthSampleCount(float lengthSeconds) {
    if (!std::isfinite(lengthSeconds) || lengthSeconds <= 0.f) return 0;
    return static_cast<std::size_t>(std::llround(static_cast<double>(lengthSeconds) * kRate));
}

bool IsMusicClip(std::string_view name) { return name.substr(0, 6) == "music "; }

bool IsKnownClip(std::string_view name) { return EffectFor(name) != nullptr || StyleFor(name) != nullptr; }

// The stages of a clip: the mix (its notes, listed first, about half a second of samples a
// step), the peak, then the samples, both of the last two half a second of sound a step.
struct ClipRenderer::State {
    enum class Stage { Mix, Peak, Convert, Done };
    Stage stage = Stage::Mix;
    std::string name;
    std::size_t count = 0;
    double len = 0.0;
    Mix mix{0, false};
    NoteList list;  // the notes, in mixing order
    std::size_t nextNote = 0;
    bool music = false;
    const Effect* effect = nullptr;
    std::size_t at = 0;  // next sample of the peak scan or the conversion
    float peak = 0.f;
    float targetPeak = 0.4f;
    float gain = 0.f;
    std::vector<std::int16_t> pcm;
};

namespace {
constexpr std::size_t kSamplesPerStep = kSynthSampleRate / 2;
}

ClipRenderer::ClipRenderer(std::string_view name, float lengthSeconds) : state_(std::make_unique<State>()) {
    State& st = *state_;
    st.name = std::string(name);
    st.count = SynthSampleCount(lengthSeconds);
    st.len = static_cast<double>(st.count) / kRate;
    if (st.count == 0) {
        st.stage = State::Stage::Done;
        return;
    }
    if (IsMusicClip(name)) {
        static const Style fallback = *StyleFor("music calm");
        const Style* style = StyleFor(name);
        st.mix = Mix(st.count, true);
        MusicPlan plan = PlanMusic(style ? *style : fallback, st.len);
        for (int b = 0; b < kBars; ++b) ScoreBar(plan, b, st.list.notes);
        st.music = true;
        st.targetPeak = 0.5f;
    } else {
        st.mix = Mix(st.count, false);
        st.effect = EffectFor(name);
        st.targetPeak = st.effect ? st.effect->peak : 0.4f;
        st.mix.SetRecorder(&st.list);
        if (st.effect)
            st.effect->render(st.mix, st.len);
        else
            RenderUnknown(st.mix, st.len);
        st.mix.SetRecorder(nullptr);
    }
}

ClipRenderer::~ClipRenderer() = default;
ClipRenderer::ClipRenderer(ClipRenderer&&) noexcept = default;
ClipRenderer& ClipRenderer::operator=(ClipRenderer&&) noexcept = default;

bool ClipRenderer::Done() const { return state_->stage == State::Stage::Done; }

bool ClipRenderer::Step() {
    State& st = *state_;
    std::vector<float>& samples = st.mix.Samples();
    switch (st.stage) {
        case State::Stage::Mix: {
            // Notes until about half a second of samples is written (one long note alone may
            // be more): a slice costs about the same however dense the clip.
            std::int64_t written = 0;
            const std::vector<Note>& notes = st.list.notes;
            while (st.nextNote < notes.size() && written < static_cast<std::int64_t>(kSamplesPerStep)) {
                AddNote(st.mix, notes[st.nextNote]);
                written += std::max<std::int64_t>(1, NoteSamples(notes[st.nextNote]));
                ++st.nextNote;
            }
            if (st.nextNote < notes.size()) break;
            st.list.notes.clear();
            if (!st.music) FadeEdges(samples);
            st.stage = State::Stage::Peak;
            break;
        }
        case State::Stage::Peak: {
            const std::size_t last = std::min(samples.size(), st.at + kSamplesPerStep);
            st.peak = PeakOf(samples, st.at, last, st.peak);
            st.at = last;
            if (st.at < samples.size()) break;
            st.gain = st.peak > 0.f ? st.targetPeak / st.peak : 0.f;
            st.pcm.assign(samples.size(), 0);
            st.at = 0;
            st.stage = State::Stage::Convert;
            break;
        }
        case State::Stage::Convert: {
            const std::size_t last = std::min(samples.size(), st.at + kSamplesPerStep);
            ToPcm(samples, st.gain, st.at, last, st.pcm);
            st.at = last;
            if (st.at < samples.size()) break;
            st.mix = Mix(0, false);  // the float mix is no longer needed
            st.stage = State::Stage::Done;
            break;
        }
        case State::Stage::Done: break;
    }
    return Done();
}

std::vector<std::int16_t> ClipRenderer::Take() {
    if (!Done()) return {};
    return std::move(state_->pcm);
}

std::vector<std::int16_t> RenderClip(std::string_view name, float lengthSeconds) {
    ClipRenderer renderer(name, lengthSeconds);
    while (!renderer.Step()) {}
    return renderer.Take();
}

}  // namespace platform::audio
