#pragma once
// Closes a whole panel: every listed element animates out, the panel waits for the longest
// close, hides itself and raises its events. Its waits count game time.
//
// One close at a time: a close asked for while one runs adds its finish callback to the
// running one (a double tap on a closing panel acts once). Opening a closing panel again
// (ActiveAll, or OpenPanel) cuts the close short and replays the panel's appear.
#include <functional>
#include <vector>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/routine.h"

class UIAppear;

class ClosePanel final : public engine::Component {
public:
    ClosePanel();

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
    // A close has been asked for and the panel is not hidden yet.
    bool Closing() const { return closing_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine CloseRoutine(bool ignoreMainEvt, float closeDelay);

    bool closing_ = false;
    bool runningFinish_ = false;  // a close's finish callbacks are running
    std::vector<std::function<void()>> finishCallbacks_;
    std::vector<std::function<void()>> finishing_;  // the callbacks of the close that ends
    std::vector<engine::Ref<UIAppear>> closingElements_;
};

// Shows a panel (its own object only). A close still under way is cut short, so the panel
// stays up and its elements appear again.
void OpenPanel(engine::Object& panel);
// Hides a panel through its ClosePanel (animated; `after` runs once it is hidden), or at once
// when it has none. A hidden panel only runs `after`.
void HidePanel(engine::Object& panel, std::function<void()> after = nullptr);
// True while the panel is shown and not on its way out: what a player can still press.
bool PanelOpen(const engine::Object& panel);
