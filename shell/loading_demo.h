#pragma once
// A loader screen that opens the game scene in the background.
#include "shell/loading.h"

class LoadingDemo final : public BackgroundSceneLoader {
public:
    static constexpr int kFirstScene = 1;

protected:
    void Start() override { StartLoadOf(kFirstScene); }
};
