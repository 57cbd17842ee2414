// Merges, chains, explosions and rockets, played through the tray with the pointer and
// checked on what the board shows and what the score and the meters receive.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <vector>

#include "board/dice_layer.h"
#include "play_fixture.h"

namespace {

using engine::Vec2;

// One frame of lateness per wait is what a 60 Hz frame loop may add; the timeline tests step
// in 1 ms, so a few milliseconds of slack cover every wait of a merge.
constexpr double kSlack = 0.006;

class MergeTest : public PlayTest {};

// ------------------------------------------------------------------ group search

struct GroupCase {
    const char* name;
    std::vector<std::pair<int, int>> board;  // cell index, dice id
    int start;
    std::map<int, int> layers;  // cell index -> ring
};

class GroupSearchTest : public PlayTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupSearchTest, FindsTheConnectedGroupWithDepthFirstRings) {
    const GroupCase& c = GetParam();
    for (auto [index, id] : c.board) cell(index).SetDice(id);
    const std::vector<DiceLayer> group = cell(c.start).CollectGroup();
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(group.front().cell, &cell(c.start));
    std::map<int, int> got;
    for (const DiceLayer& d : group) {
        const int index = d.cell->pos().x + d.cell->pos().y * table->tableWidth;
        EXPECT_TRUE(got.emplace(index, d.layer).second) << "cell " << index << " listed twice";
    }
    EXPECT_EQ(got, c.layers);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, GroupSearchTest,
    ::testing::Values(GroupCase{"Line", {{10, 1}, {11, 1}, {12, 1}}, 12, {{12, 0}, {11, 1}, {10, 2}}},
                      GroupCase{"Pair", {{11, 3}, {12, 3}}, 12, {{12, 0}, {11, 1}}},
                      // Different values and empty cells stop the walk; diagonals are never neighbours.
                      GroupCase{"Stops", {{12, 2}, {11, 2}, {10, 3}, {6, 2}, {18, 2}}, 12, {{12, 0}, {11, 1}, {6, 2}}},
                      // The walk adds all new neighbours of a cell before descending into the first one,
                      // so cell 14 (two steps from 12 through 13) is reached first the long way round.
                      GroupCase{"DepthFirst",
                                {{12, 4}, {7, 4}, {13, 4}, {8, 4}, {9, 4}, {14, 4}},
                                12,
                                {{12, 0}, {7, 1}, {13, 1}, {8, 2}, {9, 3}, {14, 4}}}),
    [](const ::testing::TestParamInfo<GroupCase>& p) { return std::string(p.param.name); });

// A cell that is not one of the board's (here one that claims the place of cell 0) has no
// group to search: it stands alone, and says so.
TEST_F(MergeTest, ACellOffTheBoardIsItsOwnGroup) {
    Fill({{0, 2}, {1, 2}});
    Cell& stray = table->cellPrefab.Instantiate(&table->GetObject());
    stray.SetPos({0, 0});
    stray.SetDice(2);
    const std::vector<DiceLayer> group = stray.CollectGroup();
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group.front().cell, &stray);
    EXPECT_TRUE(h.Log().Contains("is not on the board; its group is not searched"));
    EXPECT_EQ(cell(0).CollectGroup().size(), 2u) << "the board's own cell still finds its group";
}

// ------------------------------------------------------------------ cell steps

TEST_F(MergeTest, CollectDiceEmptiesAtOnceAndSlidesTowardsTheGroup) {
    Fill({{11, 3}, {12, 3}});
    engine::Object& dice = cell(11).diceSR->GetObject();
    h.StepSeconds(0.3f);  // the placement springs have settled
    cell(11).CollectDice();
    EXPECT_EQ(cell(11).diceID(), 0);
    EXPECT_NE(cell(11).diceSR->sprite, nullptr);  // still shown while it slides
    h.StepSeconds(0.125f + kFrame);
    const Vec2 offset = at(12) - at(11);  // its only same-valued neighbour
    EXPECT_NEAR(dice.LocalPosition().x, offset.x, 1e-4f);
    EXPECT_NEAR(dice.LocalPosition().y, offset.y, 1e-4f);
    EXPECT_EQ(cell(11).diceSR->sprite, nullptr);
}

