// Feeds arbitrary bytes to the binary reader: every input must end in values or in an
// archive_exception, never in a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include <tavro/archive/binary_wiarchive.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the flags and the order in which values are asked for.
  const unsigned choice = data[0];
  std::wstring units((size - 1) / sizeof(wchar_t), L'\0');
  if (!units.empty()) std::memcpy(&units[0], data + 1, units.size() * sizeof(wchar_t));
  std::wistringstream stream(units);
  try {
    tavro::archive::binary_wiarchive in(stream, choice & tavro::archive::omit_header);
    for (unsigned round = 0; round < 8; ++round) {
      switch (((choice >> 1) + round) & 7) {
        case 0: { int i; in >> i; break; }
        case 1: { std::string s; in >> s; break; }
        case 2: { std::wstring ws; in >> ws; break; }
        case 3: { bool b; in >> b; break; }
        case 4: { char buffer[128]; tavro::archive::class_name_type name(buffer); in >> name; break; }
        case 5: { char buffer[16]; in.load(buffer, sizeof buffer); break; }
        case 6: { double d; in >> d; break; }
        default: { char block[7]; in.load_binary(block, sizeof block); }
      }
    }
  } catch (const tavro::archive::archive_exception&) {
  }
  return 0;
}
