/*
 * Instantiates the XML wide input archive's base, implementation, pointer serializer and
 * serializer map explicitly, so that this unit holds their code, along with the archive's
 * out-of-line destructor.
 */
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/impl/archive_pointer_serializer.ipp>
#include <tavro/archive/impl/xml_wiarchive_impl.ipp>

namespace tavro {
namespace archive {

template class basic_xml_iarchive<xml_wiarchive>;
template class xml_wiarchive_impl<xml_wiarchive>;
namespace detail {
template class archive_pointer_serializer<xml_wiarchive, basic_pointer_iserializer>;
template basic_serializer_map& serializer_map<xml_wiarchive, basic_pointer_iserializer>();
}  // namespace detail

xml_wiarchive::~xml_wiarchive() = default;

}  // namespace archive
}  // namespace tavro
