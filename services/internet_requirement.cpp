#include "services/internet_requirement.h"

#include <cmath>

#include "board/table.h"
#include "engine/assets.h"
#include "engine/ui.h"
#include "services/bridge_controller.h"
#include "services/reachability.h"

namespace {

constexpr int kGateCanvasOrder = 1000;  // above the panels and the review sheet
constexpr engine::Vec2 kOverlaySize{4000.f, 8000.f};  // any portrait screen

// Connection checking follows the bridge's switch; without a bridge it keeps its default, on.
bool CheckingEnabled() {
    auto* bridge = Korvan::Bridge::BridgeController::instance();
    return !bridge || bridge->IsCheckInternetEnable();
}

}  // namespace

void InternetRequirement::Update() {
    if (GetEngine().Time().time > checkTime_) {
        checkTime_ = GetEngine().Time().time + kCheckPeriod;
        if (!CheckingEnabled()) {
            HoldBoard(false);
            disconnected_ = false;
            if (blockObj) blockObj->SetActive(false);
            GetObject().SetActive(false);
            return;
        }
        Check();
    }
    if (disconnected_ && loadingObj) {
        engine::Vec3 euler = loadingObj->LocalEuler();
        euler.z = std::fmod(euler.z + kSpinDegreesPerSecond * GetEngine().Time().deltaTime, 360.f);
        loadingObj->SetLocalEuler(euler);
    }
}

void InternetRequirement::Check() {
    disconnected_ = !KorvanMobileAds::NetworkReachable();
    if (blockObj) blockObj->SetActive(disconnected_);
    HoldBoard(disconnected_);
}

void InternetRequirement::HoldBoard(bool hold) {
    Table* table = Table::instance();
    if (hold) {
        // A board that is already held (settings open, run over) is left to its owner; the
        // board refuses to pause during a lesson, so a later check tries again.
        if (holdingBoard_ || !table || table->finished) return;
        table->_Pause(true);
        holdingBoard_ = table->finished;
        return;
    }
    if (!holdingBoard_) return;
    holdingBoard_ = false;
    if (table) table->_Pause(false);
}

InternetRequirement& BuildInternetGate(engine::Engine& e) {
    engine::Object& root = e.CreateObject("InternetRequirement");
    root.AddComponent<engine::Canvas>().sortingOrder = kGateCanvasOrder;
    auto& gate = root.AddComponent<InternetRequirement>();

    engine::Object& block = e.CreateObject("Block", &root);
    auto& backdrop = block.AddComponent<engine::Image>();
    backdrop.size = kOverlaySize;
    backdrop.color = {0.f, 0.f, 0.f, 0.85f};
    block.AddComponent<engine::UiControl>().size = kOverlaySize;  // swallows every press

    engine::Object& cardObj = e.CreateObject("Card", &block);
    cardObj.SetLocalPosition({0.f, 140.f, 0.f});
    auto& card = cardObj.AddComponent<engine::Image>();
    card.sprite = engine::GlobalAssets().SlicedSprite("panel", 1.8f);
    card.size = {900.f, 520.f};
    card.color = {0.17f, 0.18f, 0.26f, 1.f};

    engine::Object& message = e.CreateObject("Message", &block);
    message.SetLocalPosition({0.f, 260.f, 0.f});
    auto& label = message.AddComponent<engine::TextLabel>();
    label.text = "NO INTERNET CONNECTION";
    label.fontSize = 60.f;
    label.size = {860.f, 110.f};

    engine::Object& loading = e.CreateObject("Loading", &block);
    loading.SetLocalPosition({0.f, 60.f, 0.f});
    auto& mark = loading.AddComponent<engine::Image>();
    mark.sprite = engine::GlobalAssets().NamedSprite("loading ring", {1.6f, 1.6f});
    mark.color = {1.f, 0.8f, 0.25f, 1.f};
    mark.size = {160.f, 160.f};
    mark.fill = engine::FillMethod::Radial;
    mark.fillAmount = 0.75f;  // an open ring, so the turn shows

    block.SetActive(false);
    gate.blockObj = &block;
    gate.loadingObj = &loading;
    return gate;
}
