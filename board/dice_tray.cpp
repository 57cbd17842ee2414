#include "board/dice_tray.h"

#include <algorithm>
#include <cmath>

#include "board/cell.h"
#include "board/merge_resolver.h"
#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "progression/booster_manager.h"
#include "progression/dice_values.h"
#include "progression/tutorial.h"
#include "shell/sound_manager.h"

using engine::Vec2;
using engine::Vec3;

namespace {
constexpr float kSlideDuration = 0.25f;        // slide-in of a new piece, slide-back of a refused one
constexpr float kDealDrop = 3.f;               // a new piece slides up this far into place
constexpr float kTurnSpeed = 720.f;            // degrees per second
constexpr Vec2 kFloatAbovePointer{0.f, -2.f};  // the dragged piece floats above the finger
constexpr int kFullMeterBonus = 20;            // extra pair chance with a full booster meter

// The signed difference from `from` to `to` along the shorter arc, in (-180, 180].
float ShorterArc(float from, float to) {
    float d = std::fmod(to - from, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d <= -180.f) d += 360.f;
    return d;
}
}  // namespace

void DiceTray::Awake() {
    diceIDs.reserve(2);
    if (!col) col = GetObject().GetComponent<engine::HitArea2D>();
}

bool DiceTray::InputBlocked() const { return !table || table->finished; }

// ---------------------------------------------------------------- dealing

void DiceTray::DealPiece(bool tutorial) {
    if (!table) {
        engine::LogLine("DicesHolder: no board to deal for");
        return;
    }
    if (tutorial) {
        // The drag lesson's fixed pieces; later steps keep the piece they have.
        const int step = table->tutorial ? table->tutorial->step() : 0;
        if (step == 0) diceIDs.assign({1});
        if (step == 1) diceIDs.assign({1, 2});
        if (step == 2) diceIDs.assign({2, 1});
    } else {
        int count = 1;
        if (table->CanGenerateTwoDice()) {
            const int r = engine::Rand().Range(1, 101);
            int p = 0;
            const int index = table->highestDice() - 1;
            if (index >= 0 && index < static_cast<int>(doubleDicePercents.size()))
                p = doubleDicePercents[static_cast<std::size_t>(index)];
            else
                engine::LogLine("DicesHolder: no pair chance for highest dice " + std::to_string(table->highestDice()) +
                                "; dealing a single dice");
            if (table->boosterManager && table->boosterManager->hasBooster()) p += kFullMeterBonus;
            if (r < p) count = 2;
        }
        // A single dice that is replaced is not dealt again (once the window is wide enough).
        const int oldDice = diceIDs.size() == 1 ? diceIDs[0] : -1;
        diceIDs.clear();
        for (int i = 0; i < count; ++i) diceIDs.push_back(table->GetDice(diceIDs, oldDice));
    }
    LayOut();
}

void DiceTray::CustomGenerate(int diceId) {
    diceIDs.assign({diceId});
    LayOut();
}

void DiceTray::RestorePiece(const std::vector<int>& ids, float turn) {
    diceIDs = ids;
    LayOut();
    targetAngle = turn;
    angles.z = turn;
    ApplyRotation();
    for (engine::SpriteRenderer* sr : diceSRs)
        if (sr) sr->GetObject().SetWorldRotation(0.f);
}

void DiceTray::LayOut() {
    ++deals_;
    // Every deal leaves a run worth keeping: the board is at rest and a piece is on offer.
    if (table && table->runKeeper) table->runKeeper->RequestSave();
    engine::Object& tray = GetObject();
    // A piece dealt while the last one was still sliding back takes over at once.
    if (tweener.IsActive()) {
        tweener.Kill();
        if (col) col->SetEnabled(true);
    }
    slideIn_.Kill();
    drag = false;
    oldCell = nullptr;
    state_ = State::Dealt;

    targetAngle = 0.f;
    angles.z = 0.f;
    ApplyRotation();
    ClearSprites();
    const std::size_t shown = std::min(diceIDs.size(), diceSRs.size());
    Vec3 sum{};
    for (std::size_t i = 0; i < shown; ++i) {
        engine::SpriteRenderer* sr = diceSRs[i];
        if (!sr) continue;
        sr->sprite = table ? table->GetDiceSprite(diceIDs[i]) : nullptr;
        sr->GetObject().SetWorldRotation(0.f);
        sum = sum + sr->GetObject().LocalPosition();
    }
    tray.SetLocalPosition({0.f, -kDealDrop, 0.f});
    slideIn_ = engine::TweenLocalPosition(tray, {0.f, 0.f, 0.f}, kSlideDuration).SetEase(engine::Ease::OutQuad);
    // The piece's centre, the point it turns about, is the tray's origin.
    if (container && shown > 0) {
        const float k = 1.f / static_cast<float>(shown);
        container->SetLocalPosition({-sum.x * k, -sum.y * k, 0.f});
    }
}

