#pragma once
// The tray below the board: it offers one piece at a time (a single dice or a pair of two
// different dice), deals it from the board's weighted window, and lets the player drag it onto
// the board, where an accepted drop hands the filled cells to the merge resolver. A tap turns
// a pair by 90 degrees clockwise.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/media.h"
#include "engine/tween.h"

class Cell;
class Table;

class DiceTray final : public engine::Component {
public:
    // Where the tray is in its life between two deals.
    enum class State {
        Dealt,        // a piece is offered (it may still be sliding in)
        Pressed,      // pressed, not yet moved far enough to drag
        Dragging,     // the piece follows the pointer
        SlidingBack,  // a refused drop (or Dismiss): input off until the slide ends
        Placed,       // the piece is on the board; the tray is inert until the next deal
    };

    // --- scene data and references
    Table* table = nullptr;        // the board the piece is dropped on
    float dragSensitivity = 0.2f;  // pointer travel that turns a press into a drag
    const engine::AudioClip* dragClip = nullptr;
    engine::HitArea2D* col = nullptr;
    std::vector<int> doubleDicePercents;               // chance of a pair in percent, by highestDice - 1
    std::array<engine::SpriteRenderer*, 2> diceSRs{};  // [1] one pitch right of [0]
    engine::Object* container = nullptr;               // parent of the two dice renderers

    // --- state
    std::vector<int> diceIDs;     // values of the current piece, in renderer order
    float targetAngle = 0.f;      // 0, -90, -180 or -270
    engine::Vec3 angles{};        // the tray's rotation; z turns towards targetAngle
    engine::TweenHandle tweener;  // the running slide-back
    engine::Vec2 dragOffset{};
    engine::Vec2 clickPos{};
    bool drag = false;
    Cell* oldCell = nullptr;
    // Target cells of the last drag event: the board's own reusable result list, not a copy.
    std::vector<Cell*>* cells = nullptr;

    State state() const { return state_; }
    // The piece is on the board and the tray waits for the deal its resolution hands over:
    // nothing else may deal meanwhile, or two resolutions would run at once.
    bool AwaitingDeal() const { return state_ == State::Placed; }
    // Pieces dealt so far (for tools and tests that watch the game from outside).
    std::uint64_t deals() const { return deals_; }

    // Deals a new piece: the tutorial's fixed piece for its step, or a weighted draw.
    void DealPiece(bool tutorial);
    // Deals a single dice of the given id (a plain value or a rocket), with no draw.
    void CustomGenerate(int diceId);
    // Offers a piece kept from an earlier launch, turned as it was (0, -90, -180 or -270).
    void RestorePiece(const std::vector<int>& ids, float turn);
    // Sends the piece back to its rest position without a sound.
    void Dismiss();
    // Ends a press or drag the player can no longer finish (the game was paused under the
    // finger): a lifted piece slides home silently and the lit cells go out. Nothing else.
    void CancelDrag();

    void OnPointerDown(const engine::PointerEvent& e) override;
    void OnPointerDrag(const engine::PointerEvent& e) override;
    void OnPointerUp(const engine::PointerEvent& e) override;

    // Turns angles.z towards targetAngle by at most 720 degrees per second of deltaSeconds.
    static float TurnTowards(float current, float target, float deltaSeconds);

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    void LayOut();
    void SlideBack();  // a refused drop: home with the click
    void SlideHome();
    bool DecideDrop();
    void PlaceAll();
    void ClearSprites();
    void ApplyRotation();
    bool InputBlocked() const;

    State state_ = State::Dealt;
    std::uint64_t deals_ = 0;
    engine::TweenHandle slideIn_;   // the slide-in of a new piece
    bool nudgedThisPress_ = false;  // the booster lesson has pointed at the booster for this press
};
