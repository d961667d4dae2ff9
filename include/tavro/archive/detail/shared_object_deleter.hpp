// The deleter of every object that a load puts under shared owners: it lets a failed load
// destroy such an object at once, even while its own parts still hold owners of it.
#pragma once

namespace tavro {
namespace archive {
namespace detail {

/// Destroys a shared object when its last owner goes, unless it was destroyed before through
/// `destroy_now`. Found in a control block with `std::get_deleter`. It keeps the object's
/// address itself: a control block that holds the object in its own allocation owns no
/// pointer to it.
class shared_object_deleter {
public:
  using destroy_function = void (*)(void*);

  /// Destroys the object at `address` with `destroy`; a null `destroy` destroys nothing until
  /// `arm` is called.
  shared_object_deleter(destroy_function destroy, void* address)
      : destroy_(destroy), address_(address) {}

  /// From now on, destroys the object at `address` with `destroy`.
  void arm(destroy_function destroy, void* address) {
    destroy_ = destroy;
    address_ = address;
  }
  /// Destroys the object now, once; the last owner's release then does nothing.
  void destroy_now() {
    const destroy_function destroy = destroy_;
    destroy_ = nullptr;  // first: the destructor may release owners of the object itself
    if (destroy != nullptr) destroy(address_);
  }
  void operator()(const void*) { destroy_now(); }

private:
  destroy_function destroy_;
  void* address_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
