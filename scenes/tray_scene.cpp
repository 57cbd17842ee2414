// The tray with its dealing data, the merge resolver with its flying dice and dice hole, the
// four effect pools, the board's merge sounds, and the sound manager of the game scene.
#include <array>
#include <string>
#include <vector>

#include "board/clear_flash.h"
#include "board/dice_tray.h"
#include "board/effect_pool.h"
#include "board/fly_dice.h"
#include "board/merge_resolver.h"
#include "board/table.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/prefab.h"
#include "scenes/game_art.h"
#include "scenes/game_scene.h"
#include "scenes/game_scene_parts.h"
#include "scenes/game_sounds.h"
#include "shell/sound_manager.h"

namespace scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Object;
using engine::ParticleEffect;
using engine::Vec2;
using engine::Vec3;

struct TrayLayout {
    // The tray's rest point, below the board (whose bottom edge is at y = -3.5) and between
    // the two meter buttons; a dragged piece floats 2 units above the finger.
    static constexpr Vec3 kTrayPosition{0.f, -5.6f, 0.f};
    // Square, so it covers a pair lying either way as the tray turns.
    static constexpr Vec2 kHitArea{4.2f, 4.2f};
    static constexpr float kDragSensitivity = 0.2f;
    static constexpr int kDiceSortingLayer = 2;  // above the board's dice
    // Flying dice leave the board for the hole in the top right corner, beside the score.
    static constexpr Vec3 kDiceHole{4.1f, 7.4f, 0.f};
    static constexpr int kFlyDiceSortingLayer = 3;
};

// Dealing weights of values 1 to 7: the higher the value, the rarer.
const std::vector<int> kPopularities{100, 80, 60, 45, 32, 20, 12};
// Chance in percent of a pair, by the highest value made in the run (1 to 7).
const std::vector<int> kDoubleDicePercents{35, 40, 45, 50, 50, 55, 55};

struct EffectLook {
    const char* name;
    Color color;
    int kind;
    int burst;
    float duration;
    float speed;
};
constexpr EffectLook kMatchLook{"match effect", {1.f, 0.95f, 0.6f, 1.f}, 1, 18, 0.45f, 2.5f};
constexpr EffectLook kExplodeLook{"explosion effect", {1.f, 0.45f, 0.2f, 1.f}, 2, 40, 0.8f, 5.f};
constexpr EffectLook kColumnRocketLook{"vertical rocket effect", {0.5f, 0.8f, 1.f, 1.f}, 3, 30, 0.7f, 9.f};
constexpr EffectLook kRowRocketLook{"horizontal rocket effect", {0.5f, 1.f, 0.7f, 1.f}, 4, 30, 0.7f, 9.f};

ParticleEffect& MakeEffect(Engine& e, Object* parent, const ParticleEffect& proto, const std::string& name) {
    Object& o = e.CreateObject(name, parent);
    ParticleEffect& ps = o.AddComponent<ParticleEffect>();
    ps.duration = proto.duration;
    ps.burst = proto.burst;
    ps.color = proto.color;
    ps.speed = proto.speed;
    ps.particleSize = proto.particleSize;
    ps.kind = proto.kind;
    return ps;
}

EffectPool& BuildEffectPool(GameSceneContext& ctx, Object& parent, const EffectLook& look) {
    Engine& e = ctx.engine;
    Object& templ = e.CreateObject(look.name, &ctx.templates);
    ParticleEffect& proto = templ.AddComponent<ParticleEffect>();
    proto.color = look.color;
    proto.kind = look.kind;
    proto.burst = look.burst;
    proto.duration = look.duration;
    proto.speed = look.speed;

    Object& poolObj = e.CreateObject(std::string(look.name) + " pool", &parent);
    EffectPool& pool = poolObj.AddComponent<EffectPool>();
    const std::string name = look.name;
    pool.psPrefab =
        engine::Prefab<ParticleEffect>(proto, [&e, name](const ParticleEffect& p, Object* under) -> ParticleEffect& {
            return MakeEffect(e, under, p, name);
        });
    return pool;
}

FlyDice& MakeFlyDice(Engine& e, Object* parent) {
    Object& o = e.CreateObject("fly dice", parent);
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    sr.sortingLayer = TrayLayout::kFlyDiceSortingLayer;
    auto& fly = o.AddComponent<FlyDice>();
    fly.spriteRenderer = &sr;
    return fly;
}

