// Component lifecycle: the order of the hooks over a component's life, inactive hierarchies,
// objects made during a frame, deferred destroys and handles that outlive their targets.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_util.h"

namespace {
using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;
using enginetest::Take;

// The hooks of Recorder write to the journal, and most tests empty it after the setup so that a
// check covers just the calls since then. Outside a frame, changes to objects call their hooks at
// once, so a check may follow without a step.
class LifecycleTest : public ::testing::Test {
protected:
    Journal journal;  // before the engine: its teardown still writes to it
    headless::Harness h;
    Engine& e = h.GetEngine();
};

TEST_F(LifecycleTest, HooksRunInOrderOverAComponentsLife) {
    Object& o = e.CreateObject("o");
    o.AddComponent<Recorder>(journal, "a");
    // Awake and OnEnable at creation; nothing per frame until the first frame.
    EXPECT_EQ(Take(journal), (Journal{"a.Awake", "a.OnEnable"}));

    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"a.Start", "a.Update", "a.LateUpdate"}));
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"a.Update", "a.LateUpdate"}));

    o.SetActive(false);
    EXPECT_EQ(Take(journal), (Journal{"a.OnDisable"}));
    // Several frames, so that a call merely delayed by a frame would show up too.
    h.Step(3);
    EXPECT_TRUE(journal.empty()) << "an inactive object gets no per-frame calls";

    // Re-enabling never wakes or starts a component a second time.
    o.SetActive(true);
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"a.OnEnable", "a.Update", "a.LateUpdate"}));

    e.Destroy(o);  // outside a frame: at once
    EXPECT_EQ(Take(journal), (Journal{"a.OnDisable", "a.OnDestroy"}));
    h.Step();
    EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, ComponentsOfOneFrameRunInCreationOrder) {
    Object& o1 = e.CreateObject("o1");
    o1.AddComponent<Recorder>(journal, "a");
    Object& o2 = e.CreateObject("o2");
    o2.AddComponent<Recorder>(journal, "b");
    // Goes on the first object but is created last. The expected order a, b, c therefore follows
    // the creation of the components; going object by object would give a, c, b.
    o1.AddComponent<Recorder>(journal, "c");
    Take(journal);
    h.Step();
    // All first-frame calls come before any per-frame call, and all per-frame calls before
    // any late call.
    EXPECT_EQ(Take(journal), (Journal{"a.Start", "b.Start", "c.Start", "a.Update", "b.Update", "c.Update",
                                      "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsOnlyOnceEnabled) {
    Object& o = e.CreateObject("o");
    auto& r = o.AddComponent<Recorder>(journal, "a");
    // Too late to prevent Awake and OnEnable, which ran when the component was added, but in time
    // to hold back Start, which waits for the first frame in which the component is enabled.
    r.SetEnabled(false);
    EXPECT_EQ(Take(journal), (Journal{"a.Awake", "a.OnEnable", "a.OnDisable"}));
    h.Step(2);
    EXPECT_TRUE(journal.empty());
    r.SetEnabled(true);
    EXPECT_EQ(Take(journal), (Journal{"a.OnEnable"}));
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"a.Start", "a.Update", "a.LateUpdate"}));
    // Toggling back and forth before a frame does not start it twice.
    r.SetEnabled(false);
    r.SetEnabled(true);
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentUnderInactiveParentSleepsUntilTheParentWakes) {
    Object& parent = e.CreateObject("parent");
    parent.SetActive(false);
    Object& child = e.CreateObject("child", &parent);
    // Created active under an inactive parent: its own flag stays true, and just the state worked
    // out through the hierarchy is false.
    child.AddComponent<Recorder>(journal, "c");
    EXPECT_FALSE(child.ActiveInHierarchy());
    EXPECT_TRUE(child.ActiveSelf());
    h.Step(2);
    EXPECT_TRUE(journal.empty()) << "no hook at all, not even Awake, while the parent is inactive";
    EXPECT_EQ(e.FindFirstActiveObjectOfType<Recorder>(), nullptr);

    // Makes up for the Awake that was held back when the component was added, followed by
    // OnEnable, without waiting for a frame.
    parent.SetActive(true);
    EXPECT_EQ(Take(journal), (Journal{"c.Awake", "c.OnEnable"}));
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"c.Start", "c.Update", "c.LateUpdate"}));

    // A child that is itself inactive stays asleep whatever the parent does.
    Object& sleeper = e.CreateObject("sleeper", &parent);
    sleeper.SetActive(false);
    sleeper.AddComponent<Recorder>(journal, "s");
    // Off and on again without a frame between. The first child goes through OnDisable and
    // OnEnable, while the sleeper writes nothing, not even Awake.
    parent.SetActive(false);
    parent.SetActive(true);
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"c.OnDisable", "c.OnEnable", "c.Update", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectDisables) {
    Object& off = e.CreateObject("off");
    off.SetActive(false);
    Object& o = e.CreateObject("o");
    o.AddComponent<Recorder>(journal, "a");
    Take(journal);
    // The object's own active flag is not touched; the new parent alone makes it inactive in the
    // hierarchy.
    o.SetParent(&off);
    EXPECT_EQ(Take(journal), (Journal{"a.OnDisable"}));
    o.SetParent(nullptr);
    // Moving back enables it again without a second Awake.
    EXPECT_EQ(Take(journal), (Journal{"a.OnEnable"}));
}

