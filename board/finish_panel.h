#pragma once
// The result of a run: the score, the high score, the run's highest die and its number of
// merges and, for a new record, its own banner, sound and burst of particles.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"

class Table;

class FinishPanel final : public engine::Component {
public:
    Table* table = nullptr;  // the board the replay starts again
    const engine::AudioClip* newHighScoreClip = nullptr;
    const engine::AudioClip* finishClip = nullptr;
    engine::ParticleEffect* finishPS = nullptr;
    engine::TextLabel* scoreText = nullptr;
    engine::TextLabel* highScoreText = nullptr;
    engine::Object* highScoreLabel = nullptr;     // shown below the record
    engine::Object* highScoreLabelBig = nullptr;  // shown on the record
    engine::TextLabel* topDiceText = nullptr;     // the run's highest die
    engine::TextLabel* mergesText = nullptr;      // the run's merges
    static constexpr const char* kTopDiceCaption = "TOP DIE";
    static constexpr const char* kMergesCaption = "MERGES";

    void Load(int score, int highScore);
    // The run's own figures beside the score (before Load opens the panel).
    void ShowRun(int highestDice, int merges);
    // The replay control: the result closes first, then the replay (its advertisement and the
    // new run) begins. A second press while it closes does nothing.
    void _Replay();
};
