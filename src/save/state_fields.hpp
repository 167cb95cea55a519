#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

// How a unit's emulated state reaches a save state.
//
// Each unit keeps what a state must hold in one plain record of fixed-width integer fields (and
// std::arrays of them), declared in the unit's own header with four functions:
//
//   struct timer_state { uint16_t divider; ... };
//   void timer_get_state(timer_state* state);   // copies the live state out
//   bool timer_check_state(timer_state* state); // clamps every field into range; false when
//                                                // the record cannot be used at all
//   void timer_set_state(const timer_state& state);  // copies it back; no register writes,
//                                                     // nothing re-derived
//   template <class Visit> void timer_state_fields(timer_state& s, Visit&& visit) {
//     visit(s.divider); visit(s.tima_phase); ...   // every field, in stored order
//   }
//
// The save module stores each record as an optional block after the cartridge identity block:
// a 32-bit length (of the tag and the fields), a four-letter tag, then the fields in visit order,
// each little-endian. A loader refuses a known block whose length is not the record's, skips
// unknown tags, and for a unit with no block in the file falls back to what older files did.
// A field added later goes at the end of its record under a new tag, so stored files keep
// their meaning.

namespace state_fields {

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

// The unsigned integer a field is stored as (enums by their underlying type).
template <class T>
using unsigned_bits = std::make_unsigned_t<
    typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                std::type_identity<T>>::type>;

// Bytes a field takes in a file.
template <class T>
constexpr uint32_t stored_size() {
  if constexpr (is_std_array<T>::value)
    return static_cast<uint32_t>(std::tuple_size<T>::value) *
           stored_size<typename T::value_type>();
  else {
    static_assert((std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>,
                  "fields are integers (uint8_t for a flag)");
    return sizeof(T);
  }
}

// Sums the stored sizes of a record's fields.
struct sizer {
  uint32_t size = 0;
  template <class T>
  void operator()(const T&) {
    size += stored_size<T>();
  }
};

// Writes fields little-endian into a buffer of at least the record's size.
struct writer {
  uint8_t* out;
  template <class T>
  void operator()(const T& value) {
    if constexpr (is_std_array<T>::value) {
      for (const auto& element : value) (*this)(element);
    } else {
      using U = unsigned_bits<T>;
      const U bits = static_cast<U>(value);
      for (std::size_t i = 0; i < sizeof(U); ++i)
        *out++ = static_cast<uint8_t>(static_cast<uint64_t>(bits) >> (8 * i));
    }
  }
};

// Reads fields little-endian from exactly the record's size of bytes.
struct reader {
  const uint8_t* in;
  template <class T>
  void operator()(T& value) {
    if constexpr (is_std_array<T>::value) {
      for (auto& element : value) (*this)(element);
    } else {
      using U = unsigned_bits<T>;
      uint64_t bits = 0;
      for (std::size_t i = 0; i < sizeof(U); ++i) bits |= static_cast<uint64_t>(*in++) << (8 * i);
      value = static_cast<T>(static_cast<U>(bits));
    }
  }
};

}  // namespace state_fields
