/*
 * Checks the drag lesson and the booster lesson by what they leave visible: the animator state,
 * the two square markers, the hand, the active flag and two preference keys. The drag tests start
 * the lesson with CheckTutorial and advance it with DoneCurrentStep, while the booster test uses
 * the PlayBoosterTut and DoneBoosterTut pair. Both lessons share one object and one hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "progression_fixture.h"

namespace {

class TutorialTest : public ProgressionTest {
protected:
    engine::Object& square(int k) { return *tutorial->squares[static_cast<std::size_t>(k)]; }
    // Markers are compared with the world position of a table cell, so the expectations follow the
    // table's layout rather than fixed coordinates.
    engine::Vec2 cellPos(int index) { return table->cells()[static_cast<std::size_t>(index)]->WorldPos(); }
    const std::string& state() { return tutorial->animator->CurrentState(); }
    bool shown() { return tutorial->GetObject().ActiveSelf(); }
};

TEST_F(TutorialTest, FreshInstallStartsTheDragLessonOnTheCentre) {
    tutorial->CheckTutorial();
    EXPECT_FALSE(tutorial->finishedDragTutorial());
    EXPECT_FALSE(tutorial->finishedBoosterTutorial());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(tutorial->hand->ActiveSelf());
    EXPECT_EQ(tutorial->step(), 0);
    EXPECT_EQ(state(), "drag 1");
    EXPECT_TRUE(square(0).ActiveSelf());
    EXPECT_FALSE(square(1).ActiveSelf());
    EXPECT_EQ(square(0).Position().xy(), cellPos(12));
}

TEST_F(TutorialTest, StepsMoveMarkersAndHandThenFinishForGood) {
    tutorial->CheckTutorial();
    struct Step {
        const char* state;
        bool marker0, marker1;
        int cell0, cell1;  // -1: not placed
    };
    // Entry i is what shows after i + 1 calls of DoneCurrentStep, as step 0 ("drag 1") is checked
    // in the test above. The rotate entry has no markers, so its -1 cells skip the position
    // checks.
    const Step steps[] = {
        {"drag 2", true, true, 7, 8},
        {"tap to rotate", false, false, -1, -1},
        {"drag 3", true, true, 13, 18},
    };
    for (int i = 0; i < 3; ++i) {
        tutorial->DoneCurrentStep();
        const Step& s = steps[i];
        EXPECT_EQ(tutorial->step(), i + 1);
        EXPECT_EQ(state(), s.state);
        EXPECT_EQ(square(0).ActiveSelf(), s.marker0) << s.state;
        EXPECT_EQ(square(1).ActiveSelf(), s.marker1) << s.state;
        if (s.cell0 >= 0) {
            EXPECT_EQ(square(0).Position().xy(), cellPos(s.cell0)) << s.state;
        }
        if (s.cell1 >= 0) {
            EXPECT_EQ(square(1).Position().xy(), cellPos(s.cell1)) << s.state;
        }
        // The key must not appear before the last step: CheckTutorial goes by its presence, so an
        // early write would end a lesson left halfway.
        EXPECT_FALSE(h.Prefs().HasKey("PlayedDragTutorial"));
    }
    tutorial->DoneCurrentStep();
    EXPECT_EQ(tutorial->step(), 4);
    EXPECT_TRUE(tutorial->finishedDragTutorial());
    EXPECT_EQ(h.Prefs().GetInt("PlayedDragTutorial"), 1);
    EXPECT_FALSE(shown());

    // The next run reads the key and shows nothing.
    tutorial->CheckTutorial();
    EXPECT_TRUE(tutorial->finishedDragTutorial());
    EXPECT_FALSE(shown());
}

TEST_F(TutorialTest, StepOutsideTheLessonShowsNothing) {
    tutorial->CheckTutorial();
    for (int i = 0; i < 4; ++i) tutorial->DoneCurrentStep();
    // "idle" is set by hand as a sentinel: if PlayCurrentStep played any state for step 4, it
    // would be replaced.
    tutorial->animator->Play("idle");
    tutorial->PlayCurrentStep();  // step 4
    EXPECT_EQ(state(), "idle");
}

TEST_F(TutorialTest, BoosterLessonShowsTheHandAloneAndEndsOnce) {
    SetLessons(true, false);
    EXPECT_FALSE(shown()) << "a returning player sees no lesson at run start";
    tutorial->PlayBoosterTut();
    EXPECT_TRUE(tutorial->isPlayingBooster());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(tutorial->hand->ActiveSelf());
    EXPECT_FALSE(square(0).ActiveSelf());
    EXPECT_FALSE(square(1).ActiveSelf());
    EXPECT_EQ(state(), "tap booster");

    tutorial->DoneBoosterTut();
    EXPECT_FALSE(tutorial->isPlayingBooster());
    EXPECT_TRUE(tutorial->finishedBoosterTutorial());
    EXPECT_EQ(h.Prefs().GetInt("PlayedBoosterTutorial"), 1);
    EXPECT_FALSE(shown());
}

TEST_F(TutorialTest, CheckTutorialReadsKeyPresenceNotValue) {
    // Hidden first, so that the last check proves CheckTutorial did not show it.
    tutorial->GetObject().SetActive(false);
    // Zero is stored on purpose: a reader that tested the value would take it for an unfinished
    // lesson.
    h.Prefs().SetInt("PlayedDragTutorial", 0);
    h.Prefs().SetInt("PlayedBoosterTutorial", 0);
    tutorial->CheckTutorial();
    EXPECT_TRUE(tutorial->finishedDragTutorial());
    EXPECT_TRUE(tutorial->finishedBoosterTutorial());
    EXPECT_FALSE(shown());
}

}  // namespace