TEST_F(MergeTest, UpgradeRaisesTheValueAndOpensTheDealingWindow) {
    table->SetHighestDice(1);
    table->currentTotalPopularities = table->SumOfWeights(2);
    cell(0).UpgradeDice();  // empty: nothing happens
    EXPECT_EQ(cell(0).diceID(), 0);

    Fill({{12, 4}});
    cell(12).UpgradeDice();
    EXPECT_EQ(cell(12).diceID(), 5);
    EXPECT_EQ(cell(12).diceSR->sprite, table->GetDiceSprite(5));
    EXPECT_EQ(table->highestDice(), 5);
    EXPECT_EQ(table->currentTotalPopularities, table->SumOfWeights(5));

    // A lower value never narrows the window again.
    Fill({{0, 2}});
    cell(0).UpgradeDice();
    EXPECT_EQ(table->highestDice(), 5);
    EXPECT_EQ(table->currentTotalPopularities, table->SumOfWeights(5));
}

// ------------------------------------------------------------------ merges through the tray

TEST_F(MergeTest, ThirdOneInALineMergesRingByRingOnTheTimeline) {
    Fill({{10, 1}, {11, 1}});
    h.StepSeconds(0.3f);
    DealSingle(1);
    DropOnCell(12);
    const double t0 = h.Time().time;  // the release frame
    EXPECT_EQ(cell(12).diceID(), 1);
    EXPECT_TRUE(Playing(scenes::Sounds().match));
    EXPECT_TRUE(EffectPlaying(table->matchPool));

    // Ring 2 (cell 10) at 0.25 s, ring 1 (cell 11) 0.125 s later.
    EXPECT_NEAR(TimeUntil([&] { return cell(10).diceID() == 0; }, t0), 0.25, kSlack);
    EXPECT_EQ(cell(11).diceID(), 1);
    EXPECT_TRUE(Playing(scenes::Sounds().collect));
    EXPECT_NEAR(TimeUntil([&] { return cell(11).diceID() == 0; }, t0), 0.375, kSlack);
    EXPECT_EQ(Score(), 0);

    // Points and charge at 0.5 s, with the first flying dice.
    EXPECT_NEAR(TimeUntil([&] { return Score() != 0; }, t0), 0.5, kSlack);
    EXPECT_EQ(Score(), 5);
    EXPECT_EQ(BoosterPoints(), 3);
    EXPECT_EQ(ChangeDicePoints(), 3);
    EXPECT_EQ(FlyingDice(), 1);
    EXPECT_NEAR(TimeUntil([&] { return FlyingDice() == 2; }, t0), 0.58, kSlack);
    EXPECT_NEAR(TimeUntil([&] { return FlyingDice() == 3; }, t0), 0.66, kSlack);
    EXPECT_EQ(cell(12).diceID(), 1);

    // The upgrade 0.08 s after the last one.
    EXPECT_NEAR(TimeUntil([&] { return cell(12).diceID() == 2; }, t0), 0.74, kSlack);
    EXPECT_EQ(cell(12).diceSR->sprite, table->GetDiceSprite(2));
    EXPECT_EQ(FlyingDice(), 3);
    EXPECT_EQ(Score(), 5);  // the 2 alone merges nothing more

    // The next piece is dealt, and every flying dice lands in the hole and frees itself.
    h.StepSeconds(1.f);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    EXPECT_NE(tray->diceSRs[0]->sprite, nullptr);
    EXPECT_EQ(FlyingDice(), 0);
    EXPECT_EQ(collector->pool().size(), MergeResolver::kWarmFlyDice) << "made when the scene started, none since";
}

TEST_F(MergeTest, FlyingDiceHeadForTheHole) {
    Fill({{10, 1}, {11, 1}});
    DealSingle(1);
    DropOnCell(12);
    const double t0 = h.Time().time;
    TimeUntil([&] { return FlyingDice() == 1; }, t0);
    const FlyDice* fly = nullptr;
    for (const FlyDice* f : collector->pool())
        if (!f->Free()) fly = f;
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->spriteRenderer->sprite, table->GetDiceSprite(1));
    h.StepSeconds(0.4f);
    const Vec2 hole = collector->diceHole->Position().xy() + Vec2{0.f, 0.5f};
    EXPECT_NEAR(fly->GetObject().Position().x, hole.x, 0.02f);
    EXPECT_NEAR(fly->GetObject().Position().y, hole.y, 0.1f);
}

