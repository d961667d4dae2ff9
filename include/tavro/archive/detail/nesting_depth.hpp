// How deep the objects an archive saves or loads are nested within one another, and the bound
// on it that keeps a recursive structure, or a hostile file that claims one, from exhausting
// the stack.
#pragma once

#include <cstddef>
#include <string>

#include <tavro/archive/archive_exception.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// The depth of the object being saved or loaded, counted in class-type values (objects,
/// containers, optional and variant values, smart pointers; not named values or raw blocks,
/// which wrap the value they name) and pointers, with its limit. Each level costs a few stack
/// frames of the program's serialization and the library's; the default limit keeps them
/// within a quarter of an 8 MiB stack, under AddressSanitizer too.
class nesting_depth {
public:
  static constexpr std::size_t default_limit = 2000;

  std::size_t limit() const { return limit_; }
  void set_limit(std::size_t limit) { limit_ = limit; }

  /// One level deeper while it lives. Throws `archive_exception` `nesting_too_deep`, before
  /// anything of the value is saved or loaded, when that passes the limit.
  class level {
  public:
    explicit level(nesting_depth& depth) : depth_(depth) {
      if (depth_.depth_ >= depth_.limit_) depth_.too_deep();
      ++depth_.depth_;
    }
    ~level() { --depth_.depth_; }
    level(const level&) = delete;
    level& operator=(const level&) = delete;

  private:
    nesting_depth& depth_;
  };

private:
  [[noreturn]] void too_deep() const {
    throw archive_exception(archive_exception::nesting_too_deep,
                            "objects nested more than " + std::to_string(limit_) +
                                " levels deep (the archive's nesting_limit())");
  }

  std::size_t depth_ = 0;
  std::size_t limit_ = default_limit;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
