#include <tavro/archive/detail/basic_iarchive.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_iarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags), library_version(ARCHIVE_VERSION()) {}
  unsigned int flags;
  unsigned int library_version;
};

basic_iarchive::basic_iarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_iarchive::~basic_iarchive() = default;

unsigned int basic_iarchive::get_flags() const { return pimpl->flags; }
void basic_iarchive::set_library_version(unsigned int version) {
  pimpl->library_version = version;
}
unsigned int basic_iarchive::get_library_version() const { return pimpl->library_version; }

}  // namespace detail
}  // namespace archive
}  // namespace tavro
