/*
 * Exercises the board inside a loaded game scene: cell layout, neighbour order, the search for
 * where dice may be dropped, the drop animation and highlighting. The fixture supplies the table,
 * cells by index, cell centres and a harness that advances the engine a frame at a time, so
 * animation is checked by stepping and then reading object state. Cells are compared as row-major
 * indices. The camera tests build their own harness and enter the game through the boot scene, and
 * the padding test at the end needs no scene at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/camera.h"
#include "engine/object.h"
#include "game_scene_fixture.h"
#include "shell/extension.h"

namespace {
using engine::Vec2;

// Keeps the order of the cells, so a comparison checks sequence as well as membership. With a
// table five wide, the cell at column 3, row 2 becomes 3 + 2 * 5 = 13.
std::vector<int> Indices(const std::vector<Cell*>& cells, const Table& table) {
    std::vector<int> out;
    for (const Cell* c : cells) out.push_back(c->pos().x + c->pos().y * table.tableWidth);
    return out;
}

TEST_F(GameSceneTest, CellsAreNamedPlacedAndIndexedByColumnAndRow) {
    const float pitch = table->Pitch();
    EXPECT_FLOAT_EQ(pitch, 1.9f);
    for (int i = 0; i < 25; ++i) {
        const Cell& c = cell(i);
        EXPECT_EQ(c.GetObject().Name(), "cell " + std::to_string(i));
        EXPECT_EQ(c.pos(), (CellPos{i % 5, i / 5}));
        EXPECT_EQ(c.GetObject().Parent(), &table->GetObject());
        const engine::Vec3 local = c.GetObject().LocalPosition();
        // Subtracting 2 centres the five columns on the table: column 0 sits at -2 * 1.9 = -3.8,
        // column 2 at 0 and column 4 at 3.8. Rows work the same way, which puts cell 12 at the
        // origin.
        EXPECT_FLOAT_EQ(local.x, static_cast<float>(i % 5 - 2) * pitch);
        EXPECT_FLOAT_EQ(local.y, static_cast<float>(i / 5 - 2) * pitch);
    }
    EXPECT_EQ(cell(12).GetObject().LocalPosition(), (engine::Vec3{0.f, 0.f, 0.f}));
    // Half the diagonal of one pitch square, about 1.34 for a pitch of 1.9: the distance from a
    // cell's centre to the corner where four squares meet.
    EXPECT_FLOAT_EQ(table->checkDist(), std::sqrt(pitch * pitch * 0.25f * 2.f));
}

TEST_F(GameSceneTest, NeighboursComeBelowLeftAboveRight) {
    struct Case {
        int index;
        std::vector<int> neighbours;
    };
    // The order matters beyond this test: a pair search with a zero direction takes the first
    // empty neighbour, so reordering the list would change which cell it picks.
    const Case cases[] = {
        {12, {7, 11, 17, 13}},  // inner
        {0, {5, 1}},            // bottom-left corner: above, right
        {24, {19, 23}},         // top-right corner: below, left
        {4, {3, 9}},            // bottom-right corner: left, above
        {2, {1, 7, 3}},         // bottom edge
        {14, {9, 13, 19}},      // right edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Indices(cell(c.index).neighbors(), *table), c.neighbours) << "cell " << c.index;
    }
}

TEST_F(GameSceneTest, PlacementSearchSingleDice) {
    const float r = table->checkDist();
    const Vec2 centre = at(12);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> filled;
        Vec2 point;
        std::vector<int> expected;
    };
    const float pitch = table->Pitch();
    // The radius is about 1.34 and the limit itself is excluded. Cell 13 is filled in the two
    // radius cases because it lies nearer to those points and would otherwise be found. From the
    // centre of a filled cell 12 the neighbours are 1.9 away, out of reach; moving 0.6 to the
    // right brings 13 to 1.3, within it.
    const Case cases[] = {
        {"on an empty cell", {}, centre, {12}},
        {"just inside the radius", {{13, 1}}, centre + Vec2{r * 0.999f, 0.f}, {12}},
        {"exactly on the radius finds nothing", {{13, 1}}, centre + Vec2{r, 0.f}, {}},
        {"centre of an occupied cell, neighbours out of reach", {{12, 1}}, centre, {}},
        {"occupied cell, point leaning into reach of a neighbour", {{12, 1}}, centre + Vec2{0.6f, 0.f}, {13}},
        {"exactly between two empty cells takes the lower index", {}, centre + Vec2{pitch * 0.5f, 0.f}, {12}},
        {"far off the board", {}, Vec2{20.f, 20.f}, {}},
    };
    for (const Case& c : cases) {
        // The cases share one scene, so dice left by the previous case must be cleared before this
        // one's are placed.
        for (Cell* cl : table->cells()) cl->SetDice(0);
        for (auto [i, id] : c.filled) cell(i).SetDice(id, at(i));
        const auto& found = table->GetClosestCells(c.point, 1, {1.f, 0.f});
        EXPECT_EQ(Indices(found, *table), c.expected) << c.what;
    }
}

TEST_F(GameSceneTest, PlacementSearchPairFollowsDirectionWithinFourDegrees) {
    auto dir = [](float degrees) {
        const double rad = degrees * 3.14159265358979 / 180.0;
        return Vec2{static_cast<float>(std::cos(rad)), static_cast<float>(std::sin(rad))};
    };
    struct Case {
        const char* what;
        int target;
        std::vector<std::pair<int, int>> filled;
        Vec2 direction;
        std::vector<int> expected;
    };
    // The target cell comes first and its partner second. When no empty neighbour lies within the
    // tolerance, the result still holds the target alone, so callers must check the size before
    // using a second cell.
    const Case cases[] = {
        {"right", 12, {}, dir(0.f), {12, 13}},
        {"up", 12, {}, dir(90.f), {12, 17}},
        {"left", 12, {}, dir(180.f), {12, 11}},
        {"down", 12, {}, dir(-90.f), {12, 7}},
        {"3.9 degrees off still finds it", 12, {}, dir(3.9f), {12, 13}},
        {"4 degrees off does not", 12, {}, dir(4.f), {12}},
        {"turning half-way finds no second cell", 12, {}, dir(45.f), {12}},
        {"off the board", 4, {}, dir(0.f), {4}},
        {"occupied neighbour", 12, {{13, 2}}, dir(0.f), {12}},
        {"zero direction takes the first empty neighbour", 12, {}, Vec2{0.f, 0.f}, {12, 7}},
        {"zero direction skips occupied ones", 12, {{7, 1}}, Vec2{0.f, 0.f}, {12, 11}},
    };
    for (const Case& c : cases) {
        for (Cell* cl : table->cells()) cl->SetDice(0);
        for (auto [i, id] : c.filled) cell(i).SetDice(id, at(i));
        const auto& found = table->GetClosestCells(at(c.target), 2, c.direction);
        EXPECT_EQ(Indices(found, *table), c.expected) << c.what;
    }
}

// Both calls return a reference to the same list, so a caller that needs an answer after the next
// search must copy it.
TEST_F(GameSceneTest, PlacementSearchReusesOneList) {
    auto& first = table->GetClosestCells(at(12), 1, {});
    auto& second = table->GetClosestCells(at(0), 1, {});
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(Indices(first, *table), std::vector<int>{0});  // a kept list shows the latest answer
}

TEST_F(GameSceneTest, RowAndColumnQueries) {
    EXPECT_EQ(Indices(table->GetHorizontalCells(2), *table), (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(Indices(table->GetVerticalCells(1), *table), (std::vector<int>{1, 6, 11, 16, 21}));
    EXPECT_TRUE(table->GetHorizontalCells(5).empty());
    EXPECT_TRUE(table->GetVerticalCells(-1).empty());
}

// Ids start at one while the sprite list starts at zero, so id 1 reads entry 0. An id past the
// last sprite yields null and a log line.
TEST_F(GameSceneTest, DiceSpritesByIdAndNoneForEmpty) {
    EXPECT_EQ(table->GetDiceSprite(0), nullptr);
    for (int id = 1; id <= 9; ++id)
        EXPECT_EQ(table->GetDiceSprite(id), table->diceSprites[static_cast<std::size_t>(id - 1)]);
    EXPECT_EQ(table->GetDiceSprite(10), nullptr);
    EXPECT_TRUE(h.Log().Contains("no sprite for dice id 10"));
}

TEST_F(GameSceneTest, SetDiceSpringsFromTheDropPointIntoTheCell) {
    Cell& c = cell(12);
    engine::Object& dice = c.diceSR->GetObject();
    // Read before the drop, because the order is raised by one while the dice is moving and must
    // return to exactly this value when it lands.
    const int order = c.diceSR->sortingOrder;
    const Vec2 from = at(12) + Vec2{0.f, -3.f};
    c.Glow(true);
    c.SetDice(3, from);
    EXPECT_EQ(c.diceID(), 3);
    EXPECT_FALSE(c.glow());
    EXPECT_EQ(c.diceSR->sprite, table->GetDiceSprite(3));
    EXPECT_EQ(dice.Position().xy(), from);
    EXPECT_EQ(c.diceSR->sortingOrder, order + 1);

    // Starts below the drop point's local height of -3, so the maximum comes from real frames. The
    // dice approaches from below, so a height above 0 means it has passed the centre.
    float highest = -10.f;
    // Fourteen frames stop one short of the end: the spring lasts 15 frames at 60 per second, and
    // the raised sorting order has to hold until the last of them.
    for (int f = 0; f < 14; ++f) {
        h.Step();
        highest = std::max(highest, dice.LocalPosition().y);
    }
    EXPECT_GT(highest, 0.f) << "out-back overshoots the centre";
    EXPECT_EQ(c.diceSR->sortingOrder, order + 1);
    h.Step();  // 0.25 s
    EXPECT_EQ(dice.LocalPosition(), (engine::Vec3{0.f, 0.f, 0.f}));
    EXPECT_EQ(c.diceSR->sortingOrder, order);
}

TEST_F(GameSceneTest, SetDiceZeroClearsSpriteAndHighlightButLeavesTheRenderer) {
    Cell& c = cell(7);
    c.SetDice(2, at(7));
    // Longer than the 0.25 s spring, so no running animation can move the dice after it is
    // displaced by hand below.
    h.StepSeconds(0.3f);
    engine::Object& dice = c.diceSR->GetObject();
    dice.SetLocalPosition({0.4f, 0.2f, 0.f});
    c.Glow(true);
    c.SetDice(0, {5.f, 5.f});
    EXPECT_EQ(c.diceID(), 0);
    EXPECT_EQ(c.diceSR->sprite, nullptr);
    EXPECT_FALSE(c.glow());
    EXPECT_EQ(dice.LocalPosition(), (engine::Vec3{0.4f, 0.2f, 0.f}));
}

TEST_F(GameSceneTest, GlowChangesTheBackgroundOnlyOnChange) {
    Cell& c = cell(3);
    h.Step();  // cells take their normal colour on their first frame
    EXPECT_EQ(c.spriteRenderer->color, c.colors[0]);
    c.Glow(true);
    EXPECT_EQ(c.spriteRenderer->color, c.colors[1]);
    // Written past the cell's own setter: if a repeated Glow(true) wrote the colour again, the
    // marker would be lost.
    const engine::Color marker{0.f, 1.f, 0.f, 1.f};
    c.spriteRenderer->color = marker;
    c.Glow(true);  // already lit: nothing is written
    EXPECT_EQ(c.spriteRenderer->color, marker);

    // The list replaces the whole highlight: cell 3, still lit from above, must go dark, and an
    // empty list clears the board.
    table->GlowCells({&cell(1), &cell(2)});
    for (int i = 0; i < 25; ++i) EXPECT_EQ(cell(i).glow(), i == 1 || i == 2) << i;
    table->GlowCells({});
    for (int i = 0; i < 25; ++i) EXPECT_FALSE(cell(i).glow()) << i;
}

// 10.8 units across on 9:16 and taller screens; a wider one (a 3:4 tablet) keeps the 9:16
// height of 19.2 units so the HUD above the board and the tray below it stay in view.
TEST(ViewFitting, TenPointEightUnitsAcrossTallScreensAndTheNineBySixteenHeightOnWiderOnes) {
    struct Case {
        int w, h;
        float size, width;
    };
    // The size is half the visible height. At 1080 x 2340 it is 5.4 * 2340 / 1080 = 11.7; at 1536
    // x 2048 the same sum gives only 7.2, so the 9.6 minimum applies and the width grows to 19.2 *
    // 0.75 = 14.4.
    for (const Case c : {Case{1080, 1920, 9.6f, 10.8f}, Case{1080, 2340, 11.7f, 10.8f}, Case{1080, 2520, 12.6f, 10.8f},
                         Case{1536, 2048, 9.6f, 14.4f}, Case{540, 960, 9.6f, 10.8f}}) {
        engine::headless::HarnessOptions o;
        o.screenWidth = c.w;
        o.screenHeight = c.h;
        engine::headless::Harness h(std::move(o));
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kBoot);
        h.Step(2);
        ASSERT_EQ(h.GetEngine().ActiveSceneIndex(), scenes::kGame);
        const engine::Camera* cam = h.GetEngine().MainCamera();
        ASSERT_NE(cam, nullptr);
        EXPECT_NEAR(cam->orthographicSize, c.size, 1e-4f) << c.w << "x" << c.h;
        const float width = cam->orthographicSize * 2.f * static_cast<float>(c.w) / static_cast<float>(c.h);
        EXPECT_NEAR(width, c.width, 1e-3f) << c.w << "x" << c.h;
    }
}

// A window that changes shape mid-game (resized, a phone turned) refits the camera.
TEST(ViewFitting, TheCameraFollowsAScreenThatChangesShape) {
    engine::headless::Harness h;
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.Step(3);
    ASSERT_EQ(h.GetEngine().ActiveSceneIndex(), scenes::kGame);
    // Changed after the scene is running, so a camera fitted only at load would keep its old size;
    // one frame must be enough to refit it.
    h.GetEngine().screen.height = 2340;
    h.Step();
    EXPECT_NEAR(h.GetEngine().MainCamera()->orthographicSize, 11.7f, 1e-4f);
}

TEST(ZeroPadded, ZeroPaddedWithTheSignOutsideTheLength) {
    struct Case {
        int number, length;
        const char* text;
    };
    // The length counts digits only, so -5 at length 3 has four characters. Longer numbers are not
    // cut, and a length of zero or less adds no padding. The lowest int has no positive
    // counterpart in int, so simply negating it would overflow.
    const Case cases[] = {
        {7, 3, "007"},
        {1234, 3, "1234"},
        {-5, 3, "-005"},
        {0, 3, "000"},
        {999, 3, "999"},
        {5, 0, "5"},
        {-2147483647 - 1, 3, "-2147483648"},
        {42, -1, "42"},
    };
    for (const Case& c : cases) EXPECT_EQ(Extension::ZeroPadded(c.number, c.length), c.text) << c.number;
}

}  // namespace
