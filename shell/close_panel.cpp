#include "shell/close_panel.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/object.h"
#include "shell/ui_appear.h"

void ClosePanel::OnEnable() { onOpenEvt.Invoke(); }

void ClosePanel::Close(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay) {
    if (!GetObject().ActiveInHierarchy()) {
        if (finishCallback) finishCallback();
        return;
    }
    StartRoutine(CloseRoutine(std::move(finishCallback), ignoreMainEvt, closeDelay));
}

void ClosePanel::_close(bool ignoreMainEvt) {
    if (!GetObject().ActiveInHierarchy()) return;
    Close(nullptr, ignoreMainEvt, 0.f);
}

void ClosePanel::ActiveAll() {
    GetObject().SetActive(true);
    for (const auto& ui : uIAppears)
        if (UIAppear* u = ui.get()) u->GetObject().SetActive(true);
}

void ClosePanel::UpdateUIAppear(UIAppear* ui, bool add) {
    if (!ui) return;
    auto it = std::find_if(uIAppears.begin(), uIAppears.end(), [ui](const engine::Ref<UIAppear>& r) { return r == ui; });
    const bool listed = it != uIAppears.end();
    if (add && !listed) uIAppears.emplace_back(ui);
    if (!add && listed) uIAppears.erase(it);
}

void ClosePanel::CollectUIAppears() {
    std::vector<UIAppear*> found;
    GetObject().GetComponentsInChildren(found, /*includeInactive=*/false);
    uIAppears.assign(found.begin(), found.end());
}

engine::Routine ClosePanel::CloseRoutine(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay) {
    auto gameDelta = [this] { return GetEngine().Time().deltaTime; };
    for (float w = closeDelay; w > 0.f;) {
        w -= gameDelta();
        co_await engine::NextFrame();
    }
    if (!ignoreMainEvt) onStartCloseEvt.Invoke();

    // The elements fade out but stay active inside the panel, so the panel's next
    // activation replays their appear animations.
    float t = 0.f;
    const std::vector<engine::Ref<UIAppear>> elements = uIAppears;  // a listener may edit the list
    for (const auto& ui : elements) {
        UIAppear* u = ui.get();
        if (!u) continue;
        u->Close(nullptr, false, 0.f);
        if (u->closeDuration > t) t = u->closeDuration;
    }
    while (t > 0.f) {
        t -= gameDelta();
        co_await engine::NextFrame();
    }

    GetObject().SetActive(false);
    if (!ignoreMainEvt) onCloseEvt.Invoke();
    if (finishCallback) finishCallback();
}
