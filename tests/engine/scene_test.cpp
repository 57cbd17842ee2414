// Scenes: registration by build index, loading now and at the end of a frame, background
// loads held at 0.9, objects that survive loads, the find-or-cache singleton and the
// search for the first active object of a type.
#include <gtest/gtest.h>

#include <string>

#include "engine_test_util.h"
#include "shell/singleton.h"

namespace {
using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;
using enginetest::Take;

// A scene-wide manager as the game has them. `serial` tells copies from different loads apart
// (a new copy may well be allocated where the old one was).
class Manager : public Singleton<Manager> {
public:
    explicit Manager(int s) : serial(s) {}
    int serial;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scene 0 and 1 each hold one recorder named after the scene; scene 1 also a manager.
        e.RegisterScene(0, "Boot", [this](Engine& en) {
            en.CreateObject("boot").AddComponent<Recorder>(journal, "boot" + std::to_string(++builds));
        });
        e.RegisterScene(1, "Game", [this](Engine& en) {
            Object& o = en.CreateObject("game");
            o.AddComponent<Recorder>(journal, "game" + std::to_string(++builds));
            o.AddComponent<Manager>(builds);
        });
    }
    Journal journal;  // before the engine: its teardown still writes to it
    int builds = 0;
    headless::Harness h;
    Engine& e = h.GetEngine();
};

TEST_F(SceneTest, LoadOutsideAFrameHappensAtOnce) {
    EXPECT_TRUE(e.HasScene(0));
    EXPECT_FALSE(e.HasScene(2));
    e.LoadScene(0);
    EXPECT_EQ(e.ActiveSceneIndex(), 0);
    EXPECT_EQ(e.ActiveScene()->Name(), "Boot");
    EXPECT_EQ(Take(journal), (Journal{"boot1.Awake", "boot1.OnEnable"}));
    e.LoadScene(1);
    EXPECT_EQ(e.ActiveSceneIndex(), 1);
    EXPECT_EQ(Take(journal), (Journal{"boot1.OnDisable", "boot1.OnDestroy", "game2.Awake", "game2.OnEnable"}));
    EXPECT_EQ(e.ActiveScene()->Find("boot"), nullptr);
    ASSERT_NE(e.ActiveScene()->Find("game"), nullptr);
}

TEST_F(SceneTest, SceneObjectsWakeOnlyOnceTheWholeSceneIsBuilt) {
    Recorder* seenFromFirst = nullptr;
    e.RegisterScene(5, "Pair", [&](Engine& en) {
        en.CreateObject("first").AddComponent<Recorder>(journal, "first", [&](Recorder& self) {
            for (Object* root : self.GetObject().OwnerScene()->Roots())
                if (root->Name() == "second") seenFromFirst = root->GetComponent<Recorder>();
        });
        en.CreateObject("second").AddComponent<Recorder>(journal, "second");
        EXPECT_TRUE(journal.empty()) << "no hook runs while the scene is being built";
    });
    e.LoadScene(5);
    EXPECT_NE(seenFromFirst, nullptr) << "Awake of the first object already sees the last one";
    EXPECT_EQ(Take(journal), (Journal{"first.Awake", "first.OnEnable", "second.Awake", "second.OnEnable"}));
}

TEST_F(SceneTest, LoadRequestedInAFrameHappensAtItsEnd) {
    e.LoadScene(0);
    Recorder* boot = h.Find<Recorder>();
    ASSERT_NE(boot, nullptr);
    int sceneSeenInLateUpdate = -2;
    boot->onUpdate = [&](Recorder&) { e.LoadScene(1); };
    boot->onLateUpdate = [&](Recorder&) { sceneSeenInLateUpdate = e.ActiveSceneIndex(); };
    Take(journal);
    h.Step();
    EXPECT_EQ(sceneSeenInLateUpdate, 0) << "the old scene finishes its frame";
    EXPECT_EQ(e.ActiveSceneIndex(), 1);
    EXPECT_EQ(Take(journal), (Journal{"boot1.Start", "boot1.Update", "boot1.LateUpdate", "boot1.OnDisable",
                                      "boot1.OnDestroy", "game2.Awake", "game2.OnEnable"}));
    h.Step();
    EXPECT_EQ(Take(journal), (Journal{"game2.Start", "game2.Update", "game2.LateUpdate"}));
}

