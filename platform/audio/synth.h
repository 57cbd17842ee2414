#pragma once
// The game's sounds, rendered in code from each clip's name: short effects (clicks, plucks,
// chimes, whooshes, arpeggios, a thump) and music tracks from a small sequencer (chords,
// melody, soft drums). The repository carries no recordings, and this file knows no audio
// API, so the desktop (OpenAL) and web (Web Audio) outputs share it.
//
// Rendering is deterministic: the same name and length give the same samples on every run.
// The sample count always matches the clip's declared length, because the game's logic
// times sounds by that length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::audio {

constexpr int kSynthSampleRate = 44100;
// No rendered sample goes beyond this (about 2.5 dB below full scale), so a few sounds
// mixed together rarely clip in the output.
constexpr int kSynthPeakLimit = 24576;

// Samples of a clip this long at kSynthSampleRate: the length rounded to whole samples;
// none for a length that is not a positive finite number.
std::size_t SynthSampleCount(float lengthSeconds);

// The effect and music names the game registers (scenes/game_sounds.cpp).
bool IsKnownClip(std::string_view name);
// Music tracks are named "music ..."; they are rendered to loop without a seam.
bool IsMusicClip(std::string_view name);

// 16-bit mono PCM at kSynthSampleRate, exactly SynthSampleCount(lengthSeconds) samples.
// A name it does not know gives a soft generic tone of that length.
std::vector<std::int16_t> RenderClip(std::string_view name, float lengthSeconds);

// The same samples, made a slice at a time, for a build with no thread to render on (the
// browser): each Step does a bounded piece (the clip's notes, about half a second of samples
// at a time, then the level and the conversion half a second of sound each) and says whether
// the clip is done; Take then hands over exactly what RenderClip gives.
class ClipRenderer {
public:
    ClipRenderer(std::string_view name, float lengthSeconds);
    ~ClipRenderer();
    ClipRenderer(ClipRenderer&&) noexcept;
    ClipRenderer& operator=(ClipRenderer&&) noexcept;

    bool Step();  // true once done (and from then on)
    bool Done() const;
    std::vector<std::int16_t> Take();  // once done; empty before

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
