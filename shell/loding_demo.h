#pragma once
// A second loader screen that opens the game scene in the background (kept under its old
// name, which the scenes refer to).
#include "shell/loading.h"

class LodingDemo final : public BackgroundSceneLoader {
public:
    static constexpr int kFirstScene = 1;

protected:
    void Start() override { StartLoadOf(kFirstScene); }
};
