#pragma once
// Closes a whole panel: every listed element animates out, the panel waits for the longest
// close, hides itself and raises its events. Its waits count game time.
#include <functional>
#include <vector>

#include "engine/callback_list.h"
#include "engine/component.h"

class UIAppear;

class ClosePanel final : public engine::Component {
public:
    std::vector<UIAppear*> uIAppears;
    engine::CallbackList onOpenEvt;
    engine::CallbackList onStartCloseEvt;
    engine::CallbackList onCloseEvt;

    void Close(std::function<void()> finishCallback, bool ignoreMainEvt, float closeDelay);
    void _close(bool ignoreMainEvt);
    void ActiveAll();
    void UpdateUIAppear(UIAppear* ui, bool add);

protected:
    void OnEnable() override;
};
