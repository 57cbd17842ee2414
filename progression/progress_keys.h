#pragma once
// Preference keys of the player's progress. They are in every player's preference file:
// spelt exactly as the first release wrote them, whatever the code around them is called.
inline constexpr const char* kHighScoreKey = "high_score";           // the best score (int)
inline constexpr const char* kDragLessonKey = "PlayedDragTutorial";  // set once the drag lesson is done
