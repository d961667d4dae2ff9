// The bookkeeping value types that archives write for objects (versions, ids, class names,
// tracking), the archive flags, and the texts that name them in every file format.
#pragma once

#include <cstdint>

namespace tavro {
namespace archive {

// The flags word taken by every archive constructor, an `unsigned int` that these bits make up.
// Default: 0 (header written, facet installed). Plain constants, not enumerators, so that
// `reading_xml ? check_tag_names : 0` is an `unsigned int` without a warning.

/// No header is written or read. An XML writer also writes no closing root tag, and an XML
/// reader does not read one.
inline constexpr unsigned int omit_header = 1;
/// The archive installs no code conversion facet; the stream's own locale stays in effect.
inline constexpr unsigned int omit_codecvt = 2;
/// An XML reader compares the name of each closing tag with the name the program expects.
inline constexpr unsigned int check_tag_names = 4;

namespace detail {
/// One numeric bookkeeping value: a distinct type around one number, so that each format
/// recognises it by its type. Conversions give the number in place, for reading and loading.
template <class Tag, class T>
struct bookkeeping_value {
  /// The number.
  T t;

  /// A value that stands for the number in place: made from one, copied, assigned and
  /// compared as one, and converted to one to be read or loaded. The default constructor
  /// leaves the number unset, so that a value can be loaded into it.
  ///@{
  bookkeeping_value() = default;
  explicit bookkeeping_value(T value) : t(value) {}
  bookkeeping_value(const bookkeeping_value&) = default;
  bookkeeping_value& operator=(const bookkeeping_value&) = default;
  bookkeeping_value& operator=(T value) { t = value; return *this; }

  operator const T&() const { return t; }
  operator T&() { return t; }

  bool operator==(const bookkeeping_value& rhs) const { return t == rhs.t; }
  bool operator<(const bookkeeping_value& rhs) const { return t < rhs.t; }
  ///@}
};
}  // namespace detail

/// The version of a class, or of the library in an archive header.
using version_type = detail::bookkeeping_value<struct version_tag, std::uint32_t>;
/// The id an archive gives a tracked object.
using object_id_type = detail::bookkeeping_value<struct object_id_tag, std::uint32_t>;
/// A reference to an object saved earlier, by its id.
using object_reference_type = detail::bookkeeping_value<struct object_reference_tag, std::uint32_t>;
/// The id an archive gives a class, numbered from 0 in order of first appearance.
using class_id_type = detail::bookkeeping_value<struct class_id_tag, std::int32_t>;
/// A class id that a format may leave out.
using class_id_optional_type = detail::bookkeeping_value<struct class_id_optional_tag, std::int32_t>;
/// A reference to a class announced earlier, by its id.
using class_id_reference_type = detail::bookkeeping_value<struct class_id_reference_tag, std::int32_t>;

/// The other comparisons of bookkeeping values, by their numbers.
///@{
template <class A, class B>
bool operator!=(const detail::bookkeeping_value<A, B>& a, const detail::bookkeeping_value<A, B>& b) {
  return !(a == b);
}
template <class A, class B>
bool operator>(const detail::bookkeeping_value<A, B>& a, const detail::bookkeeping_value<A, B>& b) {
  return b < a;
}
template <class A, class B>
bool operator<=(const detail::bookkeeping_value<A, B>& a, const detail::bookkeeping_value<A, B>& b) {
  return !(b < a);
}
template <class A, class B>
bool operator>=(const detail::bookkeeping_value<A, B>& a, const detail::bookkeeping_value<A, B>& b) {
  return !(a < b);
}
///@}

/// Whether the objects of a class are tracked.
struct tracking_type {
  /// Whether they are.
  bool t;

  /// A value that stands for the flag in place: made from one, copied, assigned and compared
  /// as one, and converted to one to be read or loaded.
  ///@{
  explicit tracking_type(bool value = false) : t(value) {}
  tracking_type(const tracking_type&) = default;
  tracking_type& operator=(const tracking_type&) = default;
  tracking_type& operator=(bool value) { t = value; return *this; }

  operator bool() const { return t; }
  operator bool&() { return t; }

  bool operator==(const tracking_type& rhs) const { return t == rhs.t; }
  bool operator==(bool rhs) const { return t == rhs; }
  ///@}
};

/// A class name in a buffer owned by the caller. A reader stores at most
/// `max_class_name_length` characters and a terminating zero, so the buffer must hold 128.
struct class_name_type {
  /// The longest class name an archive holds, in characters.
  static constexpr unsigned max_class_name_length = 127;

  /// The buffer: a zero-terminated name.
  char* t;

  /// Refers to the buffer `name`: read-only when saving, written when loading.
  ///@{
  explicit class_name_type(const char* name) : t(const_cast<char*>(name)) {}
  explicit class_name_type(char* name) : t(name) {}
  ///@}
  class_name_type(const class_name_type&) = delete;
  /// Refers to the buffer `rhs` refers to.
  class_name_type& operator=(const class_name_type& rhs) { t = rhs.t; return *this; }

  /// The buffer, as the formats read and write it.
  ///@{
  // char* and const char* are similar types, so the pointer may be seen as either.
  operator const char*&() const {
    return *static_cast<const char**>(static_cast<void*>(const_cast<char**>(&t)));
  }
  operator char*() { return t; }
  ///@}
};

/// The signature that opens every archive header; also an XML name.
const char* ARCHIVE_SIGNATURE();
/// The library version that the writers put in their headers; readers read every version up
/// to it and refuse newer ones.
unsigned char ARCHIVE_VERSION();

/// Names of the bookkeeping attributes in XML archives.
///@{
const char* CLASS_ID();
const char* CLASS_ID_REFERENCE();
const char* CLASS_NAME();
const char* OBJECT_ID();
const char* OBJECT_REFERENCE();
const char* TRACKING();
const char* VERSION();
///@}

}  // namespace archive
}  // namespace tavro
