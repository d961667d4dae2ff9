// Feeds arbitrary input to the XML reader, as UTF-8 bytes of a file read through the reader's
// own facet or as wide characters in memory: every input must end in values or in the
// library's exceptions, never in a crash, a leak, undefined behaviour, a hang or memory beyond
// what the input holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

#include "fuzz_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavro::archive::xml_wiarchive;
  using tavro::serialization::make_nvp;
  fuzzing::fuzz_reader<xml_wiarchive>(data, size, [](xml_wiarchive& in, unsigned order) {
    for (unsigned round = 0; round < 8; ++round) {
      switch ((order + round) & 7) {
        case 0: { int i; in >> make_nvp("i", i); break; }
        case 1: { std::string s; in >> make_nvp("s", s); break; }
        case 2: { std::wstring ws; in >> make_nvp("ws", ws); break; }
        case 3: { double d; in >> make_nvp("d", d); break; }
        case 4: { fuzzing::shared_note n; in >> make_nvp("note", n); break; }
        case 5: { wchar_t buffer[16]; in >> make_nvp("b", buffer); break; }
        case 6: {
          unsigned char block[7];
          in >> make_nvp("blob", tavro::serialization::make_binary_object(block, sizeof block));
          break;
        }
        default: { fuzzing::tree a, b; in >> make_nvp("a", a) >> make_nvp("b", b); }
      }
    }
  });
  return 0;
}