void DiceTray::ClearSprites() {
    for (engine::SpriteRenderer* sr : diceSRs)
        if (sr) sr->sprite = nullptr;
}

void DiceTray::ApplyRotation() { GetObject().SetLocalEuler(angles); }

// ---------------------------------------------------------------- pointer

void DiceTray::OnPointerDown(const engine::PointerEvent& e) {
    if (InputBlocked()) return;
    // A placed piece is on the board until the next deal: the empty tray must not place it again.
    if (state_ == State::Placed || state_ == State::SlidingBack) return;
    tweener.Kill();
    clickPos = e.world;
    state_ = State::Pressed;
    nudgedThisPress_ = false;
}

void DiceTray::OnPointerDrag(const engine::PointerEvent& e) {
    if (InputBlocked()) return;
    if (state_ != State::Pressed && state_ != State::Dragging) return;
    const Tutorial* tutorial = table->tutorial;
    if (tutorial && !tutorial->finishedDragTutorial() && tutorial->step() == 2) return;
    if (tutorial && tutorial->isPlayingBooster()) {
        // The piece stays put until the booster is used: a drag that tries points at the
        // booster, once a press, so the player sees what the lesson waits for.
        if (!nudgedThisPress_ && Vec2::Distance(clickPos, e.world) >= dragSensitivity) {
            nudgedThisPress_ = true;
            if (table->boosterManager) table->boosterManager->NudgeBooster();
        }
        return;
    }

    if (!drag) {
        if (Vec2::Distance(clickPos, e.world) >= dragSensitivity) {
            drag = true;
            state_ = State::Dragging;
            // No target cells until the piece has moved: a release now is refused.
            if (cells) cells->clear();
            dragOffset = kFloatAbovePointer;
            // The pointer owns the piece from here; a slide-in still running would fight it.
            slideIn_.Kill();
            if (SoundManager* sound = table ? table->sound : nullptr) sound->PlaySfx(dragClip, 0.f);
        }
        return;
    }

    GetObject().SetPosition({e.world.x - dragOffset.x, e.world.y - dragOffset.y, 0.f});
    if (!diceSRs[0] || !diceSRs[1]) return;
    const Vec2 first = diceSRs[0]->GetObject().Position().xy();
    const Vec2 second = diceSRs[1]->GetObject().Position().xy();
    const int amount = static_cast<int>(diceIDs.size());
    cells = &table->GetClosestCells(first, amount, second - first);
    if (static_cast<int>(cells->size()) == amount) {
        if ((*cells)[0] != oldCell) table->GlowCells(*cells);
    } else {
        cells->clear();
        table->GlowCells(*cells);
    }
    oldCell = cells->empty() ? nullptr : (*cells)[0];
}

void DiceTray::OnPointerUp(const engine::PointerEvent& /*e*/) {
    if (InputBlocked()) return;
    Tutorial* tutorial = table->tutorial;
    if (tutorial && tutorial->isPlayingBooster()) return;
    if (state_ != State::Pressed && state_ != State::Dragging) return;

    if (drag) {
        drag = false;
        if (!DecideDrop()) SlideBack();
        return;
    }
    // A tap: a pair turns a quarter clockwise.
    state_ = State::Dealt;
    if (diceIDs.size() < 2) return;
    if (tutorial && !tutorial->finishedDragTutorial()) {
        if (tutorial->step() != 2) return;
        tutorial->DoneCurrentStep();
    }
    targetAngle = std::fmod(targetAngle - 90.f, 360.f);
}

