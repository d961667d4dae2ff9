#include <tavro/archive/detail/basic_oarchive.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags) {}
  unsigned int flags;
};

basic_oarchive::basic_oarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_oarchive::~basic_oarchive() = default;

unsigned int basic_oarchive::get_flags() const { return pimpl->flags; }
unsigned int basic_oarchive::get_library_version() const { return ARCHIVE_VERSION(); }

}  // namespace detail
}  // namespace archive
}  // namespace tavro
