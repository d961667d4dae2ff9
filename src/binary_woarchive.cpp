/*
 * Instantiates the saving side of the binary archive on wide streams, compiling the `.ipp`
 * definitions here.
 */
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/impl/basic_binary_oprimitive.ipp>
#include <tavro/archive/impl/archive_pointer_serializer.ipp>

namespace tavro {
namespace archive {

template class basic_binary_oprimitive<binary_woarchive, std::basic_ostream<wchar_t>>;
namespace detail {
template class archive_pointer_serializer<binary_woarchive, basic_pointer_oserializer>;
template basic_serializer_map& serializer_map<binary_woarchive, basic_pointer_oserializer>();
}  // namespace detail

// Defined outside the class, so code that destroys this archive links to this definition.
binary_woarchive::~binary_woarchive() = default;

}  // namespace archive
}  // namespace tavro
