#pragma once
// Build indices of the app's scenes.
namespace scenes {
constexpr int kBoot = 0;  // the service layer and start-up
constexpr int kGame = 1;  // the board
}  // namespace scenes
