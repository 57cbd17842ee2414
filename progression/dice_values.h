#pragma once
// The ids a cell, the tray and a saved run hold: 0 is an empty cell, 1 to 7 the plain values
// (a group of 7s explodes instead of upgrading), then the two rockets, which clear a whole
// column or row where they are dropped.
inline constexpr int kEmptyCell = 0;
inline constexpr int kLowestPlainValue = 1;
inline constexpr int kTopPlainValue = 7;
inline constexpr int kColumnRocket = 8;
inline constexpr int kRowRocket = 9;
inline constexpr int kHighestDiceId = kRowRocket;

constexpr bool IsPlainValue(int id) { return id >= kLowestPlainValue && id <= kTopPlainValue; }
constexpr bool IsRocket(int id) { return id == kColumnRocket || id == kRowRocket; }
