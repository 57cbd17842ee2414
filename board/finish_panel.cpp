#include "board/finish_panel.h"

#include <algorithm>
#include <string>

#include "board/table.h"
#include "engine/log.h"
#include "engine/object.h"
#include "shell/close_panel.h"
#include "shell/extension.h"
#include "shell/sound_manager.h"

void FinishPanel::Load(int score, int highScore) {
    if (scoreText) scoreText->text = Extension::ZeroPadded(score, 3);
    if (highScoreText) highScoreText->text = Extension::ZeroPadded(highScore, 3);
    // The high score is stored as soon as a run passes it, so equality means this run made
    // the record; the score box then gives way to the big record banner.
    const bool record = score == highScore;
    if (highScoreLabel) highScoreLabel->SetActive(score < highScore);
    if (highScoreLabelBig) highScoreLabelBig->SetActive(record);
    if (scoreText && scoreText->GetObject().Parent()) scoreText->GetObject().Parent()->SetActive(score < highScore);
    OpenPanel(GetObject());
    SoundManager* sound = table ? table->sound : nullptr;
    if (record) {
        if (sound) sound->PlaySfx(newHighScoreClip, 0.f);
        if (finishPS) finishPS->Play();
    }
    if (sound) sound->PlaySfx(finishClip, 0.f);
}

void FinishPanel::ShowRun(int highestDice, int merges) {
    if (topDiceText) topDiceText->text = std::to_string(std::max(highestDice, 0));
    if (mergesText) mergesText->text = std::to_string(std::max(merges, 0));
}

void FinishPanel::_Replay() {
    if (const ClosePanel* closer = GetObject().GetComponent<ClosePanel>(); closer && closer->Closing()) return;
    // The panel's own closer calls back, so the panel (and the board of its scene) is still
    // there when it does.
    HidePanel(GetObject(), [this] {
        if (table)
            table->_Replay();
        else
            engine::LogLine("FinishPanel: no board to replay on");
    });
}
