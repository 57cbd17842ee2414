#pragma once
// A cereal input archive for bytes that come from outside (save files): it reads what
// cereal's PortableBinaryOutputArchive writes, from a block of memory, and refuses any
// length larger than the bytes left in the block before the loading code can allocate for
// it. cereal's own archives trust a length and resize a string or vector to it first, so a
// 49-byte file could ask for gigabytes.
//
// A length counts elements, not bytes, and each element of a saved container takes at least
// one byte, so a length that passes always fits the data that is really there. (Containers of
// empty classes, which take no bytes at all, cannot be read back past the file's size.)
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <cereal/archives/portable_binary.hpp>
#include <cereal/cereal.hpp>

namespace heptad {

class BoundedBinaryInputArchive
    : public cereal::InputArchive<BoundedBinaryInputArchive, cereal::AllowEmptyClassElision> {
public:
    // `bytes` must outlive the archive. Throws cereal::Exception when even the first byte
    // (the writer's byte order) is missing or not one the writer makes.
    explicit BoundedBinaryInputArchive(std::string_view bytes)
        : cereal::InputArchive<BoundedBinaryInputArchive, cereal::AllowEmptyClassElision>(this), bytes_(bytes) {
        std::uint8_t streamLittleEndian = 0;
        loadBinary<1>(&streamLittleEndian, 1);
        if (streamLittleEndian > 1)
            throw cereal::Exception("not a portable binary archive (byte order mark " +
                                    std::to_string(streamLittleEndian) + ")");
        swap_ = (streamLittleEndian == 1) != cereal::portable_binary_detail::is_little_endian();
    }

    std::size_t Remaining() const { return bytes_.size() - pos_; }

    template <std::size_t DataSize>
    void loadBinary(void* data, std::size_t size) {
        if (size > Remaining())
            throw cereal::Exception("Failed to read " + std::to_string(size) + " bytes: only " +
                                    std::to_string(Remaining()) + " left");
        if (size > 0) std::memcpy(data, bytes_.data() + pos_, size);
        pos_ += size;
        if (swap_ && DataSize > 1) {
            auto* ptr = static_cast<std::uint8_t*>(data);
            for (std::size_t i = 0; i + DataSize <= size; i += DataSize)
                cereal::portable_binary_detail::swap_bytes<DataSize>(ptr + i);
        }
    }

    // A container's length, checked before the container makes room for it.
    void CheckLength(std::uint64_t length) const {
        if (length > Remaining())
            throw cereal::Exception("a length of " + std::to_string(length) + " with only " +
                                    std::to_string(Remaining()) + " bytes left");
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool swap_ = false;
};

template <class T>
inline std::enable_if_t<std::is_arithmetic_v<T>> CEREAL_LOAD_FUNCTION_NAME(BoundedBinaryInputArchive& ar, T& t) {
    static_assert(!std::is_floating_point_v<T> || std::numeric_limits<T>::is_iec559,
                  "portable binary only holds IEEE 754 floating point");
    ar.template loadBinary<sizeof(T)>(std::addressof(t), sizeof(t));
}

template <class T>
inline void CEREAL_LOAD_FUNCTION_NAME(BoundedBinaryInputArchive& ar, cereal::NameValuePair<T>& t) {
    ar(t.value);
}

template <class T>
inline void CEREAL_LOAD_FUNCTION_NAME(BoundedBinaryInputArchive& ar, cereal::SizeTag<T>& t) {
    ar(t.size);
    ar.CheckLength(static_cast<std::uint64_t>(t.size));
}

template <class T>
inline void CEREAL_LOAD_FUNCTION_NAME(BoundedBinaryInputArchive& ar, cereal::BinaryData<T>& bd) {
    using TT = std::remove_pointer_t<T>;
    static_assert(!std::is_floating_point_v<TT> || std::numeric_limits<TT>::is_iec559,
                  "portable binary only holds IEEE 754 floating point");
    ar.template loadBinary<sizeof(TT)>(bd.data, static_cast<std::size_t>(bd.size));
}

}  // namespace heptad

CEREAL_REGISTER_ARCHIVE(heptad::BoundedBinaryInputArchive)
// Reads what the portable binary writer writes (the writer already names cereal's own reader
// as its counterpart, so only this direction is declared).
namespace cereal::traits::detail {
template <>
struct get_output_from_input<heptad::BoundedBinaryInputArchive> {
    using type = cereal::PortableBinaryOutputArchive;
};
}  // namespace cereal::traits::detail
