// The tray: dealing statistics over many seeded deals, and dragging, dropping, refusing,
// tapping and turning through pointer events at world points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/input.h"
#include "play_fixture.h"

namespace {

using engine::Vec2;

// ------------------------------------------------------------------ dealing

class DealTest : public PlayTest {
protected:
    void SetWindow(int highest) {
        table->SetHighestDice(highest);
        table->currentTotalPopularities = table->SumOfWeights(std::max(2, highest));
    }
    // Deals `count` pieces in a row on the current board and hands each to `visit` together
    // with the piece it replaced.
    template <class Visit>
    void Deal(int count, Visit visit) {
        for (int i = 0; i < count; ++i) {
            const std::vector<int> before = tray->diceIDs;
            tray->DealPiece(false);
            visit(before, tray->diceIDs);
        }
    }
    static constexpr int kDeals = 4000;
};

TEST_F(DealTest, RunStartDealsOnlyOnesAndTwos) {
    SetWindow(1);
    int pairs = 0;
    Deal(kDeals, [&](const std::vector<int>&, const std::vector<int>& piece) {
        ASSERT_TRUE(piece.size() == 1 || piece.size() == 2);
        for (int v : piece) {
            ASSERT_TRUE(v == 1 || v == 2) << v;
        }
        if (piece.size() == 2) {
            ++pairs;
            EXPECT_NE(piece[0], piece[1]);
        }
    });
    EXPECT_GT(pairs, 0);
}

TEST_F(DealTest, EveryWindowDealsDifferentPairsWithinTheHighestValue) {
    tray->doubleDicePercents.assign(7, 60);
    for (int highest = 1; highest <= 7; ++highest) {
        SetWindow(highest);
        std::vector<int> seen(8, 0);
        Deal(kDeals / 2, [&](const std::vector<int>&, const std::vector<int>& piece) {
            if (piece.size() == 2) {
                ASSERT_NE(piece[0], piece[1]);
            }
            for (int v : piece) {
                ASSERT_GE(v, 1);
                ASSERT_LE(v, std::max(2, highest));
                ++seen[static_cast<std::size_t>(v)];
            }
        });
        for (int v = 1; v <= std::max(2, highest); ++v)
            EXPECT_GT(seen[static_cast<std::size_t>(v)], 0) << highest << ": " << v;
    }
}

TEST_F(DealTest, ReplacedSingleIsNotDealtAgainOnceThreeIsMade) {
    for (int highest = 3; highest <= 7; ++highest) {
        SetWindow(highest);
        int singlesReplaced = 0, pairAfterSamePair = 0;
        Deal(kDeals, [&](const std::vector<int>& before, const std::vector<int>& piece) {
            if (before.size() == 1) {
                ++singlesReplaced;
                for (int v : piece) {
                    ASSERT_NE(v, before[0]) << "highest " << highest;
                }
            }
            if (before.size() == 2 && piece.size() == 2 &&
                std::is_permutation(before.begin(), before.end(), piece.begin()))
                ++pairAfterSamePair;
        });
        EXPECT_GT(singlesReplaced, 100);
        if (highest == 3) {
            EXPECT_GT(pairAfterSamePair, 0) << "a pair may follow a pair with the same values";
        }
    }
    // Below 3 the replaced single is not excluded: 1 and 2 alone could not avoid it.
    SetWindow(2);
    int repeats = 0;
    Deal(kDeals, [&](const std::vector<int>& before, const std::vector<int>& piece) {
        if (before.size() == 1 && piece.size() == 1 && piece[0] == before[0]) ++repeats;
    });
    EXPECT_GT(repeats, 0);
}

struct PairChanceCase {
    int highest;
    bool meterFull;
};

class PairChanceTest : public DealTest, public ::testing::WithParamInterface<PairChanceCase> {};

TEST_P(PairChanceTest, MatchesTheSceneChanceForTheHighestValue) {
    const PairChanceCase c = GetParam();
    SetWindow(c.highest);
    if (c.meterFull) table->boosterManager->currentBoosterPoint = table->boosterManager->activeBoosterPoint;
    ASSERT_EQ(tray->doubleDicePercents.size(), 7u);
    const int p = tray->doubleDicePercents[static_cast<std::size_t>(c.highest - 1)] + (c.meterFull ? 20 : 0);
    // A draw r of 1 to 100 gives a pair when r < p.
    const double expected = std::clamp((p - 1) / 100.0, 0.0, 1.0);
    int pairs = 0;
    Deal(kDeals, [&](const std::vector<int>&, const std::vector<int>& piece) { pairs += piece.size() == 2 ? 1 : 0; });
    EXPECT_NEAR(static_cast<double>(pairs) / kDeals, expected, 0.03) << "p = " << p;
}

INSTANTIATE_TEST_SUITE_P(Windows, PairChanceTest,
                         ::testing::Values(PairChanceCase{1, false}, PairChanceCase{1, true}, PairChanceCase{4, false},
                                           PairChanceCase{7, false}, PairChanceCase{7, true}));

TEST_F(DealTest, PairChanceEdgesOfTheDraw) {
    SetWindow(1);
    struct Edge {
        int percent;
        bool meterFull;
        double pairs;
    };
    // p = 1 never gives a pair (r < 1 is impossible), p = 101 always does; a full meter
    // adds 20 to the chance.
    for (const Edge e : {Edge{1, false, 0.0}, Edge{101, false, 1.0}, Edge{-19, true, 0.0}, Edge{81, true, 1.0}}) {
        tray->doubleDicePercents.assign(7, e.percent);
        table->boosterManager->currentBoosterPoint = e.meterFull ? table->boosterManager->activeBoosterPoint : 0;
        int pairs = 0;
        Deal(500, [&](const std::vector<int>&, const std::vector<int>& piece) { pairs += piece.size() == 2 ? 1 : 0; });
        EXPECT_EQ(pairs, static_cast<int>(e.pairs * 500)) << e.percent << (e.meterFull ? " full" : "");
    }
}

TEST_F(DealTest, BoardWithOnlyIsolatedEmptyCellsDealsSingles) {
    // A checkerboard: every empty cell is surrounded by dice.
    for (Cell* c : table->cells())
        if ((c->pos().x + c->pos().y) % 2 == 1) c->SetDice(1 + c->pos().x);
    ASSERT_FALSE(table->CanGenerateTwoDice());
    tray->doubleDicePercents.assign(7, 101);
    SetWindow(5);
    Deal(500, [&](const std::vector<int>&, const std::vector<int>& piece) { ASSERT_EQ(piece.size(), 1u); });
    cell(12).SetDice(0);
    cell(13).SetDice(0);
    EXPECT_TRUE(table->CanGenerateTwoDice());
}

TEST_F(DealTest, NewPieceIsCentredAndSlidesUpIntoPlace) {
    DealPair(1, 2);
    const float pitch = table->Pitch();
    EXPECT_NEAR(tray->GetObject().LocalPosition().y, 0.f, 1e-5f);
    // The pair's midpoint is the tray's origin, the point it turns about.
    EXPECT_NEAR((DicePos(0).x + DicePos(1).x) * 0.5f, TrayRest().x, 1e-4f);
    EXPECT_NEAR(DicePos(1).x - DicePos(0).x, pitch, 1e-4f);
    EXPECT_EQ(tray->diceSRs[0]->sprite, table->GetDiceSprite(1));
    EXPECT_EQ(tray->diceSRs[1]->sprite, table->GetDiceSprite(2));

    tray->CustomGenerate(9);
    EXPECT_NEAR(tray->GetObject().LocalPosition().y, -3.f, 1e-5f);
    EXPECT_EQ(tray->diceSRs[0]->sprite, table->GetDiceSprite(9));
    EXPECT_EQ(tray->diceSRs[1]->sprite, nullptr);
    h.StepSeconds(0.125f);
    EXPECT_GT(tray->GetObject().LocalPosition().y, -3.f);
    EXPECT_LT(tray->GetObject().LocalPosition().y, 0.f);
    h.StepSeconds(0.125f + kFrame);
    EXPECT_NEAR(tray->GetObject().LocalPosition().y, 0.f, 1e-5f);
    EXPECT_NEAR(DicePos(0).x, TrayRest().x, 1e-4f);
}

// ------------------------------------------------------------------ dragging and dropping

class TrayInputTest : public PlayTest {
protected:
    float TrayAngle() const { return tray->GetObject().LocalEuler().z; }
    // Offset from the first dice to the second, as drawn.
    Vec2 PairDirection() const { return DicePos(1) - DicePos(0); }
};

TEST_F(TrayInputTest, DragLiftsThePieceAndHighlightsWhereItWouldLand) {
    DealPair(1, 2);
    h.Press(TrayRest());
    h.Step();
    const Vec2 pointer = PointerFor(at(12));
    h.MoveTo(TrayRest() + Vec2{0.f, 0.25f});
    h.Step();
    EXPECT_EQ(tray->state(), DiceTray::State::Dragging);
    EXPECT_TRUE(Playing(scenes::Sounds().drag));
    h.MoveTo(pointer);
    h.Step();
    // The piece floats 2 units above the finger.
    EXPECT_NEAR(TrayPos().x, pointer.x, 1e-4f);
    EXPECT_NEAR(TrayPos().y, pointer.y + 2.f, 1e-4f);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(cell(i).glow(), i == 12 || i == 13) << i;
    // Off the board nothing is lit.
    h.MoveTo(PointerFor(at(22) + Vec2{0.f, 3.f}));
    h.Step();
    for (int i = 0; i < 25; ++i) EXPECT_FALSE(cell(i).glow()) << i;
    h.MoveTo(pointer);
    h.Step();
    EXPECT_TRUE(cell(12).glow());
    h.Release();
    h.Step();
    EXPECT_EQ(cell(12).diceID(), 1);
    EXPECT_EQ(cell(13).diceID(), 2);
    EXPECT_FALSE(cell(12).glow());
    EXPECT_FALSE(cell(13).glow());
}

TEST_F(TrayInputTest, AcceptedDropSpringsTheDiceFromWhereTheyWereDropped) {
    DealSingle(3);
    const Vec2 target = at(6) + Vec2{0.3f, -0.2f};  // a little off the cell's centre
    DropFirstDiceOn(target);
    EXPECT_EQ(cell(6).diceID(), 3);
    EXPECT_EQ(cell(6).diceSR->sprite, table->GetDiceSprite(3));
    // The spring starts at the drop point (it moves from the next frame on).
    EXPECT_NEAR(Vec2::Distance(cell(6).diceSR->GetObject().Position().xy(), target), 0.f, 1e-3f);
    h.StepSeconds(0.25f + kFrame);
    EXPECT_NEAR(Vec2::Distance(cell(6).diceSR->GetObject().Position().xy(), at(6)), 0.f, 1e-4f);
}

struct RefusedCase {
    const char* name;
    std::vector<std::pair<int, int>> board;
    std::vector<int> piece;  // a single id, or a pair
    int targetCell;          // where the first dice is aimed
    Vec2 nudge;              // added to that cell's centre
};

class RefusedDropTest : public TrayInputTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDropTest, SlidesBackWithTheClickAndFillsNothing) {
    const RefusedCase& c = GetParam();
    for (auto [index, id] : c.board) cell(index).SetDice(id, at(index));
    if (c.piece.size() == 1)
        DealSingle(c.piece[0]);
    else
        DealPair(c.piece[0], c.piece[1]);
    h.StepSeconds(0.3f);
    const std::vector<int> before = Board();
    const engine::SpriteRenderer* first = tray->diceSRs[0];
    const engine::Sprite* shown = first->sprite;
    DropFirstDiceOn(at(c.targetCell) + c.nudge);
    EXPECT_EQ(Board(), before);
    EXPECT_EQ(tray->state(), DiceTray::State::SlidingBack);
    EXPECT_FALSE(tray->col->Enabled());
    EXPECT_TRUE(Playing(SoundManager::instance()->btnClickClip));
    EXPECT_EQ(first->sprite, shown);
    h.StepSeconds(0.25f + kFrame);
    EXPECT_NEAR(tray->GetObject().LocalPosition().x, 0.f, 1e-5f);
    EXPECT_NEAR(tray->GetObject().LocalPosition().y, 0.f, 1e-5f);
    EXPECT_TRUE(tray->col->Enabled());
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    // The piece can be played again.
    h.Tap(TrayRest());
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

INSTANTIATE_TEST_SUITE_P(Drops, RefusedDropTest,
                         ::testing::Values(
                             // Well above the top row: no empty cell within the capture radius.
                             RefusedCase{"OffTheBoard", {}, {4}, 22, {0.f, 2.5f}},
                             // Over an occupied cell whose neighbours are all occupied too.
                             RefusedCase{
                                 "OverAFullPatch", {{12, 1}, {7, 2}, {11, 3}, {13, 4}, {17, 5}}, {6}, 12, {0.f, 0.f}},
                             // The first dice fits, the second would land on a dice.
                             RefusedCase{"SecondOnADice", {{13, 5}}, {1, 2}, 12, {0.f, 0.f}},
                             // The first dice fits on the right edge, the second would be off the board.
                             RefusedCase{"SecondOffTheBoard", {}, {1, 2}, 14, {0.f, 0.f}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(TrayInputTest, TapTurnsAPairClockwiseAndFourTapsBringItBack) {
    DealPair(1, 2);
    const float pitch = table->Pitch();
    const std::vector<float> targets{-90.f, -180.f, -270.f, 0.f};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        h.Tap(TrayRest());
        EXPECT_FLOAT_EQ(tray->targetAngle, targets[i]);
        h.StepSeconds(0.125f);
        EXPECT_NEAR(std::remainder(TrayAngle() - targets[i], 360.f), 0.f, 1e-3f) << i;
        // The dice stay upright while the tray turns under them.
        for (const engine::SpriteRenderer* sr : tray->diceSRs)
            EXPECT_NEAR(std::remainder(sr->GetObject().WorldRotation(), 360.f), 0.f, 1e-3f);
    }
    EXPECT_NEAR(PairDirection().x, pitch, 1e-3f);
    EXPECT_NEAR(PairDirection().y, 0.f, 1e-3f);
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{1, 2}));
}

TEST_F(TrayInputTest, QuarterTurnTakesAnEighthOfASecondAboutThePairsMidpoint) {
    DealPair(1, 2);
    const Vec2 mid = (DicePos(0) + DicePos(1)) * 0.5f;
    h.Press(TrayRest());
    h.Step();
    h.Release();
    h.Step(1, 0.0625f);  // the release frame turns by 720 x 0.0625 = 45 degrees
    EXPECT_NEAR(TrayAngle(), -45.f, 1e-3f);
    h.Step(1, 0.0625f);
    EXPECT_NEAR(TrayAngle(), -90.f, 1e-3f);
    h.Step(1, 0.0625f);
    EXPECT_NEAR(TrayAngle(), -90.f, 1e-3f);  // lands exactly on the target
    // Clockwise on screen: the second dice is now below the first.
    EXPECT_NEAR(PairDirection().x, 0.f, 1e-3f);
    EXPECT_NEAR(PairDirection().y, -table->Pitch(), 1e-3f);
    const Vec2 midAfter = (DicePos(0) + DicePos(1)) * 0.5f;
    EXPECT_NEAR(Vec2::Distance(mid, midAfter), 0.f, 1e-3f);
}

TEST_F(TrayInputTest, ShortMovesAreTapsAndSinglesDoNotTurn) {
    DealSingle(2);
    h.Tap(TrayRest());
    h.StepSeconds(0.2f);
    EXPECT_FLOAT_EQ(tray->targetAngle, 0.f);
    EXPECT_FLOAT_EQ(TrayAngle(), 0.f);

    // Moving 0.19 units is still a tap: the pair turns and nothing is dragged.
    DealPair(1, 2);
    h.Press(TrayRest());
    h.Step();
    h.MoveTo(TrayRest() + Vec2{0.19f, 0.f});
    h.Step(3);
    EXPECT_NE(tray->state(), DiceTray::State::Dragging);
    h.Release();
    h.Step();
    EXPECT_FLOAT_EQ(tray->targetAngle, -90.f);
    EXPECT_FALSE(Playing(scenes::Sounds().drag));
}

TEST_F(TrayInputTest, DropWhileThePairIsStillTurningIsRefused) {
    DealPair(1, 2);
    h.Tap(TrayRest());
    // Aim as if the pair had already turned: the first dice on cell 17, the second on 12.
    const Vec2 pointer = at(17) - Vec2{0.f, table->Pitch() * 0.5f} - Vec2{0.f, 2.f};
    h.Drag(TrayRest(), pointer, 2);
    const float off = std::fabs(std::remainder(TrayAngle(), 90.f));
    ASSERT_GE(off, 4.f) << "the pair should still be turning at the release";
    std::vector<int> empty(25, 0);
    EXPECT_EQ(Board(), empty);
    EXPECT_EQ(tray->state(), DiceTray::State::SlidingBack);
}

TEST_F(TrayInputTest, ReleaseRightAfterTheDragBeganIsRefused) {
    // An accepted drop leaves its cells in the board's result list.
    DealSingle(1);
    DropOnCell(12);
    ASSERT_EQ(cell(12).diceID(), 1);
    h.StepSeconds(0.3f);
    ASSERT_EQ(tray->state(), DiceTray::State::Dealt);
    DealSingle(5);
    h.Press(TrayRest());
    h.Step();
    h.MoveTo(TrayRest() + Vec2{0.f, 1.f});
    h.Step();  // the drag begins here; the piece has not moved yet
    h.Release();
    h.Step();
    EXPECT_EQ(cell(12).diceID(), 1);
    std::vector<int> expected(25, 0);
    expected[12] = 1;
    EXPECT_EQ(Board(), expected);
    EXPECT_EQ(tray->state(), DiceTray::State::SlidingBack);
}

TEST_F(TrayInputTest, PlacedTrayIgnoresInputUntilTheNextDeal) {
    // A merge keeps the resolver busy for 0.74 s, with the tray empty and no piece dealt.
    Fill({{10, 1}, {11, 1}});
    DealSingle(1);
    DropOnCell(12);
    ASSERT_EQ(tray->state(), DiceTray::State::Placed);
    EXPECT_EQ(tray->diceSRs[0]->sprite, nullptr);  // the tray shows nothing until the next deal
    const std::vector<int> placed = tray->diceIDs;
    // The empty tray was left where it was dropped, its hit area with it. A second drag from
    // there onto an empty cell during the resolution places nothing.
    const Vec2 left = TrayPos();
    h.Drag(left, PointerFor(at(0)), 4);
    EXPECT_EQ(cell(0).diceID(), 0);
    EXPECT_EQ(tray->state(), DiceTray::State::Placed);
    EXPECT_NEAR(Vec2::Distance(TrayPos(), left), 0.f, 1e-4f);
    h.Tap(left);
    EXPECT_EQ(tray->diceIDs, placed);
    h.StepSeconds(1.f);
    EXPECT_EQ(cell(12).diceID(), 2);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    // The new piece plays normally.
    DropOnCell(0);
    EXPECT_NE(cell(0).diceID(), 0);
}

TEST_F(TrayInputTest, FinishedRunCannotPickUpThePiece) {
    DealSingle(2);
    table->finished = true;
    h.Drag(TrayRest(), PointerFor(at(12)), 6);
    EXPECT_EQ(cell(12).diceID(), 0);
    EXPECT_NEAR(TrayPos().y, TrayRest().y, 1e-4f);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    table->finished = false;
    DropOnCell(12);
    EXPECT_EQ(cell(12).diceID(), 2);
}

TEST_F(TrayInputTest, DismissSendsThePieceHomeSilently) {
    DealSingle(3);
    h.Press(TrayRest());
    h.Step();
    h.MoveTo(PointerFor(at(12)));
    h.Step(3);
    ASSERT_EQ(tray->state(), DiceTray::State::Dragging);
    tray->Dismiss();  // a scene control's binding
    EXPECT_FALSE(tray->col->Enabled());
    h.Release();
    h.Step();
    EXPECT_EQ(cell(12).diceID(), 0);
    EXPECT_FALSE(Playing(SoundManager::instance()->btnClickClip));
    h.StepSeconds(0.25f + kFrame);
    EXPECT_NEAR(TrayPos().y, TrayRest().y, 1e-4f);
    EXPECT_TRUE(tray->col->Enabled());
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

// A pause that comes while the piece is lifted: the back key under the finger, or the
// connectivity gate (which pauses the board the same way).
struct PauseCase {
    const char* name;
    void (*pause)(engine::headless::Harness&, Table&, bool on);
};

class PauseUnderDragTest : public TrayInputTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseUnderDragTest, EndsTheDragAndAFreshDragPlacesThePieceOnce) {
    Fill({{0, 5}});
    DealSingle(3);
    h.Press(TrayRest());
    h.Step();
    h.MoveTo(PointerFor(at(12)));
    h.Step(3);
    ASSERT_EQ(tray->state(), DiceTray::State::Dragging);
    ASSERT_TRUE(cell(12).glow());