struct AwardCase {
    const char* name;
    std::vector<std::pair<int, int>> board;
    int placed;
    int value;
    int score;
    int charge;
    int result;  // the placed cell's value afterwards
};

class AwardTest : public PlayTest, public ::testing::WithParamInterface<AwardCase> {};

TEST_P(AwardTest, AwardsByGroupSizeAndValue) {
    const AwardCase& c = GetParam();
    for (auto [index, id] : c.board) cell(index).SetDice(id, at(index));
    DealSingle(c.value);
    DropOnCell(c.placed);
    h.StepSeconds(2.f);
    EXPECT_EQ(Score(), c.score);
    EXPECT_EQ(BoosterPoints(), c.charge);
    EXPECT_EQ(ChangeDicePoints(), c.charge);
    EXPECT_EQ(cell(c.placed).diceID(), c.result);
    for (auto [index, id] : c.board) EXPECT_EQ(cell(index).diceID(), 0) << "cell " << index << " was collected";
}

INSTANTIATE_TEST_SUITE_P(Groups, AwardTest,
                         ::testing::Values(AwardCase{"Line", {{10, 1}, {11, 1}}, 12, 1, 5, 3, 2},
                                           // Four 2s in an L: (4 - 2)^2 x (4 + 4) and 3 x 4 - 6.
                                           AwardCase{"FourInAnL", {{7, 2}, {2, 2}, {3, 2}}, 12, 2, 32, 6, 3},
                                           AwardCase{
                                               "Five5s", {{10, 5}, {11, 5}, {13, 5}, {14, 5}}, 12, 5, 9 * 29, 9, 6}),
                         [](const ::testing::TestParamInfo<AwardCase>& p) { return std::string(p.param.name); });

TEST_F(MergeTest, TwoEqualDiceDoNotMerge) {
    Fill({{11, 4}});
    DealSingle(4);
    DropOnCell(12);
    h.StepSeconds(1.f);
    EXPECT_EQ(cell(11).diceID(), 4);
    EXPECT_EQ(cell(12).diceID(), 4);
    EXPECT_EQ(Score(), 0);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);  // the next piece came at once
}

TEST_F(MergeTest, ThreeSixesMakeASevenWithTheDiamondSound) {
    table->SetHighestDice(6);
    table->currentTotalPopularities = table->SumOfWeights(6);
    Fill({{10, 6}, {11, 6}});
    DealSingle(6);
    DropOnCell(12);
    const double t0 = h.Time().time;
    EXPECT_FALSE(Playing(scenes::Sounds().diamond));
    TimeUntil([&] { return cell(12).diceID() == 7; }, t0);
    EXPECT_TRUE(Playing(scenes::Sounds().diamond));
    EXPECT_EQ(Score(), 40);
    EXPECT_EQ(table->highestDice(), 7);
    EXPECT_EQ(table->currentTotalPopularities, table->SumOfWeights(7));
    // The deal may now offer a 7.
    bool sawSeven = false;
    for (int i = 0; i < 2000 && !sawSeven; ++i) sawSeven = table->GetDice({}, -1) == 7;
    EXPECT_TRUE(sawSeven);
}

TEST_F(MergeTest, ThreeSevensExplodeTheCellAndItsNeighbours) {
    table->SetHighestDice(7);
    table->currentTotalPopularities = table->SumOfWeights(7);
    // Two 7s to the left; a 3 above and a 5 below the placed cell; a 4 diagonally.
    Fill({{10, 7}, {11, 7}, {17, 3}, {7, 5}, {18, 4}});
    DealSingle(7);
    DropOnCell(12);
    const double t0 = h.Time().time;
    EXPECT_NEAR(TimeUntil([&] { return Score() != 0; }, t0), 0.5, kSlack);
    // Points and explosion in the same step: no dice flies from the merge, only the two
    // neighbours that held dice.
    EXPECT_EQ(Score(), 53);
    EXPECT_EQ(BoosterPoints(), 3);
    EXPECT_EQ(cell(12).diceID(), 0);
    EXPECT_EQ(cell(17).diceID(), 0);
    EXPECT_EQ(cell(7).diceID(), 0);
    EXPECT_EQ(cell(18).diceID(), 4);
    EXPECT_EQ(FlyingDice(), 2);
    EXPECT_TRUE(Playing(scenes::Sounds().explosion));
    EXPECT_TRUE(EffectPlaying(table->explosePool));
    // The next piece follows.
    h.StepSeconds(0.1f);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
    EXPECT_NE(tray->diceSRs[0]->sprite, nullptr);
}

