// A program built against the installed package that uses only the UTF-8 facet: linked with
// --as-needed it records no direct need of tavro_serialization, so the installed archive
// library must find that one itself.
#include <cwchar>
#include <string>

#include <tavro/detail/utf8_codecvt_facet.hpp>

static_assert(__cplusplus >= 202002L, "the package changed the consumer's C++ standard");

int main() {
  const tavro::archive::detail::utf8_codecvt_facet facet(1);  // 1: owned here, not by a locale
  const wchar_t text[] = L"gr\u00fc\u00df";
  char bytes[16];
  std::mbstate_t state{};
  const wchar_t* text_next = nullptr;
  char* bytes_next = nullptr;
  facet.out(state, text, text + 4, text_next, bytes, bytes + sizeof bytes, bytes_next);
  return std::string(bytes, bytes_next) == "gr\xc3\xbc\xc3\x9f" ? 0 : 1;
}
