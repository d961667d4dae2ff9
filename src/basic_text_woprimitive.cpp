#include <tavro/archive/impl/basic_text_oprimitive.ipp>

namespace tavro {
namespace archive {

template class basic_text_oprimitive<std::basic_ostream<wchar_t>>;

}  // namespace archive
}  // namespace tavro
