#pragma once
// Closes a whole panel: every listed element animates out, the panel waits for the longest
// close, hides itself and raises its events. Its waits count game time.
#include <functional>
#include <vector>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

class UIAppear;

class ClosePanel final : public engine::Component {
public:
    // Handles, so an element destroyed while listed reads as none instead of dangling.
    std::vector<engine::Ref<UIAppear>> uIAppears;
    engine::CallbackList onOpenEvt;
    engine::CallbackList onStartCloseEvt;
    engine::CallbackList onCloseEvt;

    // On an inactive panel only finishCallback runs (at once).
    void Close(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay);
    void _close(bool ignoreMainEvt);
    void ActiveAll();
    void UpdateUIAppear(UIAppear* ui, bool add);
    // Scene set-up: lists every UIAppear on the panel and its active children.
    void CollectUIAppears();

protected:
    void OnEnable() override;

private:
    engine::Routine CloseRoutine(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay);
};
