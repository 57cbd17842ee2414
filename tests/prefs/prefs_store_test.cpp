// PrefStore behaviour against an in-memory persistence: types, defaults, dirty tracking,
// retries after failed writes, and input it must refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/log.h"
#include "engine/prefs.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::LogCapture;
using engine::PrefPersistence;
using engine::PrefStore;
using engine::PrefValues;

// What a fake disk holds, shared with the test so it can look and break things.
struct FakeDisk {
    PrefValues stored;
    // Counts attempts, not successes: Store() raises it before either failure switch is looked at,
    // so a refused or throwing write still adds one.
    int stores = 0;
    bool failStores = false;
    bool throwOnLoad = false;
    bool throwOnStore = false;
};

// Keeps only a reference to the FakeDisk, so the disk must outlive the store that owns this
// object. Tests declare the disk first because a PrefStore may still write to it while being
// destroyed.
class FakePersistence : public PrefPersistence {
public:
    explicit FakePersistence(FakeDisk& disk) : disk_(disk) {}
    PrefValues Load() override {
        if (disk_.throwOnLoad) throw std::runtime_error("disk on fire");
        return disk_.stored;
    }
    bool Store(const PrefValues& v) override {
        ++disk_.stores;
        if (disk_.throwOnStore) throw std::runtime_error("disk on fire");
        if (disk_.failStores) return false;
        // Reached only when neither switch is set, so after a failed write `stored` still holds
        // the previous contents, as a real disk would.
        disk_.stored = v;
        return true;
    }

private:
    FakeDisk& disk_;
};

PrefStore StoreOn(FakeDisk& disk) { return PrefStore(std::make_unique<FakePersistence>(disk)); }

enum class Type { Int, Float, String };

// The values written here are the ones ExpectOnlyType() compares with; change them in both places.
void SetAs(PrefStore& s, Type t, std::string_view key) {
    switch (t) {
        case Type::Int: s.SetInt(key, 42); break;
        case Type::Float: s.SetFloat(key, 2.5f); break;
        case Type::String: s.SetString(key, "forty-two"); break;
    }
}

// Reads the key as every type; only `holding` may see the stored value.
void ExpectOnlyType(const PrefStore& s, std::string_view key, Type holding) {
    // The fallback differs from the stored 42, so a read through the wrong type shows up as -7
    // instead of passing by accident.
    EXPECT_EQ(s.GetInt(key, -7), holding == Type::Int ? 42 : -7);
    EXPECT_EQ(s.GetFloat(key, -7.f), holding == Type::Float ? 2.5f : -7.f);
    EXPECT_EQ(s.GetString(key, "dflt"), holding == Type::String ? "forty-two" : "dflt");
    const PrefValues& v = s.Values();
    // Summed over the three maps: an Int key rewritten as Float must give 0 + 1 + 0, and an old
    // entry left behind would make it 2.
    EXPECT_EQ(v.ints.count(std::string(key)) + v.floats.count(std::string(key)) + v.strings.count(std::string(key)),
              1u);
}

TEST(PrefStoreTest, MissingKeysReadAsTheGivenDefault) {
    PrefStore s;
    EXPECT_FALSE(s.HasKey("best"));
    EXPECT_EQ(s.GetInt("best"), 0);
    EXPECT_EQ(s.GetInt("best", 9), 9);
    EXPECT_EQ(s.GetFloat("volume"), 0.f);
    EXPECT_EQ(s.GetFloat("volume", 0.8f), 0.8f);
    EXPECT_EQ(s.GetString("name"), "");
    EXPECT_EQ(s.GetString("name", "anon"), "anon");
}

TEST(PrefStoreTest, SettingAnotherTypeReplacesTheKey) {
    const Type types[] = {Type::Int, Type::Float, Type::String};
    for (Type first : types) {
        // Runs all nine ordered pairs, including a type followed by itself, where the key must
        // survive the second set.
        for (Type second : types) {
            SCOPED_TRACE(testing::Message() << "first " << int(first) << ", then " << int(second));
            PrefStore s;
            SetAs(s, first, "k");
            SetAs(s, second, "k");
            EXPECT_TRUE(s.HasKey("k"));
            ExpectOnlyType(s, "k", second);
        }
    }
}

