#pragma once
// Keeps the run in progress across launches: after every settled drop (and when the game
// pauses or goes away) it writes the run as one RunRecord into the preference store, whose
// writes are atomic on the desktop and go to the browser's storage on the web; at the start of
// the game scene it puts a saved run back on the board instead of starting a new one.
//
// Only a settled board is ever written: nothing is saved while the resolver works on a drop,
// while the board is being cleared, or during the drag lesson, so whatever moment the app is
// killed at, what comes back is a board the player saw at rest. A finished run (the result
// panel) removes the record; a run whose board filled up comes back with its continue offer.
#include <optional>
#include <string>

#include "board/run_record.h"
#include "engine/component.h"

class Table;

class RunKeeper final : public engine::Component {
public:
    Table* table = nullptr;  // the board whose run it keeps (none: nothing to keep)

    static constexpr const char* kPrefsKey = "run_state";

    // The board settled (a drop resolved, a piece was dealt, a meter changed): the run is
    // written at the end of this frame, once, however many times this is called meanwhile.
    void RequestSave() { pending_ = true; }
    // Writes the run now if the board is at rest (the pause, the app going away). The
    // preference store writes it with its next save.
    void SaveNow();

    // The run on the board as a record, or none while the board is not at rest.
    std::optional<RunRecord> Capture() const;
    // The same into `r` (its lists keep their memory): false while the board is not at rest.
    bool CaptureInto(RunRecord& r) const;
    // At the start of the game scene: puts the saved run on the board and true, or false (with
    // one log line when a record was there but could not be used) for a fresh run.
    bool Restore();
    // A new run is starting or the run has ended: the saved one is gone.
    void NewRun();
    void RunFinished();

    bool restored() const { return restored_; }
    // "cells 0120..., piece 12 turn -90, score 45": the board as the saves and restores log it.
    static std::string Describe(const RunRecord& r);
    // Each save logs the board it writes (before writing it) and waits for the write, for
    // tools that watch the saves from outside; off unless HEPTAD_TRACE_RUN_SAVES is set.
    static void TraceSaves(bool on) { trace_ = on; }

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    // Drops the kept run (a new run begins, or this one ended).
    void Forget(bool finished, const char* traceLine);
    RunRecord::Limits Limits() const;
    void Apply(const RunRecord& r);
    void Write(const RunRecord& r);
    // Captures into the kept record and writes it; false while the board is not at rest.
    bool SaveKept();

    bool pending_ = false;
    bool finished_ = false;  // the run on the board is over: nothing to keep
    bool restored_ = false;
    // Kept between saves, so a save per settled drop allocates nothing once warm.
    RunRecord kept_;
    std::string encoded_;
    static inline bool trace_ = false;
};
