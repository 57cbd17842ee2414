// Room kept in the preference store for string keys written in play: a reserved key set anew
// (after its deletion, or for the first time) makes no allocation while its value fits, even
// when another new key took the store's spare entry meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "engine/prefs.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr const char* kKey = "run_state";
constexpr std::size_t kRoom = 512;

template <class Step>
std::size_t AllocationsOf(const Step& step) {
    const std::size_t before = bench_alloc::Count();
    step();
    return bench_alloc::Count() - before;
}

TEST(PrefRoom, AReservedKeySetInPlayAllocatesNothingWhileItsValueFits) {
    const std::string shortValue(40, 'a'), longValue(kRoom, 'b'), other = "a value of another key, past SSO";
    struct Case {
        const char* name;
        bool setBeforeReserve;    // the key already holds a value when room is asked for
        bool otherKeyTakesSpare;  // a new key of another name is set between delete and set
    };
    const Case cases[] = {
        {"never set", false, false},
        {"set, deleted and set again", true, false},
        {"deleted while another new key takes the spare entry", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::PrefStore prefs;
        if (c.setBeforeReserve) prefs.SetString(kKey, shortValue);
        prefs.ReserveString(kKey, kRoom);
        EXPECT_EQ(prefs.HasKey(kKey), c.setBeforeReserve) << "reserving room sets nothing";
        EXPECT_EQ(AllocationsOf([&] { prefs.SetString(kKey, shortValue); }), 0u);
        EXPECT_EQ(AllocationsOf([&] { prefs.SetString(kKey, longValue); }), 0u);
        prefs.DeleteKey(kKey);
        EXPECT_FALSE(prefs.HasKey(kKey));
        if (c.otherKeyTakesSpare) prefs.SetString("other", other);
        EXPECT_EQ(AllocationsOf([&] { prefs.SetString(kKey, longValue); }), 0u);
        EXPECT_EQ(prefs.GetString(kKey), longValue);
        if (c.otherKeyTakesSpare) {
            EXPECT_EQ(prefs.GetString("other"), other);
        }
    }
}

TEST(PrefRoom, AValueLongerThanTheRoomIsStillKeptWhole) {
    engine::PrefStore prefs;
    prefs.ReserveString(kKey, 16);
    const std::string value(1000, 'x');
    prefs.SetString(kKey, value);
    prefs.DeleteKey(kKey);
    prefs.SetString(kKey, value + "y");
    EXPECT_EQ(prefs.GetString(kKey), value + "y");
}

}  // namespace