TEST(PrefStoreTest, SavesOnlyWhatChanged) {
    FakeDisk disk;
    disk.stored.ints["best"] = 10;
    // NaN compares unequal to itself, so a store that detected changes with plain == would take
    // the identical SetFloat below for a change and write.
    disk.stored.floats["volume"] = std::numeric_limits<float>::quiet_NaN();
    disk.stored.floats["pan"] = 0.f;
    PrefStore s = StoreOn(disk);
    EXPECT_EQ(s.GetInt("best"), 10);
    EXPECT_FALSE(s.Dirty());

    // Nothing here changes a value, so nothing may be written.
    s.Save();
    s.SetInt("best", 10);
    s.SetFloat("volume", std::numeric_limits<float>::quiet_NaN());
    s.DeleteKey("never-set");
    s.Save();
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(disk.stores, 0);

    s.SetFloat("pan", -0.f);  // a different value, even though it compares equal
    EXPECT_TRUE(s.Dirty());
    // Together with the pan change this makes two pending edits, yet the single Save() below must
    // cost one write carrying both.
    s.SetInt("best", 11);
    s.Save();
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(disk.stores, 1);
    EXPECT_EQ(disk.stored.ints.at("best"), 11);
    // Checks the sign bit because an equality test against -0.f would also pass for the old 0.f.
    EXPECT_TRUE(std::signbit(disk.stored.floats.at("pan")));

    s.Save();
    EXPECT_EQ(disk.stores, 1);
}

TEST(PrefStoreTest, DeletesMarkTheStoreDirtyAndReachTheDisk) {
    FakeDisk disk;
    disk.stored.ints["a"] = 1;
    disk.stored.floats["b"] = 2.f;
    disk.stored.strings["c"] = "3";
    PrefStore s = StoreOn(disk);

    s.DeleteKey("b");
    EXPECT_FALSE(s.HasKey("b"));
    EXPECT_TRUE(s.Dirty());
    s.Save();
    EXPECT_EQ(disk.stored.floats.count("b"), 0u);
    EXPECT_EQ(disk.stored.ints.at("a"), 1);

    s.DeleteAll();
    EXPECT_FALSE(s.HasKey("a"));
    s.Save();
    // Compares the whole value set, so a leftover key of whichever type fails the test, not just
    // the ones named above.
    EXPECT_EQ(disk.stored, PrefValues{});

    // Taken after the two earlier saves, so it is 2 here; deleting from an empty store must not
    // mark it dirty and push it to 3.
    const int stores = disk.stores;
    s.DeleteAll();  // already empty
    s.Save();
    EXPECT_EQ(disk.stores, stores);
}

TEST(PrefStoreTest, FailedWriteKeepsValuesAndRetries) {
    FakeDisk disk;
    disk.stored.ints["best"] = 5;
    PrefStore s = StoreOn(disk);
    disk.failStores = true;

    s.SetInt("best", 6);
    s.Save();
    // The first failure must leave the store dirty, otherwise this call would skip the write and
    // the count would stay at 1.
    s.Save();
    EXPECT_EQ(disk.stores, 2);
    EXPECT_TRUE(s.Dirty());
    EXPECT_EQ(s.GetInt("best"), 6);
    EXPECT_EQ(disk.stored.ints.at("best"), 5);

    disk.failStores = false;
    s.Save();
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(disk.stored.ints.at("best"), 6);
}

TEST(PrefStoreTest, PersistenceThatThrowsDoesNotTakeTheGameDown) {
    FakeDisk disk;
    disk.stored.ints["best"] = 5;
    disk.throwOnLoad = true;
    LogCapture log;
    PrefStore s = StoreOn(disk);
    // The disk holds 5, but the load threw, so the store starts empty and the caller's default
    // comes back.
    EXPECT_EQ(s.GetInt("best", -1), -1);
    EXPECT_EQ(log.Count("disk on fire"), 1);

    disk.throwOnStore = true;
    s.SetInt("best", 6);
    s.Save();
    EXPECT_TRUE(s.Dirty());
    // The capture spans the whole test: one message from the load plus one from the failed save.
    EXPECT_EQ(log.Count("disk on fire"), 2);

    disk.throwOnStore = false;
    s.Save();
    EXPECT_FALSE(s.Dirty());
}

