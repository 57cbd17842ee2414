#pragma once
// The four player settings an on/off button can control.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

enum class ESetting : std::int32_t { SOUND = 0, MUSIC = 1, HAPTIC = 2, NOTIFI = 3 };

// Names of the values, for text that names a setting (Extension::ParseEnum reads these).
constexpr std::array<std::pair<std::string_view, ESetting>, 4> EnumEntries(ESetting) {
    return {{{"SOUND", ESetting::SOUND},
             {"MUSIC", ESetting::MUSIC},
             {"HAPTIC", ESetting::HAPTIC},
             {"NOTIFI", ESetting::NOTIFI}}};
}
