#pragma once
// Gives a button a click sound of its own (sfxClip, else the manager's default) in place of
// the click every pressed button and toggle gives through the sound manager.
#include "engine/assets.h"
#include "engine/component.h"

class SoundManager;

class ButtonClick : public engine::Component {
public:
    const engine::AudioClip* sfxClip = nullptr;  // may be empty
    // The scene's sound manager, handed over by the scene builder (none: silent, and logged).
    SoundManager* soundManager = nullptr;

    void OnClick();

protected:
    void Awake() override;
    void Start() override;

private:
    void Subscribe();
    bool subscribed_ = false;
};
