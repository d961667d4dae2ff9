// Savers that take a piece of a stream's state at construction and put it back at destruction:
// an archive leaves the caller's stream as it found it.
#pragma once

#include <ios>
#include <locale>

namespace tavro {
namespace archive {
namespace detail {

/// Restores a stream's locale (and its buffer's) at destruction.
template <class Stream>
class locale_saver {
public:
  explicit locale_saver(Stream& s) : stream_(s), saved_(s.getloc()) {}
  ~locale_saver() {
    // Re-imbuing a file stream that holds input may ask its facet for lengths; never throw.
    try {
      stream_.imbue(saved_);
    } catch (...) {
    }
  }
  locale_saver(const locale_saver&) = delete;
  locale_saver& operator=(const locale_saver&) = delete;

private:
  Stream& stream_;
  std::locale saved_;
};

/// Restores a stream's format flags at destruction.
template <class Stream>
class flags_saver {
public:
  explicit flags_saver(Stream& s) : stream_(s), saved_(s.flags()) {}
  ~flags_saver() { stream_.flags(saved_); }
  flags_saver(const flags_saver&) = delete;
  flags_saver& operator=(const flags_saver&) = delete;

private:
  Stream& stream_;
  std::ios_base::fmtflags saved_;
};

/// Restores a stream's precision at destruction.
template <class Stream>
class precision_saver {
public:
  explicit precision_saver(Stream& s) : stream_(s), saved_(s.precision()) {}
  ~precision_saver() { stream_.precision(saved_); }
  precision_saver(const precision_saver&) = delete;
  precision_saver& operator=(const precision_saver&) = delete;

private:
  Stream& stream_;
  std::streamsize saved_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