    GetParam().pause(h, *table, true);
    ASSERT_TRUE(table->finished);
    h.StepSeconds(0.5f);
    // The piece went home and nothing on the board is lit.
    EXPECT_NE(tray->state(), DiceTray::State::Dragging);
    EXPECT_NEAR(Vec2::Distance(TrayPos(), TrayRest()), 0.f, 1e-4f);
    for (int i = 0; i < 25; ++i) EXPECT_FALSE(cell(i).glow()) << i;
    h.Release();  // blocked while paused
    h.Step();
    EXPECT_FALSE(Playing(SoundManager::instance()->btnClickClip)) << "the piece goes home silently";

    GetParam().pause(h, *table, false);
    ASSERT_FALSE(table->finished);
    h.StepSeconds(0.5f);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    DropOnCell(12);
    std::vector<int> expected(25, 0);
    expected[0] = 5;
    expected[12] = 3;
    EXPECT_EQ(Board(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PauseUnderDragTest,
    ::testing::Values(PauseCase{"BackKey",
                                [](engine::headless::Harness& h, Table&, bool) {
                                    h.GetEngine().Input().KeyDown(static_cast<int>(engine::Key::Escape));
                                    h.Step();
                                }},
                      PauseCase{"Gate", [](engine::headless::Harness&, Table& board, bool on) { board._Pause(on); }}),
    [](const ::testing::TestParamInfo<PauseCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------------ the drag lesson

class DragLessonTest : public PlayTest {
protected:
    void BeforeLoad() override {}  // a new player
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        tray = table->diceTray;
        collector = table->mergeResolver;
        h.StepSeconds(0.5f);
        ClearBoard();
        table->tutorial->CheckTutorial();
        ASSERT_FALSE(table->tutorial->finishedDragTutorial());
    }
    int Step() const { return table->tutorial->step(); }
};

TEST_F(DragLessonTest, WalksTheFourStepsWithTheFixedPieces) {
    // The run start deals the lesson's piece for its step.
    tray->DealPiece(true);
    h.StepSeconds(0.3f);
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{1}));
    DropOnCell(11);  // anywhere but the centre slides back
    EXPECT_EQ(cell(11).diceID(), 0);
    EXPECT_EQ(tray->state(), DiceTray::State::SlidingBack);
    h.StepSeconds(0.3f);
    DropOnCell(12);
    EXPECT_EQ(cell(12).diceID(), 1);
    EXPECT_EQ(Step(), 1);

    h.StepSeconds(0.5f);
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{1, 2}));
    DropOnCell(8);  // cells 8 and 9: not the marked pair
    EXPECT_EQ(cell(8).diceID(), 0);
    h.StepSeconds(0.3f);
    DropOnCell(7);
    EXPECT_EQ(cell(7).diceID(), 1);
    EXPECT_EQ(cell(8).diceID(), 2);
    EXPECT_EQ(Step(), 2);