TEST_F(MergeTest, PairChainsTheLowerValueIntoTheHigher) {
    // Two 2s left of cell 12 and a 3 above cell 13: the pair (2, 3) on cells 12 and 13.
    Fill({{10, 2}, {11, 2}, {18, 3}});
    DealPair(2, 3);
    DropOnCell(12);
    const double t0 = h.Time().time;
    EXPECT_EQ(cell(12).diceID(), 2);
    EXPECT_EQ(cell(13).diceID(), 3);
    // The 2s merge first, then the new 3 at once takes the placed 3 and the other 3.
    EXPECT_NEAR(TimeUntil([&] { return cell(12).diceID() == 3; }, t0), 0.74, kSlack);
    EXPECT_EQ(Score(), 8);
    EXPECT_NEAR(TimeUntil([&] { return cell(18).diceID() == 0; }, t0), 0.74 + 0.25, kSlack);
    EXPECT_NEAR(TimeUntil([&] { return cell(13).diceID() == 0; }, t0), 0.74 + 0.375, kSlack);
    TimeUntil([&] { return cell(12).diceID() == 4; }, t0);
    // The second link scores 13 with a combo of 2: (1 x 0.25 + 2) x 13, truncated.
    EXPECT_EQ(Score(), 8 + 29);
    EXPECT_EQ(BoosterPoints(), 6);
    h.StepSeconds(1.f);
    std::vector<int> expected(25, 0);
    expected[12] = 4;
    EXPECT_EQ(Board(), expected);
    EXPECT_EQ(Score(), 37);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

TEST_F(MergeTest, PairResolvesTheLowerValueFirstWhicheverDiceCarriesIt) {
    // The pair (3, 2): the 3 lands on cell 12 beside two 3s, the 2 on cell 13 beside two 2s.
    // The 2s go first and their new 3 then joins the 3s through cell 12.
    Fill({{10, 3}, {11, 3}, {14, 2}, {19, 2}});
    DealPair(3, 2);
    DropOnCell(12);
    const double t0 = h.Time().time;
    // The outer ring of the 2s (cell 19) goes first, not that of the 3s (cell 10).
    EXPECT_NEAR(TimeUntil([&] { return cell(19).diceID() == 0 || cell(10).diceID() == 0; }, t0), 0.25, kSlack);
    EXPECT_EQ(cell(10).diceID(), 3) << "the 3s were resolved first";
    h.StepSeconds(3.f);
    // 2s -> 3 on cell 13; then 13's group: 13, 12, 11, 10 -> 4 on 13.
    EXPECT_EQ(cell(13).diceID(), 4);
    EXPECT_EQ(cell(12).diceID(), 0);
    EXPECT_EQ(cell(10).diceID(), 0);
    EXPECT_EQ(cell(11).diceID(), 0);
}

TEST_F(MergeTest, VerticalRocketClearsItsColumnNearestFirst) {
    Fill({{2, 1}, {7, 2}, {17, 3}, {22, 4}, {11, 5}, {13, 6}});
    DealSingle(8);
    DropOnCell(12);
    const double t0 = h.Time().time;
    EXPECT_EQ(cell(12).diceID(), 8);
    EXPECT_TRUE(Playing(scenes::Sounds().rocket));
    EXPECT_TRUE(EffectPlaying(table->columnRocketPool));
    const double t12 = TimeUntil([&] { return cell(12).diceID() == 0; }, t0);
    const double t7 = TimeUntil([&] { return cell(7).diceID() == 0; }, t0);
    const double t17 = TimeUntil([&] { return cell(17).diceID() == 0; }, t0);
    const double t2 = TimeUntil([&] { return cell(2).diceID() == 0; }, t0);
    const double t22 = TimeUntil([&] { return cell(22).diceID() == 0; }, t0);
    EXPECT_NEAR(t12, 0.125, kSlack);
    EXPECT_NEAR(t7, 0.205, kSlack);
    EXPECT_NEAR(t17, 0.285, kSlack);
    EXPECT_NEAR(t2, 0.365, kSlack);
    EXPECT_NEAR(t22, 0.445, kSlack);
    EXPECT_EQ(FlyingDice(), 5);
    h.StepSeconds(0.2f);
    EXPECT_EQ(cell(11).diceID(), 5);
    EXPECT_EQ(cell(13).diceID(), 6);
    // A rocket earns nothing and deals the next piece itself.
    EXPECT_EQ(Score(), 0);
    EXPECT_EQ(BoosterPoints(), 0);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

TEST_F(MergeTest, HorizontalRocketOnAnEmptyRowClearsOnlyItself) {
    Fill({{7, 2}, {17, 3}});
    DealSingle(9);
    DropOnCell(12);
    h.StepSeconds(0.3f);
    EXPECT_TRUE(EffectPlaying(table->rowRocketPool));
    EXPECT_EQ(cell(12).diceID(), 0);
    EXPECT_EQ(cell(7).diceID(), 2);
    EXPECT_EQ(cell(17).diceID(), 3);
    EXPECT_EQ(FlyingDice(), 1);
    EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
}

TEST_F(MergeTest, EqualIdsInATwoCellCheckAreRefusedWithADiagnostic) {
    Fill({{12, 3}, {13, 3}, {10, 3}, {11, 3}});
    std::vector<Cell*> both{&cell(12), &cell(13)};
    collector->Resolve(both);
    h.StepSeconds(1.f);
    EXPECT_TRUE(h.Log().Contains("DiceCollector: a pair of two equal dice; nothing to resolve"));
    EXPECT_EQ(cell(10).diceID(), 3);  // nothing was resolved
}

// ------------------------------------------------------------------ pools

TEST_F(MergeTest, FlyingDicePoolHandsOutTheFirstFreeAndGrowsOnlyWhenAllAreBusy) {
    const std::size_t before = collector->pool().size();
    EXPECT_GE(before, table->cells().size()) << "warmed for a whole board at once";
    FlyDice* a = collector->GetFlyDice();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(collector->GetFlyDice(), a);  // still free: not shown yet
    a->SetData(at(0), at(24), table->GetDiceSprite(1), 0.f);
    FlyDice* b = collector->GetFlyDice();
    EXPECT_NE(b, a);
    b->SetData(at(0), at(24), table->GetDiceSprite(1), 0.f);
    EXPECT_EQ(collector->pool().size(), std::max<std::size_t>(before, 2u));
    // Every one busy: the next is a new clone.
    std::vector<FlyDice*> busy{a, b};
    while (busy.size() < before) {
        FlyDice* f = collector->GetFlyDice();
        ASSERT_EQ(std::find(busy.begin(), busy.end(), f), busy.end());
        f->SetData(at(0), at(24), table->GetDiceSprite(1), 0.f);
        busy.push_back(f);
    }
    EXPECT_EQ(collector->pool().size(), before);
    FlyDice* extra = collector->GetFlyDice();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(std::find(busy.begin(), busy.end(), extra), busy.end());
    EXPECT_EQ(collector->pool().size(), before + 1);
    h.StepSeconds(0.8f);  // 0.4 s flight and 0.3 s drop
    EXPECT_TRUE(a->Free());
    EXPECT_TRUE(b->Free());
    EXPECT_EQ(collector->GetFlyDice(), a);
    EXPECT_EQ(collector->pool().size(), before + 1);
}

TEST_F(MergeTest, EffectPoolHandsOutTheFirstIdleAndGrowsOnlyWhenAllPlay) {
    EffectPool& pool = *table->matchPool;
    const std::size_t before = pool.pool().size();
    engine::ParticleEffect* a = pool.GetParticleSystem();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.GetParticleSystem(), a);
    a->Play();
    engine::ParticleEffect* b = pool.GetParticleSystem();
    EXPECT_NE(b, a);
    b->Play();
    EXPECT_EQ(pool.pool().size(), std::max<std::size_t>(before, 2u));
    h.StepSeconds(a->duration + 0.1f);
    EXPECT_EQ(pool.GetParticleSystem(), a);
    EXPECT_EQ(pool.pool().size(), std::max<std::size_t>(before, 2u));
}

}  // namespace
