#pragma once
// Gives a button a click sound: its own clip when it has one, else the manager's default.
#include "engine/assets.h"
#include "engine/component.h"

class ButtonClick : public engine::Component {
public:
    const engine::AudioClip* sfxClip = nullptr;  // may be empty

    void OnClick();

protected:
    void Awake() override;
    void Start() override;

private:
    void Subscribe();
    bool subscribed_ = false;
};
