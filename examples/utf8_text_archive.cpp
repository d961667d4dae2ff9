// Writes a text archive as UTF-8 and reads it back: the file stream carries
// utf8_codecvt_facet, and omit_codecvt keeps the archive from putting its own facet in its
// place.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <locale>
#include <string>

#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/detail/utf8_codecvt_facet.hpp>

int main() {
  using tavro::archive::omit_codecvt;
  const char* path = "greeting.txt";
  // The locale owns the facet and deletes it with its last copy.
  const std::locale utf8(std::locale::classic(), new tavro::archive::detail::utf8_codecvt_facet);
  const std::wstring greeting = L"gr\u00fc\u00df dich, \u4e16\u754c";
  const double number = 1234.5;

  try {
    {
      std::wofstream file;
      file.imbue(utf8);  // before the file is opened, so that every character goes through it
      file.open(path, std::ios::binary);
      tavro::archive::text_woarchive archive(file, omit_codecvt);
      archive << greeting << number;
      archive.close();  // the final line feed and the flush; throws when they fail
    }

    std::wstring loaded_greeting;
    double loaded_number = 0;
    {
      std::wifstream file;
      file.imbue(utf8);
      file.open(path, std::ios::binary);
      tavro::archive::text_wiarchive archive(file, omit_codecvt);
      archive >> loaded_greeting >> loaded_number;
      archive.close();
    }

    std::ifstream bytes_file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(bytes_file)), {});
    bytes_file.close();
    std::remove(path);
    const bool utf8_bytes = bytes.find("gr\xc3\xbc\xc3\x9f dich, \xe4\xb8\x96\xe7\x95\x8c") !=
                            std::string::npos;
    const bool same = loaded_greeting == greeting && loaded_number == number;
    std::cout << path << ": " << bytes.size() << " bytes of UTF-8 text, "
              << (utf8_bytes && same ? "loaded back equal" : "MISMATCH") << '\n';
    return utf8_bytes && same ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
}