TEST_F(SceneTest, UnregisteredSceneIsRefusedWithALogLine) {
    e.LoadScene(0);
    e.LoadScene(7);
    EXPECT_EQ(e.ActiveSceneIndex(), 0);
    EXPECT_TRUE(h.Log().Contains("Scene 7 is not registered; load ignored"));
    auto load = e.LoadSceneAsync(9);
    h.Step(5);
    EXPECT_FALSE(load->IsDone());
    EXPECT_EQ(e.ActiveSceneIndex(), 0);
    EXPECT_EQ(h.Log().Count("is not registered"), 2);
}

TEST_F(SceneTest, BackgroundLoadHoldsAtNineTenthsUntilAllowed) {
    e.LoadScene(0);
    auto load = e.LoadSceneAsync(1);
    load->allowSceneActivation = false;
    float last = load->Progress();
    for (int i = 0; i < 20; ++i) {
        h.Step();
        EXPECT_GE(load->Progress(), last) << "progress never goes back";
        last = load->Progress();
    }
    EXPECT_EQ(load->Progress(), 0.9f) << "held exactly at 0.9, the loaders' mark for 'ready'";
    EXPECT_FALSE(load->IsDone());
    EXPECT_EQ(e.ActiveSceneIndex(), 0) << "the old scene stays while activation is held back";

    Take(journal);
    load->allowSceneActivation = true;
    h.Step();
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(load->Progress(), 1.f);
    EXPECT_EQ(e.ActiveSceneIndex(), 1);
    // Activated early in the frame: the new scene starts and updates in that same frame.
    EXPECT_EQ(Take(journal), (Journal{"boot1.OnDisable", "boot1.OnDestroy", "game2.Awake", "game2.OnEnable",
                                      "game2.Start", "game2.Update", "game2.LateUpdate"}));
}

TEST_F(SceneTest, BackgroundLoadWithActivationAllowedSwitchesByItself) {
    e.LoadScene(0);
    auto load = e.LoadSceneAsync(1);
    int frames = 0;
    while (!load->IsDone() && frames < 100) {
        h.Step();
        ++frames;
    }
    EXPECT_TRUE(load->IsDone());
    EXPECT_LT(frames, 100);
    EXPECT_EQ(e.ActiveSceneIndex(), 1);
}

TEST_F(SceneTest, PersistentObjectsSurviveLoadsWithTheirChildren) {
    e.LoadScene(0);
    Object& keeper = e.CreateObject("keeper");
    keeper.AddComponent<Recorder>(journal, "keep");
    Object& child = e.CreateObject("child", &keeper);
    Object& plain = e.CreateObject("plain");
    e.DontDestroyOnLoad(keeper);
    EXPECT_EQ(keeper.OwnerScene(), &e.PersistentScene());
    EXPECT_EQ(child.OwnerScene(), &e.PersistentScene());
    Ref<Object> keeperRef = keeper, childRef = child, plainRef = plain;
    h.Step();
    Take(journal);

    e.LoadScene(1);
    e.LoadScene(0);
    EXPECT_TRUE(keeperRef);
    EXPECT_TRUE(childRef);
    EXPECT_FALSE(plainRef);
    EXPECT_EQ(keeper.Children().size(), 1u);
    for (const auto& line : journal) EXPECT_NE(line.rfind("keep.", 0), 0u) << "survivor got " << line;
    // It keeps running in the new scene.
    Take(journal);
    h.Step();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "keep.Update"), 1);
    // Marking a child marks its whole tree; marking twice changes nothing.
    e.DontDestroyOnLoad(child);
    EXPECT_EQ(e.PersistentScene().Objects().size(), 2u);
}

