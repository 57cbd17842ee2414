#include "scenes/game_scene.h"

#include <vector>

#include "board/cell.h"
#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/camera.h"
#include "engine/handle.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "scenes/game_art.h"
#include "scenes/game_scene_parts.h"

namespace scenes {
namespace {

using engine::Engine;
using engine::Object;

// The board each engine's game scene was built with. A handle reads as none once its scene is
// gone; more than one engine lives at once only in tests.
struct BuiltBoard {
    const Engine* engine = nullptr;
    engine::Ref<Table> table;
};

std::vector<BuiltBoard>& BuiltBoards() {
    static std::vector<BuiltBoard> boards;
    return boards;
}

void KeepBuiltBoard(const Engine& e, Table& table) {
    std::vector<BuiltBoard>& boards = BuiltBoards();
    std::erase_if(boards, [&e](const BuiltBoard& b) { return b.engine == &e || !b.table; });
    boards.push_back({&e, engine::Ref<Table>(table)});
}

// Builds one cell under `parent` with the values of `proto` (or the scene's defaults when
// proto is null): a background sprite and a dice sprite on a child at the cell's centre.
Cell& MakeCell(Engine& e, Object* parent, const Cell* proto) {
    Object& o = e.CreateObject("cell", parent);
    auto& bg = o.AddComponent<engine::SpriteRenderer>();
    bg.sprite = Art().cellBackground;
    bg.sortingLayer = 0;
    Object& diceObj = e.CreateObject("dice", &o);
    auto& dice = diceObj.AddComponent<engine::SpriteRenderer>();
    dice.sortingLayer = 1;
    auto& cell = o.AddComponent<Cell>();
    cell.spriteRenderer = &bg;
    cell.diceSR = &dice;
    if (proto) {
        cell.cellThickness = proto->cellThickness;
        cell.colors = proto->colors;
        bg.color = proto->spriteRenderer ? proto->spriteRenderer->color : proto->colors[0];
    } else {
        cell.cellThickness = BoardLayout::kCellThickness;
        cell.colors = {BoardLayout::kCellNormal, BoardLayout::kCellGlow};
        bg.color = BoardLayout::kCellNormal;
    }
    return cell;
}

}  // namespace

void BuildGameScene(Engine& e) {
    Object& cameraObj = e.CreateObject("Main Camera");
    cameraObj.SetLocalPosition({0.f, 0.f, -10.f});
    cameraObj.AddComponent<engine::Camera>();
    cameraObj.AddComponent<engine::FitCameraToScreen>();

    // Templates live under one inactive object: they hold values and are never played.
    Object& templates = e.CreateObject("templates");
    templates.SetActive(false);
    Cell& cellTemplate = MakeCell(e, &templates, nullptr);

    Object& board = e.CreateObject("Table");
    board.SetLocalPosition(BoardLayout::kBoardPosition);
    Table& table = board.AddComponent<Table>();
    table.tableWidth = 5;
    table.tableHeight = 5;
    table.space = BoardLayout::kSpace;
    table.cellPrefab = engine::Prefab<Cell>(
        cellTemplate, [&e](const Cell& proto, Object* parent) -> Cell& { return MakeCell(e, parent, &proto); });
    table.diceSprites = Art().dice;
    table.runKeeper = &board.AddComponent<RunKeeper>();
    table.runKeeper->table = &table;
    KeepBuiltBoard(e, table);

    // Screen-space interface: 1080 x 1920 reference units, origin at the centre.
    Object& canvas = e.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();

    GameSceneContext ctx{e, table, canvas, templates};
    BuildTrayAndResolver(ctx);
    BuildPauseButton(ctx);
    BuildCrossPromotionIcon(ctx);
    BuildProgression(ctx);
    BuildPanels(ctx);
    BuildCrossPromotion(ctx);
}

Table* GameTable(const Engine& e) {
    for (const BuiltBoard& b : BuiltBoards())
        if (b.engine == &e) return b.table.get();
    return nullptr;
}

void SaveActiveRun(Engine& e) {
    if (Table* table = GameTable(e); table && table->runKeeper) table->runKeeper->SaveNow();
    // Waits for the write: the process may end right after this.
    e.Prefs().Flush();
}

}  // namespace scenes
