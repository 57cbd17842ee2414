#pragma once
// The connectivity gate of the game scene: while the remote configuration asks for it, an
// offline device sees a blocking overlay with a spinning loading mark and the board stays
// paused until the network is back. The network is asked every 2 seconds of game time; the
// gate switches itself off for the rest of the scene once connection checking is disabled.
#include <functional>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/object.h"

class InternetRequirement final : public engine::Component {
public:
    static constexpr double kCheckPeriod = 2.0;             // real seconds between two checks
    static constexpr float kSpinDegreesPerSecond = -180.f;  // clockwise on screen

    // --- scene settings
    engine::Object* blockObj = nullptr;    // the overlay, shown exactly while disconnected
    engine::Object* loadingObj = nullptr;  // the mark inside it that spins
    // What the gate holds while offline, handed over by the scene that builds it (the board's
    // pause); a gate without them only shows its overlay.
    std::function<bool()> boardHeld;       // the board is paused already, or its run is over
    std::function<void(bool)> pauseBoard;  // pauses (true) or resumes (false) the board

    bool disconnected() const { return disconnected_; }
    // True while some gate shows its overlay, which tells the player that the game waits
    // for the network. Whatever else would wait for the network (an ad's outcome) waits
    // only then: without the overlay nothing on screen would say why the game stood still.
    static bool AnyBlocking();
    // Game-clock time at which the next check is due.
    double checkTime() const { return checkTime_; }

protected:
    void Awake() override;
    void Update() override;

private:
    void Check();
    // Pauses the board when the gate goes offline and resumes it when it comes back, and only
    // then: the board's pause also stands for the settings screen and the end of a run, which
    // a gate that resumes every 2 seconds would undo.
    void HoldBoard(bool hold);

    bool disconnected_ = false;
    double checkTime_ = 0.0;
    bool holdingBoard_ = false;  // the board is paused because of this gate
};

// Builds the gate on a root object of its own, with a canvas above every other: a dark
// full-screen overlay that swallows every press while it shows, a message and the mark.
InternetRequirement& BuildInternetGate(engine::Engine& engine);
