#pragma once
// The run's score with its combo multiplier and the stored high score. It tells the ad pacing
// where a run starts and what the score reaches.
#include <string>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/ui.h"

class AdPacing;
class UIAppear;

class HighScoreUI final : public engine::Component {
public:
    float comboTime = 3.f;
    // The combo label in full: "combo x2 - merge again within 3 s", the seconds being comboTime.
    static std::string ComboLine(int count, float comboSeconds);
    engine::Color comboTextColor{1.f, 0.85f, 0.3f, 1.f};
    engine::TextLabel* scoreText = nullptr;
    engine::TextLabel* highScoreText = nullptr;
    engine::TextLabel* comboText = nullptr;
    UIAppear* comboUA = nullptr;
    AdPacing* adPacing = nullptr;  // of the same scene; none: no interstitials
    int combo = 0;
    engine::TweenHandle tweener;
    float nextTime = 0.f;

    int score() const { return score_; }
    void SetScore(int value) { score_ = value; }
    int highScore() const;
    void SetHighScore(int value);

    void Reset();
    // Puts back the score and combo of a run kept from an earlier launch.
    void Restore(int score, int comboCount, float comboSecondsLeft);
    // Adds a merge's points with the combo multiplier; answers what the score went up by.
    int AddScore(int amount);

protected:
    void Start() override;
    void Update() override;

private:
    float GameClock() const;  // the scaled clock of the current frame, in seconds
    void ShowCombo();

    int score_ = 0;
};
