// Base of the serializers that create and load an object of one class through a pointer.
#pragma once

#include <memory>

#include <tavro/archive/detail/basic_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive;

/// Creates an object of its class and loads it from an input archive. The object layer derives
/// one per class and archive type.
class basic_pointer_iserializer : public basic_serializer {
public:
  virtual ~basic_pointer_iserializer() = default;
  /// Creates a new, default-constructed object of the class and returns its address; the
  /// caller owns it. The core records it before loading its data, so that references to it
  /// from within its own data (cycles) resolve.
  virtual void* create() const = 0;
  /// Destroys an object made by `create`.
  virtual void destroy(void* address) const = 0;
  /// Creates a new, default-constructed object of the class under a new shared owner: the one
  /// control block of a loaded object that shared pointers share. Its deleter is a
  /// `shared_object_deleter`.
  virtual std::shared_ptr<void> create_shared() const = 0;
  /// Puts an object made by `create` under a new shared owner, as `create_shared` would have
  /// made it. If that fails, the object is left as it was, with its caller.
  virtual std::shared_ptr<void> adopt_shared(void* address) const = 0;
  /// The serializer of the object's own data (not of the pointer), as a plain serializer.
  virtual const basic_serializer& get_basic_serializer() const = 0;

protected:
  explicit basic_pointer_iserializer(const serialization::extended_type_info& eti)
      : basic_serializer(eti) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
