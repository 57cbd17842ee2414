#pragma once
// Keyed save files: one serialized object per key, in "<key>.super" directly in the data
// folder or in a subfolder of it.
//
// A file is a short header (a mark, the saved type's name and a checksum of the body) and
// the object written with cereal's portable binary archive. The header lets Load refuse a
// damaged file, or one written for another type, before the deserializer reads lengths out
// of it; the checksum only catches accidents, so the reader also refuses any length larger
// than the bytes left in the file before it allocates for it. Writes are atomic
// (platform/files/atomic_file.h), so a crash mid-write leaves the previous save intact.
//
// Keys and folder names must be single plain names: anything that could point outside the
// data folder ("..", absolute paths, separators) is refused with a log line.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <cereal/archives/portable_binary.hpp>

#include "engine/log.h"
#include "shell/bounded_binary_archive.h"

namespace engine {
class PrefStore;
}

class SaveLoadSystem {
public:
    // Where saves live: the game's data folder unless a test (or a port) points elsewhere.
    static void SetDataFolder(std::filesystem::path folder);
    static void ResetDataFolder();
    static std::filesystem::path DataFolder();

    // The file for a key, or none (logged) when the key or folder name is refused.
    static std::optional<std::filesystem::path> SavePath(std::string_view key, std::string_view folder = {});

    static bool HasKey(std::string_view key, std::string_view folder = {});

    // False (logged) when the names are refused or the file cannot be written; an earlier save
    // under the key is then left as it was.
    template <class T>
    static bool Save(const T& data, std::string_view key, std::string_view folder = {}) {
        const auto path = SavePath(key, folder);
        if (!path) return false;
        std::ostringstream body(std::ios::out | std::ios::binary);
        try {
            cereal::PortableBinaryOutputArchive archive(body);
            archive(data);
        } catch (const std::exception& ex) {
            engine::LogLine("SaveLoadSystem: could not serialize \"" + std::string(key) + "\": " + ex.what());
            return false;
        }
        return WriteFile(*path, folder, TypeTag<T>(), body.str());
    }

    // The saved object, or T's default when there is none: a missing file logs
    // "save file not found in <path>"; a damaged file or one of another type logs why.
    template <class T>
    static T Load(std::string_view key, std::string_view folder = {}) {
        const auto path = SavePath(key, folder);
        if (!path) return T{};
        const std::optional<std::string> bytes = ReadFile(*path);
        if (!bytes) return T{};
        std::string why;
        std::optional<T> value = FromBytes<T>(*bytes, why);
        if (!value) {
            engine::LogLine("SaveLoadSystem: save file " + path->string() + " " + why);
            return T{};
        }
        return std::move(*value);
    }

    // The object in the bytes of a whole save file, or none with `why` saying what was wrong
    // ("is unusable (...)" for the header, "could not be read: ..." for the object).
    template <class T>
    static std::optional<T> FromBytes(std::string_view bytes, std::string& why) {
        const std::optional<std::string_view> body = CheckedBody(bytes, TypeTag<T>(), why);
        if (!body) return std::nullopt;
        T value{};
        try {
            // The file is outside input: no length in it may claim more than it holds.
            heptad::BoundedBinaryInputArchive archive(*body);
            archive(value);
        } catch (const std::exception& ex) {
            why = std::string("could not be read: ") + ex.what();
            return std::nullopt;
        }
        return value;
    }

    // A save file's bytes around a serialized body: what Save writes for a type tag.
    static std::string FrameBody(const std::string& typeTag, std::string_view body);

    template <class T>
    static std::string TypeTag() {
        return typeid(T).name();
    }

    // Deletes every file and folder in the data folder, then every preference (of the
    // running engine's store, or of `prefs` when given).
    static void Clear();
    static void Clear(engine::PrefStore& prefs);

private:
    static void ClearFolder();
    static bool WriteFile(const std::filesystem::path& path, std::string_view folder, const std::string& typeTag,
                          const std::string& body);
    // The whole file, or none (logged) when it is missing, too large or unreadable.
    static std::optional<std::string> ReadFile(const std::filesystem::path& path);
    // The body after a header in order for `typeTag`, or none with `why` set.
    static std::optional<std::string_view> CheckedBody(std::string_view bytes, const std::string& typeTag,
                                                       std::string& why);
};