TEST_F(LifecycleTest, ObjectCreatedDuringAFrameStartsOnTheNextOne) {
    Object& spawner = e.CreateObject("spawner");
    auto& s = spawner.AddComponent<Recorder>(journal, "s");
    bool spawned = false;
    s.onUpdate = [&](Recorder&) {
        // Without this guard each Update would make another object, and the second frame would
        // show more than the one under test.
        if (spawned) return;
        spawned = true;
        e.CreateObject("new").AddComponent<Recorder>(journal, "n");
    };
    Take(journal);
    h.Step();
    // Woken at once, but neither started nor updated in the frame that made it.
    EXPECT_EQ(Take(journal), (Journal{"s.Start", "s.Update", "n.Awake", "n.OnEnable", "s.LateUpdate"}));
    h.Step();
    // The newcomer's Start comes before the spawner's Update, since the starts of a frame run
    // ahead of its updates.
    EXPECT_EQ(Take(journal), (Journal{"n.Start", "s.Update", "n.Update", "s.LateUpdate", "n.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyDuringAFrameWaitsForTheEndOfIt) {
    Object& victim = e.CreateObject("victim");
    auto& v = victim.AddComponent<Recorder>(journal, "v");
    Object& killer = e.CreateObject("killer");
    auto& k = killer.AddComponent<Recorder>(journal, "k");
    Ref<Object> victimRef = victim;
    Ref<Recorder> componentRef = v;
    bool aliveInLateUpdate = false;
    // Gets both starts out of the way, so the journal of the next frame holds no first-frame
    // calls.
    h.Step();  // first frame: start both
    Take(journal);
    k.onUpdate = [&](Recorder& self) {
        e.Destroy(victim);
        // The victim is gone after this frame, so a second run would use a reference to a
        // destroyed object. The hook may clear itself because Recorder runs a copy of it.
        self.onUpdate = {};
    };
    // Stays in place for the next frame as well, which is harmless: it reads the handle and not
    // the object.
    k.onLateUpdate = [&](Recorder&) { aliveInLateUpdate = static_cast<bool>(victimRef); };
    h.Step();
    EXPECT_TRUE(aliveInLateUpdate) << "the object lives until the end of the frame";
    const Journal frame = Take(journal);
    // The teardown comes after every late call of the frame.
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[frame.size() - 2], "v.OnDisable");
    EXPECT_EQ(frame.back(), "v.OnDestroy");
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(componentRef);
    EXPECT_EQ(victimRef.get(), nullptr);
    EXPECT_EQ(e.ActiveScene()->Find("victim"), nullptr);
    h.Step();
    // rfind with position 0 can match only at the start of the line, so it returns 0 just for the
    // lines the victim wrote.
    for (const auto& line : journal) EXPECT_NE(line.rfind("v.", 0), 0u) << line;
}

TEST_F(LifecycleTest, PendingDestroyIsHiddenFromSearchesAtOnce) {
    Object& o = e.CreateObject("o");
    o.AddComponent<Recorder>(journal, "a");
    Object& other = e.CreateObject("other");
    auto& k = other.AddComponent<Recorder>(journal, "k");
    Recorder* found = &k;
    k.onUpdate = [&](Recorder&) {
        // This object was created before the other one. The destroy only takes effect at the end
        // of the frame, so the search has to pass over an object that still exists.
        e.Destroy(o);
        found = e.FindFirstActiveObjectOfType<Recorder>();
    };
    h.Step();
    EXPECT_EQ(found, &k) << "an object waiting for its destroy no longer turns up";
    EXPECT_EQ(e.ActiveScene()->Find("o"), nullptr);
}

TEST_F(LifecycleTest, DestroyTakesTheWholeSubtreeAndEveryHandle) {
    Object& root = e.CreateObject("root");
    root.AddComponent<Recorder>(journal, "r");
    Object& mid = e.CreateObject("mid", &root);
    mid.AddComponent<Recorder>(journal, "m");
    Object& leaf = e.CreateObject("leaf", &mid);
    auto& l = leaf.AddComponent<Recorder>(journal, "l");
    Object& sibling = e.CreateObject("sibling");
    // Handles to every level of the tree, because the destroy names the root alone. The sibling is
    // the control: it must survive.
    Ref<Object> rootRef = root, midRef = mid, leafRef = leaf, siblingRef = sibling;
    Ref<Recorder> leafComponent = l;
    Take(journal);

    // Both passes go from parent to child. As each component is disabled before the first
    // OnDestroy, none of those hooks runs while another part of the tree is still enabled.
    e.Destroy(root);
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(midRef);
    EXPECT_FALSE(leafRef);
    EXPECT_FALSE(leafComponent);
    EXPECT_TRUE(siblingRef);
    // Every component is disabled before any is destroyed.
    EXPECT_EQ(Take(journal),
              (Journal{"r.OnDisable", "m.OnDisable", "l.OnDisable", "r.OnDestroy", "m.OnDestroy", "l.OnDestroy"}));
    EXPECT_EQ(e.ActiveScene()->Objects().size(), 1u);
}

TEST_F(LifecycleTest, DestroyingChildThenParentOrParentThenChildInOneFrame) {
    struct Case {
        const char* name;
        bool childFirst;
    };
    for (const Case c : {Case{"child first", true}, Case{"parent first", false}}) {
        SCOPED_TRACE(c.name);
        Object& parent = e.CreateObject("parent");
        Object& child = e.CreateObject("child", &parent);
        child.AddComponent<Recorder>(journal, "c");
        Object& driver = e.CreateObject("driver");
        auto& d = driver.AddComponent<Recorder>(journal, "d");
        d.onUpdate = [&, childFirst = c.childFirst](Recorder& self) {
            // References to both objects stay usable through all four calls, because a destroy
            // during a frame only queues the object.
            e.Destroy(childFirst ? child : parent);
            e.Destroy(childFirst ? parent : child);
            e.Destroy(parent);  // twice is harmless
            // The driver goes as well, so the scene must be empty after the frame and the next
            // case starts clean.
            e.Destroy(self.GetObject());
        };
        Take(journal);
        h.Step();
        const Journal frame = Take(journal);
        // Exactly one, though the child is reached both by its own destroy and through its parent,
        // which is queued twice.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), "c.OnDestroy"), 1);
        EXPECT_TRUE(e.ActiveScene()->Objects().empty());
    }
}

TEST_F(LifecycleTest, OnDestroyMayDestroyOthersAndTheyGoInTheSameFrame) {
    Object& a = e.CreateObject("a");
    auto& ra = a.AddComponent<Recorder>(journal, "a");
    Object& b = e.CreateObject("b");
    b.AddComponent<Recorder>(journal, "b");
    Ref<Object> bRef = b;
    // Runs while the engine is already working through the destroys at the end of the frame, so
    // this one is added in the middle of that work.
    ra.onDestroy = [&](Recorder&) { e.Destroy(b); };
    Object& driver = e.CreateObject("driver");
    // The chain within a single step: the driver's Update queues the first object, its OnDestroy
    // asks for the second, and the handle must be empty when the step returns.
    driver.AddComponent<Recorder>(journal, "d").onUpdate = [&](Recorder&) { e.Destroy(a); };
    h.Step();
    EXPECT_FALSE(bRef);
}

TEST_F(LifecycleTest, HandlesCompareByTargetAndReset) {
    Object& o = e.CreateObject("o");
    // Made from a reference, from a pointer and from nothing; the first two must compare equal all
    // the same.
    Ref<Object> a = o, b = &o, none;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == &o);
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    // Empties this handle alone; the object and the other handle to it are unaffected.
    a.reset();
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    e.Destroy(o);
    // Two handles without a live target compare equal, whether the target was destroyed or never
    // set.
    EXPECT_TRUE(b == none) << "a destroyed target reads as none";
    EXPECT_TRUE(b == nullptr);
}

TEST(EngineTeardown, DestroysEveryComponentOnceAndStopsItsRoutines) {
    Journal journal;
    int framesGone = 0;
    struct Waiter : Component {
        Routine Forever(int& gone) {
            // Lives in the routine's frame. The loop below never ends, so the count can only rise
            // when the engine destroys the suspended routine.
            enginetest::FrameGuard guard(gone);
            for (;;) co_await NextFrame();
        }
    };
    {
        // The inner scope ends the engine while the journal and the counter still exist, as its
        // teardown writes to both.
        headless::Harness h;
        Object& o = h.GetEngine().CreateObject("o");
        o.AddComponent<Recorder>(journal, "a");
        Object& kept = h.GetEngine().CreateObject("kept");
        kept.AddComponent<Recorder>(journal, "k");
        // Sets the object apart from those of the scene, so the teardown has to find it
        // separately.
        h.GetEngine().DontDestroyOnLoad(kept);
        auto& w = o.AddComponent<Waiter>();
        w.StartRoutine(w.Forever(framesGone));
        h.Step();
        Take(journal);
    }
    // The scene's object is finished completely before the kept one is disabled. Within one
    // destroyed tree, by contrast, all the disables come first.
    EXPECT_EQ(journal, (Journal{"a.OnDisable", "a.OnDestroy", "k.OnDisable", "k.OnDestroy"}));
    EXPECT_EQ(framesGone, 1);
}

}  // namespace