    h.StepSeconds(0.5f);
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{2, 1}));
    // Step 2: dragging does not move the piece, so letting go counts as the tap, which
    // advances the lesson and turns the pair.
    h.Drag(TrayRest(), PointerFor(at(13)), 6);
    EXPECT_EQ(cell(13).diceID(), 0);
    EXPECT_NEAR(TrayPos().y, TrayRest().y, 1e-4f);
    EXPECT_EQ(Step(), 3);
    EXPECT_FLOAT_EQ(tray->targetAngle, -90.f);
    h.Tap(TrayRest());  // from step 3 on, taps do nothing during the lesson
    EXPECT_FLOAT_EQ(tray->targetAngle, -90.f);
    h.StepSeconds(0.2f);
    // Turned: the second dice is below the first, so the first goes on 18 and the second on 13.
    DropOnCell(18);
    EXPECT_TRUE(table->tutorial->finishedDragTutorial());
    EXPECT_EQ(h.Prefs().GetInt("PlayedDragTutorial", 0), 1);
    h.StepSeconds(3.f);
    // The lesson's pieces merged: 1s on 13, 12 and 7 made a 2 on 13, which took the 2s on
    // 8 and 18 to make a 3; the next piece is a normal deal.
    EXPECT_EQ(cell(13).diceID(), 3);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

}  // namespace
