// Feeds arbitrary text to the text reader: every input must end in values or in the reader's
// exceptions, never in a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the flags and the order in which values are asked for; each further
  // byte is one character of text.
  const unsigned choice = data[0];
  std::wistringstream stream(std::wstring(data + 1, data + size));
  try {
    tavro::archive::text_wiarchive in(stream, choice & tavro::archive::omit_header);
    for (unsigned round = 0; round < 8; ++round) {
      switch (((choice >> 1) + round) & 7) {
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
  } catch (const tavro::archive::archive_exception&) {
  } catch (const tavro::archive::iterators::dataflow_exception&) {
  }
  return 0;
}