TEST(PrefStoreTest, UnsavedChangesAreWrittenWhenTheStoreGoesAway) {
    FakeDisk disk;
    {
        // No Save() is called; leaving the scope destroys the store, and that has to write the
        // pending change.
        PrefStore s = StoreOn(disk);
        s.SetString("name", "ada");
    }
    EXPECT_EQ(disk.stored.strings.at("name"), "ada");

    // Moving a store over another must not drop the overwritten one's changes either.
    FakeDisk other;
    {
        PrefStore a = StoreOn(disk);
        PrefStore b = StoreOn(other);
        a.SetInt("moved", 1);
        b.SetInt("overwritten", 2);
        // Two writes are expected from here: b's own pending change goes to `other` as it is
        // overwritten, then b, now holding a's values and persistence, writes "moved" to `disk`
        // when the scope ends.
        b = std::move(a);
    }
    EXPECT_EQ(other.stored.ints.at("overwritten"), 2);
    EXPECT_EQ(disk.stored.ints.at("moved"), 1);
}

TEST(PrefStoreTest, RefusesTextThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Decoded naively, c0 af gives '/' (U+002F) in two bytes instead of one, ed a0 80 gives the
    // surrogate U+D800, and f4 90 80 80 gives U+110000, one past the limit. The last case ends on
    // a lead byte whose continuation is absent.
    const Case cases[] = {
        {"stray high byte", "name\xff"},       {"overlong slash", "\xc0\xaf"},  {"surrogate half", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"}, {"cut-off sequence", "caf\xc3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefStore s;
        s.SetString("name", "kept");
        s.SetInt("best", 3);
        LogCapture log;

        // Bad text as a value under a good key; the next three calls use it as the key, once per
        // type. Each refusal logs once, hence 4.
        s.SetString("name", c.bytes);
        s.SetInt(c.bytes, 1);
        s.SetFloat(c.bytes, 1.f);
        s.SetString(c.bytes, "x");
        EXPECT_EQ(log.Count("not valid UTF-8"), 4);
        EXPECT_EQ(s.GetString("name"), "kept");
        // Only "name" and "best" from the setup remain, so no refused key slipped into a map.
        EXPECT_EQ(s.Values().ints.size() + s.Values().floats.size() + s.Values().strings.size(), 2u);
    }

    PrefStore s;
    LogCapture log;
    // Covers valid sequences of two (ë), three (€ and the key) and four bytes (the emoji), so the
    // check can't pass by refusing everything outside ASCII.
    s.SetString("名前", "Zoë 😀 €");
    EXPECT_EQ(s.GetString("名前"), "Zoë 😀 €");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(PrefStoreTest, UpdatingAnExistingKeyDoesNotAllocate) {
    PrefStore s;
    s.SetInt("best", 1);
    s.SetFloat("volume", 0.5f);
    s.SetString("name", "alice");
    // Keys given as views into a buffer, the way game code builds them.
    const char buffer[] = "best volume name";
    // Offsets skip the spaces: best is 0-3, volume 5-10, name 12-15. The first two views have no
    // terminator after them, so the store must respect their length.
    const std::string_view best(buffer, 4), volume(buffer + 5, 6), name(buffer + 12, 4);

    // Counted on this thread: the file persistence's writer thread in this program allocates too.
    const std::size_t before = bench_alloc::Count();
    s.SetInt(best, 2);
    s.SetFloat(volume, 0.25f);
    s.SetString(name, "bobby");  // fits the old value's storage
    (void)s.GetInt(best);
    (void)s.HasKey(volume);
    // Compared before the value checks below, so that whatever those reads and assertions allocate
    // stays out of the count.
    EXPECT_EQ(bench_alloc::Count(), before);
    EXPECT_EQ(s.GetInt("best"), 2);
    EXPECT_EQ(s.GetString("name"), "bobby");
}

}  // namespace
