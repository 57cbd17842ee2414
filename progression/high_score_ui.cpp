#include "progression/high_score_ui.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "progression/progress_keys.h"
#include "services/ad_pacing.h"
#include "shell/extension.h"
#include "shell/ui_appear.h"

namespace {
// The combo label stays readable this long after the latest merge, then fades out.
constexpr float kComboHoldSeconds = 1.f;
constexpr float kComboFadeSeconds = 0.25f;
constexpr std::size_t kComboLineCapacity = 64;  // the longest line, with room: it never outgrows it

// Writes the combo line into `out` without allocating once `out` holds its capacity.
void WriteComboLine(std::string& out, int count, float comboSeconds) {
    // Whole seconds as such ("3 s"), a part second with one decimal ("2.5 s").
    const float seconds = std::isfinite(comboSeconds) ? std::max(comboSeconds, 0.f) : 0.f;
    const bool whole = std::fabs(seconds - std::round(seconds)) < 0.05f;
    char buf[kComboLineCapacity];
    const int n = whole ? std::snprintf(buf, sizeof buf, "combo x%d - merge again within %d s", count,
                                        static_cast<int>(std::lround(seconds)))
                        : std::snprintf(buf, sizeof buf, "combo x%d - merge again within %.1f s", count,
                                        static_cast<double>(seconds));
    out.assign(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}
}  // namespace

std::string HighScoreUI::ComboLine(int count, float comboSeconds) {
    std::string line;
    WriteComboLine(line, count, comboSeconds);
    return line;
}

void HighScoreUI::Start() {
    if (comboText) comboText->text.reserve(kComboLineCapacity);
}

int HighScoreUI::highScore() const { return GetEngine().Prefs().GetInt(kHighScoreKey, 0); }

void HighScoreUI::SetHighScore(int value) { GetEngine().Prefs().SetInt(kHighScoreKey, value); }

float HighScoreUI::GameClock() const { return static_cast<float>(GetEngine().Time().time); }

void HighScoreUI::Reset() {
    score_ = 0;
    if (scoreText) scoreText->text = "0";
    if (highScoreText) highScoreText->text = Extension::ZeroPadded(highScore(), 3);
    if (adPacing) adPacing->RunStarted();
    // combo and nextTime carry over.
}

void HighScoreUI::Restore(int score, int comboCount, float comboSecondsLeft) {
    score_ = std::max(score, 0);
    combo = std::max(comboCount, 0);
    nextTime = GameClock() + std::max(comboSecondsLeft, 0.f);
    if (scoreText) scoreText->text = score_ == 0 ? "0" : Extension::ZeroPadded(score_, 3);
    if (highScoreText) highScoreText->text = Extension::ZeroPadded(highScore(), 3);
}

int HighScoreUI::AddScore(int amount) {
    if (amount < 0) {
        engine::LogLine("HighScoreUI: ignored a negative score amount " + std::to_string(amount));
        return 0;
    }
    // A combo whose wait ran out ends here too: after the game slept, the frame that brings
    // this score may be the first one past the wait.
    if (combo >= 1 && GameClock() >= nextTime) combo = 0;
    ++combo;
    nextTime = GameClock() + comboTime;

    ShowCombo();

    // The multiplier is kept in single precision on purpose: the truncated gains (17 for a
    // third link worth 5) are what players have always seen.
    const float m = static_cast<float>(combo - 1) * 0.25f + static_cast<float>(combo);
    const float product = m * static_cast<float>(amount);
    // Out-of-range float to int conversion is undefined; saturate instead.
    const int gain = product >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(product);
    const int before = score_;
    score_ = gain > INT_MAX - score_ ? INT_MAX : score_ + gain;
    const int added = score_ - before;

    if (scoreText) scoreText->text = Extension::ZeroPadded(score_, 3);
    if (score_ > highScore()) {
        SetHighScore(score_);
        if (highScoreText) highScoreText->text = Extension::ZeroPadded(score_, 3);
    }

    if (adPacing) adPacing->ScoreRaised(score_);
    return added;
}

void HighScoreUI::ShowCombo() {
    if (!comboText) return;
    comboText->color = comboTextColor;
    // What the count means, and the time the next merge has to keep it going.
    WriteComboLine(comboText->text, combo, comboTime);
    if (comboUA) comboUA->Appear(nullptr, 0.f);
    tweener.Kill(false);
    tweener = engine::TweenColor(*comboText, engine::Color{1.f, 1.f, 1.f, 0.f}, kComboFadeSeconds)
                  .SetDelay(kComboHoldSeconds);
}

void HighScoreUI::Update() {
    if (combo >= 1 && GameClock() >= nextTime) combo = 0;
    if (combo >= 1) GetEngine().WakeAtGameTime(nextTime);
}
