// The deleter of every object that a load puts under shared owners: it lets a failed load
// destroy such an object at once, even while its own parts still hold owners of it.
#pragma once

namespace tavro {
namespace archive {
namespace detail {

/// Destroys a shared object when its last owner goes, unless it was destroyed before through
/// `destroy_now`. Found in a control block with `std::get_deleter`.
class shared_object_deleter {
public:
  using destroy_function = void (*)(void*);

  /// Destroys with `destroy`; null to destroy nothing until `arm` is called.
  explicit shared_object_deleter(destroy_function destroy) : destroy_(destroy) {}

  /// From now on, destroys with `destroy`.
  void arm(destroy_function destroy) { destroy_ = destroy; }
  /// Destroys the object at `address` now, once; the last owner's release then does nothing.
  void destroy_now(void* address) {
    const destroy_function destroy = destroy_;
    destroy_ = nullptr;  // first: the destructor may release owners of the object itself
    if (destroy != nullptr) destroy(address);
  }
  void operator()(const void* address) { destroy_now(const_cast<void*>(address)); }

private:
  destroy_function destroy_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
