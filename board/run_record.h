#pragma once
// The run in progress as one versioned record: what the player sees on a settled board (its
// cells, the tray's piece and its turn, the score with its combo, both meters, the dealing
// window) and whether the continue offer was open. Written after every settled drop and when
// the game pauses or goes away; read once at start, so a run survives the app being killed.
//
// The record is a line of JSON, kept as one entry of the preference store (beside, never in
// place of, the high score). Reading is strict: anything that is not exactly a record of this
// version, with every value in its range and a board the game could have settled on (no group
// left that would merge, a pair from the dealing window), is refused with the reason, and the
// game starts afresh.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RunRecord {
    static constexpr int kVersion = 1;

    int width = 5;
    int height = 5;
    std::vector<int> cells;  // dice id by cell index (x + y * width), 0 to 7
    std::vector<int> piece;  // the tray's piece (none: the next piece was not dealt yet)
    int turn = 0;            // the piece's turn in degrees: 0, -90, -180 or -270
    int score = 0;
    int combo = 0;
    float comboSecondsLeft = 0.f;  // until the combo lapses
    int showAdOffset = 0;
    int showInterAdId = 0;
    bool interstitialDue = false;
    int boosterPoint = 0;
    int changeDicePoint = 0;
    int highestDice = 1;        // the dealing window's top value
    int merges = 0;             // the run's merges so far (a record without it: none)
    bool offerPending = false;  // the board was full and the continue offer open

    bool operator==(const RunRecord&) const = default;

    // A compact line of JSON (members in name order).
    std::string Encode() const;
    // The same line written into `out`, replacing what it held; a kept buffer that has held a
    // record before takes the next one without allocating.
    void EncodeInto(std::string& out) const;

    // The limits a record must keep to fit the scene it is restored into.
    struct Limits {
        int width = 5;
        int height = 5;
        int boosterMax = 100;
        int changeDiceMax = 40;
        float comboTime = 3.f;
    };
    // The record in `text`, or none with `why` saying what is wrong with it.
    static std::optional<RunRecord> Decode(std::string_view text, const Limits& limits, std::string& why);
};
