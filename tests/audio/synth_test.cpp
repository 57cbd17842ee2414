// The clip synthesiser: the samples the desktop and web outputs play for every clip the game
// registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio/synth.h"
#include "scenes/game_sounds.h"

namespace {

using platform::audio::IsKnownClip;
using platform::audio::IsMusicClip;
using platform::audio::kSynthPeakLimit;
using platform::audio::kSynthSampleRate;
using platform::audio::RenderClip;
using platform::audio::SynthSampleCount;

std::vector<const engine::AudioClip*> GameClips() {
    const scenes::GameSounds& s = scenes::Sounds();
    std::vector<const engine::AudioClip*> clips = {s.drag,   s.click,        s.match,           s.collect,
                                                   s.rocket, s.explosion,    s.diamond,         s.endGame,
                                                   s.finish, s.newHighScore, s.openBoosterPanel};
    clips.insert(clips.end(), s.music.begin(), s.music.end());
    return clips;
}

int Peak(const std::vector<std::int16_t>& pcm) {
    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

double Rms(const std::vector<std::int16_t>& pcm) {
    double sum = 0.0;
    for (std::int16_t v : pcm) sum += static_cast<double>(v) * v;
    return pcm.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

// RMS of the sample-to-sample change over the RMS of the signal: about 2*pi*f/rate for a tone
// of frequency f, so a crude measure of how bright (or harsh) a sound is.
double Brightness(const std::vector<std::int16_t>& pcm) {
    double diff = 0.0, level = 0.0;
    for (std::size_t i = 1; i < pcm.size(); ++i) {
        const double d = static_cast<double>(pcm[i]) - pcm[i - 1];
        diff += d * d;
        level += static_cast<double>(pcm[i]) * pcm[i];
    }
    return level > 0.0 ? std::sqrt(diff / level) : 0.0;
}

class EveryGameClip : public ::testing::TestWithParam<const engine::AudioClip*> {};

TEST_P(EveryGameClip, RendersItsDeclaredLengthDeterministicallyWithHeadroom) {
    const engine::AudioClip& clip = *GetParam();
    EXPECT_TRUE(IsKnownClip(clip.name)) << clip.name;
    const std::vector<std::int16_t> pcm = RenderClip(clip.name, clip.length);
    // The game times sounds by the declared length; the samples must agree to the sample.
    EXPECT_EQ(pcm.size(), static_cast<std::size_t>(std::llround(clip.length * kSynthSampleRate)));
    EXPECT_EQ(pcm.size(), SynthSampleCount(clip.length));
    EXPECT_EQ(pcm, RenderClip(clip.name, clip.length)) << "rendering is not deterministic";
    const int peak = Peak(pcm);
    EXPECT_LE(peak, kSynthPeakLimit) << clip.name;
    EXPECT_LT(kSynthPeakLimit, 32767 * 9 / 10);
    // never silent, and not squashed to the limit either: the peak is where the mix put it
    EXPECT_GT(peak, 8000) << clip.name;
    EXPECT_GT(Rms(pcm), 300.0) << clip.name;
    // pleasant rather than harsh: most of the energy sits well below 3 kHz
    EXPECT_LT(Brightness(pcm), 0.35) << clip.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, EveryGameClip, ::testing::ValuesIn(GameClips()),
                         [](const ::testing::TestParamInfo<const engine::AudioClip*>& param) {
                             std::string name = param.param->name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(Synth, EffectsStartAndEndInSilenceSoTheyNeverClick) {
    for (const engine::AudioClip* clip : GameClips()) {
        if (IsMusicClip(clip->name)) continue;
        const std::vector<std::int16_t> pcm = RenderClip(clip->name, clip->length);
        ASSERT_FALSE(pcm.empty());
        EXPECT_LE(std::abs(pcm.front()), 200) << clip->name;
        EXPECT_LE(std::abs(pcm.back()), 200) << clip->name;
    }
}

TEST(Synth, MusicLoopsWithoutASeam) {
    for (const engine::AudioClip* clip : scenes::Sounds().music) {
        const std::vector<std::int16_t> pcm = RenderClip(clip->name, clip->length);
        ASSERT_GT(pcm.size(), 2u);
        // The jump from the last sample back to the first is no bigger than the steps the
        // track takes anywhere else (a cut-off note would make a jump far above them).
        std::vector<int> steps;
        steps.reserve(pcm.size());
        for (std::size_t i = 1; i < pcm.size(); ++i) steps.push_back(std::abs(pcm[i] - pcm[i - 1]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
        const int typicalLargeStep = steps[steps.size() * 99 / 100];
        const int seam = std::abs(pcm.front() - pcm.back());
        EXPECT_LE(seam, std::max(typicalLargeStep, 64)) << clip->name;
        // and the loop point is a quiet moment, not the middle of a loud note
        EXPECT_LE(std::abs(pcm.front()), 4000) << clip->name;
        EXPECT_LE(std::abs(pcm.back()), 4000) << clip->name;
    }
}

TEST(Synth, DistinctClipsSoundDifferent) {
    const std::vector<const engine::AudioClip*> clips = GameClips();
    std::vector<std::vector<std::int16_t>> pcm;
    for (const engine::AudioClip* c : clips) pcm.push_back(RenderClip(c->name, c->length));
    for (std::size_t a = 0; a < clips.size(); ++a) {
        for (std::size_t b = a + 1; b < clips.size(); ++b) {
            const std::size_t n = std::min(pcm[a].size(), pcm[b].size());
            double diff = 0.0;
            for (std::size_t i = 0; i < n; ++i) diff += std::abs(pcm[a][i] - pcm[b][i]);
            EXPECT_GT(diff / static_cast<double>(n), 200.0) << clips[a]->name << " vs " << clips[b]->name;
        }
    }
}

TEST(Synth, AMusicTrackOfAnotherLengthStillFillsAndLoops) {
    // The tempo follows the length, so a track of any length ends on a bar line.
    const std::vector<std::int16_t> pcm = RenderClip("music bright", 20.f);
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(20 * kSynthSampleRate));
    EXPECT_LE(Peak(pcm), kSynthPeakLimit);
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), 2000);
}

// The browser renders a clip a slice at a time between frames (RenderClip is the same
// renderer run to its end): a long clip takes many slices, each a bounded piece of the work.
TEST(Synth, ClipsRenderedInSlicesComeOutWhole) {
    struct Case {
        const char* name;
        float length;
        int minSlices;  // at least the level and the conversion, half a second of sound each
    };
    const Case cases[] = {
        {"new high score", 1.6f, 8},
        {"music calm", 48.f, 192},
        {"not a clip we know", 0.5f, 2},
        {"click", 0.f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::audio::ClipRenderer renderer(c.name, c.length);
        int slices = 1;
        if (c.length > 0.f) {
            EXPECT_FALSE(renderer.Done());
            EXPECT_TRUE(renderer.Take().empty()) << "nothing before it is done";
        }
        while (!renderer.Step() && slices < 100000) ++slices;
        ASSERT_TRUE(renderer.Done());
        EXPECT_TRUE(renderer.Step()) << "a finished renderer stays finished";
        EXPECT_GE(slices, c.minSlices);
        const std::vector<std::int16_t> pcm = renderer.Take();
        EXPECT_EQ(pcm.size(), SynthSampleCount(c.length));
        if (!pcm.empty()) {
            EXPECT_GT(Peak(pcm), 8000);
        }
    }
}

TEST(Synth, BadInputGivesSafeResults) {
    struct Case {
        const char* name;
        float length;
        std::size_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"click", 0.f, 0},
        {"click", -1.f, 0},
        {"music calm", nan, 0},
        {"explosion", inf, 0},
        {"click", 1.f / kSynthSampleRate, 1},  // one sample: no fade divides by zero
        {"no such clip", 0.3f, SynthSampleCount(0.3f)},
        {"", 0.05f, SynthSampleCount(0.05f)},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> pcm = RenderClip(c.name, c.length);
        EXPECT_EQ(pcm.size(), c.expected) << c.name << " " << c.length;
        EXPECT_LE(Peak(pcm), kSynthPeakLimit);
    }
    EXPECT_FALSE(IsKnownClip("no such clip"));
    // an unknown name is still heard, as a soft plain tone
    EXPECT_GT(Peak(RenderClip("no such clip", 0.3f)), 1000);
}

}  // namespace
