#pragma once
// Shared pieces of the engine suites: a component that writes every lifecycle call into a
// journal, so a test can compare the exact order of calls across objects and frames.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "platform/headless/harness.h"

namespace enginetest {

using Journal = std::vector<std::string>;

// Returns the journal's lines so far and empties it.
inline Journal Take(Journal& journal) {
    Journal out;
    out.swap(journal);
    return out;
}

class Recorder : public engine::Component {
public:
    using Hook = std::function<void(Recorder&)>;

    Recorder(Journal& journal, std::string tag, Hook onAwake = {})
        : journal_(journal), tag_(std::move(tag)), onAwake_(std::move(onAwake)) {}

    // Extra behaviour for a test, run after the call is written down.
    Hook onStart, onUpdate, onLateUpdate, onDisable, onDestroy;

    const std::string& Tag() const { return tag_; }

protected:
    void Awake() override { Run("Awake", onAwake_); }
    void OnEnable() override { Write("OnEnable"); }
    void Start() override { Run("Start", onStart); }
    void Update() override { Run("Update", onUpdate); }
    void LateUpdate() override { Run("LateUpdate", onLateUpdate); }
    void OnDisable() override { Run("OnDisable", onDisable); }
    void OnDestroy() override { Run("OnDestroy", onDestroy); }

private:
    void Write(const char* hook) { journal_.push_back(tag_ + "." + hook); }
    void Run(const char* hook, const Hook& extra) {
        Write(hook);
        // A copy: the hook may replace itself while it runs.
        if (Hook run = extra) run(*this);
    }

    Journal& journal_;
    std::string tag_;
    Hook onAwake_;
};

// Counts its own destruction: put one inside a routine to see when the routine's frame goes.
struct FrameGuard {
    explicit FrameGuard(int& destroyed) : destroyed_(&destroyed) {}
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    ~FrameGuard() { ++*destroyed_; }
    int* destroyed_;
};

}  // namespace enginetest
