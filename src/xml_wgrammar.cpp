#include "basic_xml_grammar.ipp"

namespace tavro {
namespace archive {

template class basic_xml_grammar<wchar_t>;

}  // namespace archive
}  // namespace tavro
