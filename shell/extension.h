#pragma once
// Small helpers shared by the game's components: number text, screen and pointer geometry,
// scene-tree walks, string parsing and a waveform picture.
//
// Screen positions here count pixels from the bottom-left corner (y up), as the edge margins
// of IsOutsideScreen are meant; the pointer is the last position the platform reported.
// Parsing helpers answer no value (and log why) on malformed input rather than skipping the
// bad pieces.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "shell/deep_clone.h"
#include "shell/pair.h"

namespace engine {
class Camera;
class UiControl;
}  // namespace engine

class Extension {
public:
    // Zero-padded decimal text: "-" for negatives, then zeros up to `stringlength` digits
    // (the sign does not count), then the digits. ZeroPadded(7, 3) is "007".
    static std::string ZeroPadded(int number, int stringlength);

    // from < v <= to.
    template <class T>
    static bool Inside(T v, T from, T to) {
        return from < v && v <= to;
    }

    // 1 per axis when the object is projected near an edge of the screen: x within 400 px of
    // the left or 500 px of the right edge, y within 200 px of the bottom or 540 px of the top.
    static engine::Vec2 IsOutsideScreen(const engine::Object& target, const engine::Camera& camera);
    // Strictly inside the box of `areaSize` centred on `areaCenter` (world units).
    static bool IsInsideArea(engine::Vec2 target, engine::Vec2 areaCenter, engine::Vec2 areaSize);
    // The pointer (or `screenPosition`, bottom-left pixels) within the control's rectangle,
    // edges included, measured from its object's position.
    static bool isMouseInside(const engine::UiControl& rect);
    static bool Contains(const engine::UiControl& rect, engine::Vec2 screenPosition);
    // Where `screenPosition` (bottom-left pixels) lies in the control's object, in its units.
    static engine::Vec2 LocalPoint(const engine::UiControl& rect, engine::Vec2 screenPosition);
    // The world point under the pointer; z is the target's, or `z` when given.
    static engine::Vec3 GetMouseWorldPos(const engine::Object& target, std::optional<float> z = std::nullopt);
    static engine::Vec3 GetMouseWorldPos(engine::Vec3 pos);
    // Loads the scene with this build index at once.
    static void LoadScene(int scene);
    // The object's layer and that of every descendant.
    static void SetLayerToEntireObject(engine::Object& target, int layer);

    // A bar graph of the clip's loudness: one column per `columnStep` pixels of a width kept
    // within 1080 and 16384, bars rising from the bottom edge. `from` and `to` are unused.
    // No clip (or a height below 1) gives no texture.
    static std::shared_ptr<engine::Texture> PaintWaveformSpectrum(const engine::AudioClip* audio, int width, int height,
                                                                  engine::Color col, float from, float to,
                                                                  float columnStep = 1.f);
    // Whether segment p1-p2 crosses segment p3-p4, and where. Parallel segments never cross.
    static bool LineIntersection(engine::Vec2 p1, engine::Vec2 p2, engine::Vec2 p3, engine::Vec2 p4,
                                 engine::Vec2& intersection);

    // Comma-separated numbers, double quotes ignored. Any piece that is not a number (an
    // empty one included) makes the whole text fail: no value, and a log line.
    static std::optional<std::vector<float>> ToFloatArray(std::string_view myString);
    static std::optional<std::vector<int>> ToIntegerArray(std::string_view myString);

    // The items' texts joined with ","; an absent item gives empty text, no array gives "".
    template <class T>
    static std::string NumbersToString(const std::vector<T>& array) {
        std::string text;
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (i) text += ',';
            text += ItemText(array[i]);
        }
        return text;
    }
    template <class T>
    static std::string NumbersToString(const std::vector<T>* array) {
        return array ? NumbersToString(*array) : std::string();
    }

    // Exchanges two items; an index outside the list is logged and nothing moves.
    template <class T>
    static void Swap(std::vector<T>& list, int indexA, int indexB) {
        const auto n = static_cast<long long>(list.size());
        if (indexA < 0 || indexB < 0 || indexA >= n || indexB >= n) {
            engine::LogLine("Extension::Swap: index " + std::to_string(indexA) + " or " + std::to_string(indexB) +
                            " is outside a list of " + std::to_string(n));
            return;
        }
        std::swap(list[static_cast<std::size_t>(indexA)], list[static_cast<std::size_t>(indexB)]);
    }
    template <class T>
    static std::vector<T> ToReverseArray(const std::vector<T>& list) {
        return std::vector<T>(list.rbegin(), list.rend());
    }
    // The first pair whose t1 equals v, else none.
    template <class T1, class T2, class V>
    static const Pair<T1, T2>* Get(const std::vector<Pair<T1, T2>>& list, const V& v) {
        for (const auto& p : list)
            if (p.t1 == v) return &p;
        return nullptr;
    }
    template <class T1, class T2, class V>
    static Pair<T1, T2>* Get(std::vector<Pair<T1, T2>>& list, const V& v) {
        for (auto& p : list)
            if (p.t1 == v) return &p;
        return nullptr;
    }

    template <class T>
    static T DeepClone(const T& obj) {
        return ::DeepClone(obj);
    }

    // The value of T named `value`, letter case ignored. T lists its names through a
    // function EnumEntries(T) found next to it (pairs of name and value).
    template <class T>
    static std::optional<T> ParseEnum(std::string_view value) {
        for (const auto& [name, v] : EnumEntries(T{}))
            if (EqualsIgnoreCase(name, value)) return v;
        engine::LogLine("Extension::ParseEnum: \"" + std::string(value) + "\" names no value");
        return std::nullopt;
    }

    // The first T on the object, else on its nearest ancestor that has one.
    template <class T>
    static T* GetTInParent(const engine::Object* object) {
        for (const engine::Object* o = object; o; o = o->Parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    // The first T of the object and of every descendant (inactive ones too), depth first,
    // parent before children; objects without one add nothing.
    template <class T>
    static std::vector<T*> GetComponentsInAllChildren(const engine::Object& object) {
        std::vector<T*> found;
        CollectFirst(object, found);
        return found;
    }
    // The first T in the same order, inactive descendants included.
    template <class T>
    static T* GetComponentEvenInHiddenChildren(const engine::Object& object) {
        return object.GetComponentInChildren<T>(true);
    }

private:
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    template <class T>
    static void CollectFirst(const engine::Object& o, std::vector<T*>& found) {
        if (T* t = o.GetComponent<T>()) found.push_back(t);
        for (const engine::Object* child : o.Children()) CollectFirst(*child, found);
    }
    template <class T>
    static std::string ItemText(const T& item) {
        if constexpr (std::is_pointer_v<T>) {
            return item ? ItemText(*item) : std::string();
        } else if constexpr (requires {
                                 item.has_value();
                                 *item;
                             }) {
            return item.has_value() ? ItemText(*item) : std::string();
        } else if constexpr (std::is_arithmetic_v<T>) {
            char buffer[64];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, item);
            return std::string(buffer, result.ptr);
        } else {
            return std::string(item);
        }
    }
};
