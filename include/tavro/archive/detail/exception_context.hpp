// The optional context of an exception's message: what went wrong and where, kept after the
// fixed text so that what() still begins with it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tavro {
namespace archive {
namespace detail {

/// The message "<fixed text>: <context>" of an exception that carries a context, shared by
/// its copies: copying an exception never allocates or throws. Empty (no allocation at all)
/// for an exception without one, which is what every successful save and load leaves alone.
class exception_context {
public:
  exception_context() noexcept = default;
  /// Joins `fixed_text` and `context`; an empty context keeps the fixed text alone.
  exception_context(const char* fixed_text, std::string context) {
    if (context.empty()) return;
    auto joined = std::make_shared<std::string>(fixed_text);
    context_offset_ = joined->size() + 2;
    joined->append(": ").append(context);
    message_ = std::move(joined);
  }

  /// The joined message, or `fixed_text` when there is no context.
  const char* message_or(const char* fixed_text) const noexcept {
    return message_ ? message_->c_str() : fixed_text;
  }
  /// `place` and `what`, as a context says both: "at offset 41: expected a number".
  static std::string joined(std::string place, const std::string& what) {
    if (place.empty()) return what;
    return place.append(": ").append(what);
  }

  /// The context alone; "" when there is none.
  const char* context() const noexcept {
    return message_ ? message_->c_str() + context_offset_ : "";
  }

private:
  std::shared_ptr<const std::string> message_;
  std::size_t context_offset_ = 0;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