TEST_F(SceneTest, ObjectParentedUnderAPersistentOneSurvivesWithIt) {
    e.LoadScene(0);
    Object& keeper = e.CreateObject("keeper");
    e.DontDestroyOnLoad(keeper);
    Object& later = e.CreateObject("later");  // made in the scene, then moved under the survivor
    later.SetParent(&keeper);
    Ref<Object> laterRef = later;
    e.LoadScene(1);
    ASSERT_TRUE(laterRef);
    EXPECT_EQ(keeper.Children().size(), 1u);
    EXPECT_EQ(later.OwnerScene(), &e.PersistentScene());
    // And the other way round: a survivor put under a scene object goes with that scene.
    Object& host = e.CreateObject("host");
    Object& wanderer = e.CreateObject("wanderer");
    e.DontDestroyOnLoad(wanderer);
    wanderer.SetParent(&host);
    Ref<Object> wandererRef = wanderer;
    e.LoadScene(0);
    EXPECT_FALSE(wandererRef);
    EXPECT_EQ(e.PersistentScene().Objects().size(), 2u);
}

TEST_F(SceneTest, OnDestroyDuringSceneTeardownMayDestroyOtherSceneObjects) {
    // A pool that clears its members when it goes, and a manager creating a note on its way
    // out: both run while the scene is being torn down.
    int poolMembersGone = 0;
    e.RegisterScene(3, "Pools", [&](Engine& en) {
        Object& pool = en.CreateObject("pool");
        auto& r = pool.AddComponent<Recorder>(journal, "pool");
        Object& member = en.CreateObject("member");  // a root of its own
        Object& inner = en.CreateObject("inner", &pool);
        member.AddComponent<Recorder>(journal, "member").onDestroy = [&](Recorder&) { ++poolMembersGone; };
        inner.AddComponent<Recorder>(journal, "inner").onDestroy = [&](Recorder&) { ++poolMembersGone; };
        r.onDestroy = [&en, &member, &inner](Recorder&) {
            en.Destroy(member);
            en.Destroy(inner);
        };
    });
    for (bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "load at the end of a frame" : "load outside a frame");
        poolMembersGone = 0;
        e.LoadScene(3);
        if (inFrame) {
            h.Find<Recorder>()->onUpdate = [&](Recorder&) { e.LoadScene(0); };
            h.Step();
        } else {
            e.LoadScene(0);
        }
        EXPECT_EQ(poolMembersGone, 2);
        EXPECT_EQ(e.ActiveSceneIndex(), 0);
        ASSERT_EQ(e.ActiveScene()->Objects().size(), 1u);
        // Nothing of the old scene is left queued to hit the new one.
        Ref<Object> boot = e.ActiveScene()->Objects().front().get();
        h.Step(2);
        EXPECT_TRUE(boot);
    }
}

TEST_F(SceneTest, LoadAskedForWhileASceneWakesWaitsForThatSceneToFinish) {
    // The game scene sends the player back to the boot scene when the services are missing:
    // it asks for a load from its own Awake.
    e.RegisterScene(4, "Redirect", [&](Engine& en) {
        en.CreateObject("a").AddComponent<Recorder>(journal, "a", [&en](Recorder&) { en.LoadScene(0); });
        en.CreateObject("b").AddComponent<Recorder>(journal, "b");
    });
    e.LoadScene(4);
    h.Step();
    EXPECT_EQ(e.ActiveSceneIndex(), 0);
    const Journal all = Take(journal);
    // The redirecting scene finished waking before it was replaced.
    EXPECT_NE(std::find(all.begin(), all.end(), "b.Awake"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "boot1.Awake"), all.end());
}

