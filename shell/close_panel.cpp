#include "shell/close_panel.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/object.h"
#include "shell/ui_appear.h"

// Made with the scene: room for the callbacks and elements of a close, so a panel's first
// close in play makes none.
ClosePanel::ClosePanel() {
    finishCallbacks_.reserve(4);
    finishing_.reserve(4);
    closingElements_.reserve(16);
}

void ClosePanel::OnEnable() { onOpenEvt.Invoke(); }

void ClosePanel::OnDisable() {
    // Hidden by other means while closing: the close is over and its routine is gone. Its
    // finish callbacks are dropped with it; they belong to a close that did not happen.
    closing_ = false;
    finishCallbacks_.clear();
}

void ClosePanel::Close(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay) {
    if (!GetObject().ActiveInHierarchy()) {
        if (finishCallback) finishCallback();
        return;
    }
    if (finishCallback) finishCallbacks_.push_back(std::move(finishCallback));
    if (closing_) return;  // the running close finishes for both
    closing_ = true;
    StartRoutine(CloseRoutine(ignoreMainEvt, closeDelay));
}

void ClosePanel::_close(bool ignoreMainEvt) {
    if (!GetObject().ActiveInHierarchy()) return;
    Close(nullptr, ignoreMainEvt, 0.f);
}

void ClosePanel::ActiveAll() {
    if (closing_) {
        // Switched off and on: the close routine and the elements' own closes stop, and every
        // element replays its appear through its enable hook.
        GetObject().SetActive(false);
    }
    GetObject().SetActive(true);
    for (const auto& ui : uIAppears)
        if (UIAppear* u = ui.get()) u->GetObject().SetActive(true);
}

void ClosePanel::UpdateUIAppear(UIAppear* ui, bool add) {
    if (!ui) return;
    auto it =
        std::find_if(uIAppears.begin(), uIAppears.end(), [ui](const engine::Ref<UIAppear>& r) { return r == ui; });
    const bool listed = it != uIAppears.end();
    if (add && !listed) uIAppears.emplace_back(ui);
    if (!add && listed) uIAppears.erase(it);
}

void ClosePanel::CollectUIAppears() {
    std::vector<UIAppear*> found;
    GetObject().GetComponentsInChildren(found, /*includeInactive=*/false);
    uIAppears.assign(found.begin(), found.end());
}

engine::Routine ClosePanel::CloseRoutine(bool ignoreMainEvt, float closeDelay) {
    auto gameDelta = [this] { return GetEngine().Time().deltaTime; };
    for (float w = closeDelay; w > 0.f;) {
        w -= gameDelta();
        co_await engine::NextFrame();
    }
    if (!ignoreMainEvt) onStartCloseEvt.Invoke();

    // The elements fade out but stay active inside the panel, so the panel's next
    // activation replays their appear animations.
    // A listener may edit the list while the elements close: they are read from a copy,
    // kept in a list of the panel's own (one close runs at a time).
    float t = 0.f;
    closingElements_.assign(uIAppears.begin(), uIAppears.end());
    for (std::size_t i = 0; i < closingElements_.size(); ++i) {
        UIAppear* u = closingElements_[i].get();
        if (!u) continue;
        u->Close(nullptr, false, 0.f);
        if (u->closeDuration > t) t = u->closeDuration;
    }
    closingElements_.clear();
    while (t > 0.f) {
        t -= gameDelta();
        co_await engine::NextFrame();
    }

    // The callbacks run from the second kept list, so both keep their room. A callback may
    // open the panel and close it again at once, finishing a nested close before this one
    // is done: that one takes its callbacks into a list of its own.
    std::vector<std::function<void()>> nested;
    std::vector<std::function<void()>>& finish = runningFinish_ ? nested : finishing_;
    finish.swap(finishCallbacks_);
    GetObject().SetActive(false);  // ends this routine's frame after the calls below
    closing_ = false;
    const bool outer = !runningFinish_;
    runningFinish_ = true;
    if (!ignoreMainEvt) onCloseEvt.Invoke();
    for (std::size_t i = 0; i < finish.size(); ++i)
        if (finish[i]) finish[i]();
    finish.clear();
    if (outer) runningFinish_ = false;
}

void OpenPanel(engine::Object& panel) {
    // Only the panel itself: what it hides by design (a button before a pick, a record
    // banner) stays hidden.
    if (ClosePanel* closer = panel.GetComponent<ClosePanel>(); closer && closer->Closing()) panel.SetActive(false);
    panel.SetActive(true);
}

void HidePanel(engine::Object& panel, std::function<void()> after) {
    ClosePanel* closer = panel.GetComponent<ClosePanel>();
    if (closer && panel.ActiveInHierarchy()) {
        closer->Close(std::move(after), false, 0.f);
        return;
    }
    panel.SetActive(false);
    if (after) after();
}

bool PanelOpen(const engine::Object& panel) {
    if (!panel.ActiveInHierarchy()) return false;
    const ClosePanel* closer = panel.GetComponent<ClosePanel>();
    return !closer || !closer->Closing();
}
