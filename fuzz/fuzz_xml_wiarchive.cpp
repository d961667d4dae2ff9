// Feeds arbitrary input to the XML reader, as UTF-8 bytes of a file read through the reader's
// own facet or as wide characters in memory: every input must end in values or in the
// reader's exceptions, never in a crash, a leak, undefined behaviour or a hang.
#include <unistd.h>  // getpid: one scratch file per fuzzing process

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

namespace {

using tavro::serialization::make_nvp;

struct node {
  int value = 0;
  std::string name;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(value) & TAVRO_NVP(name);
  }
};

// Loads eight values in an order that `choice` picks.
void load_values(tavro::archive::xml_wiarchive& in, unsigned choice) {
  for (unsigned round = 0; round < 8; ++round) {
    switch (((choice >> 3) + round) & 7) {
      case 0: { int i; in >> make_nvp("i", i); break; }
      case 1: { std::string s; in >> make_nvp("s", s); break; }
      case 2: { std::wstring ws; in >> make_nvp("ws", ws); break; }
      case 3: { double d; in >> make_nvp("d", d); break; }
      case 4: { node n; in >> make_nvp("node", n); break; }
      case 5: { wchar_t buffer[16]; in >> make_nvp("b", buffer); break; }
      case 6: { unsigned char block[7]; in >> make_nvp("blob", tavro::serialization::make_binary_object(block, sizeof block)); break; }
      default: { node a, b; in >> make_nvp("a", a) >> make_nvp("b", b); }
    }
  }
}

const std::string& scratch_file() {
  static const struct file {
    std::string path = "/tmp/fuzz_xml_wiarchive_" + std::to_string(getpid()) + ".xml";
    ~file() { std::remove(path.c_str()); }
  } scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the medium (bit 0), the flags (bits 1 and 2) and the order of the
  // values; the rest is the document.
  const unsigned choice = data[0];
  const unsigned flags = ((choice >> 1) & 1 ? tavro::archive::omit_header : 0) |
                         ((choice >> 2) & 1 ? tavro::archive::check_tag_names : 0);
  try {
    if (choice & 1) {
      std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
      std::wifstream stream(scratch_file(), std::ios::binary);
      tavro::archive::xml_wiarchive in(stream, flags);
      load_values(in, choice);
    } else {
      // Four bytes make a wide character, so that any value reaches the grammar.
      std::wstring text((size - 1) / sizeof(wchar_t), L'\0');
      if (!text.empty()) std::memcpy(&text[0], data + 1, text.size() * sizeof(wchar_t));
      std::wistringstream stream(text);
      tavro::archive::xml_wiarchive in(stream, flags);
      load_values(in, choice);
    }
  } catch (const tavro::archive::archive_exception&) {
  } catch (const tavro::archive::iterators::dataflow_exception&) {
  }
  return 0;
}
