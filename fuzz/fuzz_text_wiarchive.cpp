// Feeds arbitrary input to the text reader, as a file or as wide units in memory: every input
// must end in values or in the library's exceptions, never in a crash, a leak, undefined
// behaviour, a hang or memory beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tavro/archive/text_wiarchive.hpp>

#include "fuzz_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavro::archive::text_wiarchive;
  fuzzing::fuzz_reader<text_wiarchive>(data, size, [](text_wiarchive& in, unsigned order) {
    for (unsigned round = 0; round < 8; ++round) {
      switch ((order + round) & 7) {
        case 0: { int i; in >> i; break; }
        case 1: { std::string s; in >> s; break; }
        case 2: { std::wstring ws; in >> ws; break; }
        case 3: { float f; in >> f; break; }
        case 4: { char buffer[128]; tavro::archive::class_name_type name(buffer); in >> name; break; }
        case 5: { char buffer[16]; in.load(buffer, sizeof buffer); break; }
        case 6: { unsigned long long u; in >> u; break; }
        default: { char block[7]; in.load_binary(block, sizeof block); }
      }
    }
  });
  return 0;
}
