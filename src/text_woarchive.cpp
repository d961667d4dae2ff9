/*
 * Emits the output counterpart: the .ipp template bodies compiled for text_woarchive, with
 * basic_pointer_oserializer as the pointer serializer.
 */
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/impl/archive_pointer_serializer.ipp>
#include <tavro/archive/impl/text_woarchive_impl.ipp>

namespace tavro {
namespace archive {

template class text_woarchive_impl<text_woarchive>;
namespace detail {
template class archive_pointer_serializer<text_woarchive, basic_pointer_oserializer>;
template basic_serializer_map& serializer_map<text_woarchive, basic_pointer_oserializer>();
}  // namespace detail

// Defaulted out of line, so the destructor's definition is emitted with this source alone.
text_woarchive::~text_woarchive() = default;

}  // namespace archive
}  // namespace tavro
