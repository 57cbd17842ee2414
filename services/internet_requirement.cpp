#include "services/internet_requirement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets.h"
#include "engine/handle.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "ports/reachability.h"
#include "services/bridge_controller.h"

namespace {

constexpr int kGateCanvasOrder = 1000;                // above the panels and the review sheet
constexpr engine::Vec2 kOverlaySize{4000.f, 8000.f};  // any portrait screen

// Connection checking follows the bridge's switch; without a bridge it keeps its default, on.
bool CheckingEnabled() {
    auto* bridge = Korvan::Bridge::BridgeController::instance();
    return !bridge || bridge->IsCheckInternetEnable();
}

// Every gate made, for AnyBlocking; a gate that has gone drops out of its handle.
std::vector<engine::Ref<InternetRequirement>>& Gates() {
    static std::vector<engine::Ref<InternetRequirement>> gates;
    return gates;
}

}  // namespace

void InternetRequirement::Awake() {
    std::vector<engine::Ref<InternetRequirement>>& gates = Gates();
    std::erase_if(gates, [](const engine::Ref<InternetRequirement>& g) { return !g; });
    gates.emplace_back(this);
}

bool InternetRequirement::AnyBlocking() {
    for (const engine::Ref<InternetRequirement>& ref : Gates()) {
        const InternetRequirement* gate = ref.get();
        if (gate && gate->disconnected_ && gate->IsActiveAndEnabled() && gate->blockObj &&
            gate->blockObj->ActiveInHierarchy())
            return true;
    }
    return false;
}

// The checks and the mark's turn count real time. The game clock stands still while a
// full-screen ad is up or its outcome waits behind this overlay; counted on it, the overlay
// would never see the network come back and the game would wait for good. Otherwise the two
// clocks advance together.
void InternetRequirement::Update() {
    const double now = GetEngine().Time().unscaledTime;
    if (now > checkTime_) {
        checkTime_ = now + kCheckPeriod;
        if (!CheckingEnabled()) {
            HoldBoard(false);
            if (disconnected_) GetEngine().RequestFrame();  // see Check
            disconnected_ = false;
            if (blockObj) blockObj->SetActive(false);
            GetObject().SetActive(false);
            return;
        }
        Check();
    }
    if (disconnected_ && loadingObj) {
        engine::Vec3 euler = loadingObj->LocalEuler();
        euler.z = std::fmod(euler.z + kSpinDegreesPerSecond * GetEngine().Time().unscaledDeltaTime, 360.f);
        loadingObj->SetLocalEuler(euler);
        GetEngine().RequestFrame();  // the spinner turns every frame
    }
}

void InternetRequirement::Check() {
    const bool was = disconnected_;
    disconnected_ = !KorvanMobileAds::NetworkReachable();
    if (blockObj) blockObj->SetActive(disconnected_);
    HoldBoard(disconnected_);
    // What waited behind the overlay (an ad's outcome) goes on at the next frame: ask for it
    // rather than leave it to the idle loop's next poll.
    if (was && !disconnected_) GetEngine().RequestFrame();
}

void InternetRequirement::HoldBoard(bool hold) {
    if (!boardHeld || !pauseBoard) return;  // no board to hold
    if (hold) {
        // A board that is already held (settings open, run over) is left to its owner; the
        // board refuses to pause during a lesson, so a later check tries again.
        if (holdingBoard_ || boardHeld()) return;
        pauseBoard(true);
        holdingBoard_ = boardHeld();
        return;
    }
    if (!holdingBoard_) return;
    holdingBoard_ = false;
    pauseBoard(false);
}

InternetRequirement& BuildInternetGate(engine::Engine& e) {
    engine::Object& root = e.CreateObject("InternetRequirement");
    root.AddComponent<engine::Canvas>().sortingOrder = kGateCanvasOrder;
    auto& gate = root.AddComponent<InternetRequirement>();

    engine::Object& block = engine::AddChild(e, "Block", root);
    engine::AddImage(block, nullptr, kOverlaySize, {0.f, 0.f, 0.f, 0.85f});
    block.AddComponent<engine::UiControl>().size = kOverlaySize;  // swallows every press

    engine::AddImage(engine::AddChild(e, "Card", block, {0.f, 140.f, 0.f}),
                     engine::GlobalAssets().SlicedSprite("panel", 1.8f), {900.f, 520.f}, {0.17f, 0.18f, 0.26f, 1.f});
    engine::AddLabel(engine::AddChild(e, "Message", block, {0.f, 260.f, 0.f}), "NO INTERNET CONNECTION", 60.f,
                     {860.f, 110.f});

    engine::Object& loading = engine::AddChild(e, "Loading", block, {0.f, 60.f, 0.f});
    auto& mark = engine::AddImage(loading, engine::GlobalAssets().NamedSprite("loading ring", {1.6f, 1.6f}),
                                  {160.f, 160.f}, {1.f, 0.8f, 0.25f, 1.f});
    mark.fill = engine::FillMethod::Radial;
    mark.fillAmount = 0.75f;  // an open ring, so the turn shows

    block.SetActive(false);
    gate.blockObj = &block;
    gate.loadingObj = &loading;
    return gate;
}