TEST_F(SceneTest, DuplicateThatDestroysItselfOnWakingNeverStarts) {
    // A second copy of a surviving service, brought by a reloaded scene, removes itself.
    e.RegisterScene(6, "Services", [&](Engine& en) {
        Object& o = en.CreateObject("service");
        o.AddComponent<Recorder>(journal, "svc", [&en](Recorder& self) {
            if (en.PersistentScene().Find("service")) {
                en.Destroy(self.GetObject());
                return;
            }
            en.DontDestroyOnLoad(self.GetObject());
        });
    });
    enum class Reload { OutsideAFrame, InsideAFrame, InTheBackground };
    for (Reload how : {Reload::OutsideAFrame, Reload::InsideAFrame, Reload::InTheBackground}) {
        SCOPED_TRACE(static_cast<int>(how));
        e.LoadScene(6);
        h.Step();
        Take(journal);
        if (how == Reload::InsideAFrame) {
            auto* svc = h.Find<Recorder>();
            ASSERT_NE(svc, nullptr);
            svc->onUpdate = [&](Recorder& self) {
                e.LoadScene(6);
                self.onUpdate = {};
            };
            h.Step();
        } else if (how == Reload::InTheBackground) {
            auto load = e.LoadSceneAsync(6);
            while (!load->IsDone()) h.Step();  // activated early in a frame, before the first-frame calls
        } else {
            e.LoadScene(6);
        }
        h.Step();
        const Journal frames = Take(journal);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), "svc.Start"), 0) << "the duplicate never starts";
        EXPECT_EQ(std::count(frames.begin(), frames.end(), "svc.OnDestroy"), 1);
        EXPECT_EQ(e.PersistentScene().Objects().size(), 1u);
        EXPECT_TRUE(e.ActiveScene()->Objects().empty());
    }
}

TEST_F(SceneTest, SingletonFindsCachesAndRefindsAfterALoad) {
    e.LoadScene(0);
    const std::uint64_t before = e.SearchCount();
    EXPECT_EQ(Manager::instance(), nullptr) << "none active: none, and nothing is created";
    EXPECT_EQ(e.ActiveScene()->Objects().size(), 1u);

    e.LoadScene(1);
    Manager* first = Manager::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->serial, 2);
    const std::uint64_t afterFind = e.SearchCount();
    EXPECT_EQ(Manager::instance(), first);
    EXPECT_EQ(Manager::instance(), first);
    EXPECT_EQ(e.SearchCount(), afterFind) << "a cached manager is not searched for again";
    EXPECT_GT(afterFind, before);

    e.LoadScene(1);  // the game scene again: a new manager
    Manager* second = Manager::instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->serial, 3) << "the replacement in the new scene, not the destroyed one";
    EXPECT_EQ(e.SearchCount(), afterFind + 1);
}

TEST_F(SceneTest, SingletonSkipsInactiveManagers) {
    e.LoadScene(1);
    Manager* m = Manager::instance();
    ASSERT_NE(m, nullptr);
    Object& spare = e.CreateObject("spare");
    spare.SetActive(false);
    spare.AddComponent<Manager>(99);
    e.Destroy(m->GetObject());
    EXPECT_EQ(Manager::instance(), nullptr) << "only an inactive one is left";
    spare.SetActive(true);
    ASSERT_NE(Manager::instance(), nullptr);
    EXPECT_EQ(Manager::instance()->serial, 99);
}

TEST(SingletonNaming, EditorNameIsClassThen33SpacesAndMark) {
    EXPECT_EQ(Singleton<Manager>::EditorName("Table"), "Table" + std::string(33, ' ') + "[-]");
}

TEST_F(SceneTest, FindFirstActiveObjectOfTypeSkipsInactiveOnes) {
    Object& hidden = e.CreateObject("hidden");
    hidden.SetActive(false);
    hidden.AddComponent<Recorder>(journal, "hidden");
    Object& parentOff = e.CreateObject("parentOff");
    parentOff.SetActive(false);
    e.CreateObject("underOff", &parentOff).AddComponent<Recorder>(journal, "underOff");
    Object& shown = e.CreateObject("shown");
    auto& r = shown.AddComponent<Recorder>(journal, "shown");
    Object& last = e.CreateObject("last");
    auto& l = last.AddComponent<Recorder>(journal, "last");

    EXPECT_EQ(e.FindFirstActiveObjectOfType<Recorder>(), &r);
    std::vector<Recorder*> active, all;
    e.FindObjectsOfType(active);
    e.FindObjectsOfType(all, /*includeInactive=*/true);
    EXPECT_EQ(active, (std::vector<Recorder*>{&r, &l}));
    EXPECT_EQ(all.size(), 4u);
    // Persistent objects are searched too.
    shown.SetActive(false);
    e.DontDestroyOnLoad(last);
    EXPECT_EQ(e.FindFirstActiveObjectOfType<Recorder>(), &l);
    EXPECT_EQ(e.FindFirstActiveObjectOfType<Manager>(), nullptr);
}

}  // namespace
