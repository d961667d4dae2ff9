/*
 * Instantiates the templates behind the wide-stream binary input archive, so that their `.ipp`
 * definitions are compiled here.
 */
#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/impl/basic_binary_iprimitive.ipp>
#include <tavro/archive/impl/archive_pointer_serializer.ipp>

namespace tavro {
namespace archive {

template class basic_binary_iprimitive<binary_wiarchive, std::basic_istream<wchar_t>>;
namespace detail {
template class archive_pointer_serializer<binary_wiarchive, basic_pointer_iserializer>;
// A free function template, so instantiating the class above does not cover it.
template basic_serializer_map& serializer_map<binary_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

binary_wiarchive::~binary_wiarchive() = default;

}  // namespace archive
}  // namespace tavro