bool DiceTray::DecideDrop() {
    if (!cells || cells->empty()) return false;
    std::vector<Cell*>& targets = *cells;
    const std::vector<Cell*>& board = table->cells();
    Tutorial* tutorial = table->tutorial;
    const bool lesson = tutorial && !tutorial->finishedDragTutorial();
    auto boardCell = [&board](std::size_t index) { return index < board.size() ? board[index] : nullptr; };
    auto isOneOf = [](const Cell* c, const Cell* a, const Cell* b) { return c == a || c == b; };

    if (lesson) {
        const int step = tutorial->step();
        bool accepted = false;
        if (step == 0) {
            accepted = targets[0] == boardCell(12);
            // Only the first dice goes down, so only its cell is resolved.
            if (accepted) targets.resize(1);
        } else if (step == 1 || step == 3) {
            const Cell* a = boardCell(step == 1 ? 7 : 13);
            const Cell* b = boardCell(step == 1 ? 8 : 18);
            accepted = targets.size() == 2 && isOneOf(targets[0], a, b) && isOneOf(targets[1], a, b);
        }
        if (!accepted) return false;
        PlaceAll();
        state_ = State::Placed;
        tutorial->DoneCurrentStep();
        if (table->mergeResolver) table->mergeResolver->Resolve(targets);
        return true;
    }

    PlaceAll();
    state_ = State::Placed;
    MergeResolver* collector = table->mergeResolver;
    if (!collector) {
        engine::LogLine("DicesHolder: no merge resolver; the drop is not resolved");
        return true;
    }
    if (targets.size() == 1 && targets[0]->diceID() > kTopPlainValue)
        collector->Resolve(targets[0]);
    else
        collector->Resolve(targets);
    return true;
}

void DiceTray::PlaceAll() {
    std::vector<Cell*>& targets = *cells;
    for (std::size_t i = 0; i < targets.size() && i < diceIDs.size() && i < diceSRs.size(); ++i) {
        const Vec2 from = diceSRs[i] ? diceSRs[i]->GetObject().Position().xy() : targets[i]->WorldPos();
        targets[i]->SetDice(diceIDs[i], from);
    }
    ClearSprites();
}

void DiceTray::SlideBack() {
    SlideHome();
    if (SoundManager* sound = table ? table->sound : nullptr) sound->PlaySfx(sound->btnClickClip, 0.f);
}

void DiceTray::Dismiss() {
    if (cells) cells->clear();
    drag = false;
    SlideHome();
}

void DiceTray::CancelDrag() {
    if (state_ == State::Pressed) {
        state_ = State::Dealt;
        return;
    }
    if (state_ != State::Dragging) return;
    // The release will never reach the tray (input is blocked from now on), so the drag ends
    // here; otherwise the piece would stay lifted over the board with its cells lit.
    Dismiss();
    oldCell = nullptr;
    if (table) {
        if (cells) table->GlowCells(*cells);  // emptied by Dismiss: every highlight goes out
    }
}

void DiceTray::SlideHome() {
    // A placed piece stays placed: the empty tray may slide home but stays inert until the deal.
    if (state_ != State::Placed) state_ = State::SlidingBack;
    if (col) col->SetEnabled(false);
    engine::HitArea2D* area = col;
    tweener = engine::TweenLocalPosition(GetObject(), {0.f, 0.f, 0.f}, kSlideDuration)
                  .SetEase(engine::Ease::InQuad)
                  .OnComplete([this, area] {
                      if (area) area->SetEnabled(true);
                      if (state_ == State::SlidingBack) state_ = State::Dealt;
                  });
}

// ---------------------------------------------------------------- turning

float DiceTray::TurnTowards(float current, float target, float deltaSeconds) {
    const float remaining = ShorterArc(current, target);
    const float step = kTurnSpeed * deltaSeconds;
    if (std::fabs(remaining) <= step) return target;
    return current + (remaining > 0.f ? step : -step);
}

void DiceTray::LateUpdate() {
    if (angles.z == targetAngle) return;
    angles.z = TurnTowards(angles.z, targetAngle, GetEngine().Time().deltaTime);
    if (angles.z != targetAngle) GetEngine().RequestFrame();  // still turning
    ApplyRotation();
    // The dice stay upright while the tray turns under them.
    for (engine::SpriteRenderer* sr : diceSRs)
        if (sr) sr->GetObject().SetWorldRotation(0.f);
}
