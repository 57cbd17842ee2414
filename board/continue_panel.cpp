#include "board/continue_panel.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "board/table.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "services/cross_promotion_manager.h"
#include "shell/close_panel.h"
#include "shell/sound_manager.h"

void ContinuePanel::ShowTime() {
    // Whole seconds, halves to the even neighbour (the default rounding mode). Called every
    // frame of the offer: the label changes only when the number does.
    // The bar drains with the seconds, so the offer is seen running out, not only read.
    if (timeBar) timeBar->SetFillAmount(time / kOfferSeconds);
    if (!timeText) return;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<int>(std::nearbyint(time)));
    const std::string_view shown(digits, static_cast<std::size_t>(written.ptr - digits));
    if (timeText->text != shown) timeText->text.assign(shown);
}

void ContinuePanel::Load() {
    time = kOfferSeconds;
    ShowTime();
    if (noAdText) noAdText->GetObject().SetActive(false);
    OpenPanel(GetObject());
    if (SoundManager* sound = table ? table->sound : nullptr) sound->PlaySfx(endGameClip, 0.f);
    if (auto* promo = Korvan::CrossPromotion::CrossPromotionManager::instance()) promo->_ShowVideoEndGame();
}

void ContinuePanel::Update() {
    if (!(time > 0.f)) return;
    time -= GetEngine().Time().deltaTime;
    ShowTime();
    GetEngine().RequestFrame();  // the countdown runs on the screen
    if (time <= 0.f) {
        if (table) {
            table->LoadFinish();
        } else {
            engine::LogLine("ContinuePanel: no board to show the result of");
        }
        HidePanel(GetObject());
    }
}

void ContinuePanel::_watchAd() {
    if (const ClosePanel* closer = GetObject().GetComponent<ClosePanel>(); closer && closer->Closing()) return;
    if (!table) {
        engine::LogLine("ContinuePanel: no board to continue");
        return;
    }
    const bool shown = table->_Continue();
    // Nothing came up: without a word the press would seem lost while the seconds run out.
    if (noAdText) {
        noAdText->text = kNoAdText;
        noAdText->GetObject().SetActive(!shown);
    }
}

void ContinuePanel::_close() {
    // Once the offer is closing (declined, run out, granted) its controls mean nothing: a late
    // second press must not load the result again.
    if (const ClosePanel* closer = GetObject().GetComponent<ClosePanel>(); closer && closer->Closing()) return;
    time = 0.f;
    if (table) {
        table->LoadFinish();
    } else {
        engine::LogLine("ContinuePanel: no board to show the result of");
    }
    HidePanel(GetObject());
}

void ContinuePanel::StopCountdown() {
    time = 0.f;
    HidePanel(GetObject());
}