DiceTray& BuildTray(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    const float pitch = BoardLayout::kCellThickness + BoardLayout::kSpace;
    // The rest point is a parent of its own: the tray's local (0, 0, 0) is where a piece sits.
    Object& rest = e.CreateObject("Tray");
    rest.SetLocalPosition(TrayLayout::kTrayPosition);
    Object& trayObj = e.CreateObject("DicesHolder", &rest);
    auto& hit = trayObj.AddComponent<engine::HitArea2D>();
    hit.size = TrayLayout::kHitArea;
    Object& container = e.CreateObject("dices", &trayObj);
    std::array<engine::SpriteRenderer*, 2> renderers{};
    for (int i = 0; i < 2; ++i) {
        Object& d = e.CreateObject("dice " + std::to_string(i), &container);
        d.SetLocalPosition({static_cast<float>(i) * pitch, 0.f, 0.f});
        auto& sr = d.AddComponent<engine::SpriteRenderer>();
        sr.sortingLayer = TrayLayout::kDiceSortingLayer;
        renderers[static_cast<std::size_t>(i)] = &sr;
    }
    DiceTray& holder = trayObj.AddComponent<DiceTray>();
    holder.table = &ctx.table;
    holder.dragSensitivity = TrayLayout::kDragSensitivity;
    holder.dragClip = Sounds().drag;
    holder.col = &hit;
    holder.doubleDicePercents = kDoubleDicePercents;
    holder.diceSRs = renderers;
    holder.container = &container;
    return holder;
}

MergeResolver& BuildResolver(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& hole = e.CreateObject("Dice Hole");
    hole.SetLocalPosition(TrayLayout::kDiceHole);
    auto& holeSprite = hole.AddComponent<engine::SpriteRenderer>();
    holeSprite.sprite = Art().hole;

    FlyDice& flyTemplate = MakeFlyDice(e, &ctx.templates);
    Object& resolverObj = e.CreateObject("DiceCollector");
    MergeResolver& collector = resolverObj.AddComponent<MergeResolver>();
    collector.table = &ctx.table;
    collector.matchClip = Sounds().match;
    collector.collectDiceClip = Sounds().collect;
    collector.rocketClip = Sounds().rocket;
    collector.flyDicePrefab = engine::Prefab<FlyDice>(
        flyTemplate, [&e](const FlyDice&, Object* parent) -> FlyDice& { return MakeFlyDice(e, parent); });
    collector.diceHole = &hole;
    return collector;
}

// Starts the background music when the scene starts (the manager itself only starts it when
// the player switches music on); with music switched off it stays silent.
class MusicOnStart final : public engine::Component {
public:
    SoundManager* sound = nullptr;  // on the same object

protected:
    void Start() override {
        if (sound) sound->PlayBGMusics();
    }
};

// The game scene's one sound manager: a template source that is also the pool's first member.
SoundManager& BuildSoundManager(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& root = e.CreateObject("SoundManager");
    Object& sfx = e.CreateObject("Sfx", &root);
    auto& origin = sfx.AddComponent<engine::AudioSource>();
    SoundManager& sound = root.AddComponent<SoundManager>();
    sound.originAS = &origin;
    sound.btnClickClip = Sounds().click;
    sound.bgClips = Sounds().music;
    root.AddComponent<MusicOnStart>().sound = &sound;
    return sound;
}

}  // namespace

void BuildTrayAndResolver(GameSceneContext& ctx) {
    Table& table = ctx.table;
    ctx.sound = &BuildSoundManager(ctx);
    table.sound = ctx.sound;
    table.explosionClip = Sounds().explosion;
    table.diamondClip = Sounds().diamond;
    table.popularities = kPopularities;
    table.diceTray = &BuildTray(ctx);
    table.mergeResolver = &BuildResolver(ctx);

    Object& effects = ctx.engine.CreateObject("Effects");
    table.matchPool = &BuildEffectPool(ctx, effects, kMatchLook);
    table.explosePool = &BuildEffectPool(ctx, effects, kExplodeLook);
    table.columnRocketPool = &BuildEffectPool(ctx, effects, kColumnRocketLook);
    table.rowRocketPool = &BuildEffectPool(ctx, effects, kRowRocketLook);
    auto& flash = ctx.engine.CreateObject("clear flash", &effects).AddComponent<ClearFlash>();
    flash.sprite = engine::GlobalAssets().NamedSprite("clear flash", {1.f, 1.f});
    table.clearFlash = &flash;
}

}  // namespace scenes
