#include <tavro/archive/impl/basic_text_iprimitive.ipp>

namespace tavro {
namespace archive {

template class basic_text_iprimitive<std::basic_istream<wchar_t>>;

}  // namespace archive
}  // namespace tavro
