/*
 * Instantiates the template members behind text_wiarchive, so that other sources can link to them
 * without including the .ipp definitions.
 */
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/impl/archive_pointer_serializer.ipp>
#include <tavro/archive/impl/text_wiarchive_impl.ipp>

namespace tavro {
namespace archive {

template class text_wiarchive_impl<text_wiarchive>;
namespace detail {
template class archive_pointer_serializer<text_wiarchive, basic_pointer_iserializer>;
// A free function template: the class instantiation above covers only that class's own members.
template basic_serializer_map& serializer_map<text_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

text_wiarchive::~text_wiarchive() = default;

}  // namespace archive
}  // namespace tavro
