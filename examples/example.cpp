// Saves a handful of values into an archive in a real file, reads them back and checks them, in
// each format; shows the XML document.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/binary_object.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/string.hpp>

namespace {

// The same five values pass through each pair of archives, and main turns the combined comparisons
// into the exit status. The binary and text formats share round_trip, which relies on load_values
// asking for the members in the order save_values wrote them. XML has its own pair of functions
// because its values carry names. A run that reaches its comparison then removes its file.
struct values {
  int count = 0;
  double ratio = 0;
  std::string name;
  std::wstring greeting;
  unsigned char block[5] = {};
};

// ratio is compared exactly, so a format that lost even the last bit of 0.1 would count as a
// mismatch.
bool operator==(const values& a, const values& b) {
  return a.count == b.count && a.ratio == b.ratio && a.name == b.name &&
         a.greeting == b.greeting && std::memcmp(a.block, b.block, sizeof a.block) == 0;
}

// Whether the file was written in full.
template <class OArchive>
bool save_values(const char* path, const values& v) {
  std::wofstream file(path, std::ios::binary);
  // Declared after the stream, so it is destroyed first, while the stream it writes to still
  // exists.
  OArchive archive(file);
  archive << v.count << v.ratio << v.name << v.greeting;
  archive.save_binary(v.block, sizeof v.block);
  // Only close() is guarded: an exception from the constructor or from the writes above leaves
  // this function instead of becoming false.
  try {
    archive.close();  // the last writes and the flush, which no destructor could report
  } catch (const tavro::archive::archive_exception&) {
    return false;
  }
  return true;
}

template <class IArchive>
values load_values(const char* path) {
  values v;
  std::wifstream file(path, std::ios::binary);
  IArchive archive(file);
  archive >> v.count >> v.ratio >> v.name >> v.greeting;
  archive.load_binary(v.block, sizeof v.block);
  archive.close();
  return v;
}

template <class OArchive, class IArchive>
bool round_trip(const char* format, const char* path, const values& original) {
  if (!save_values<OArchive>(path, original)) {
    std::cout << format << " archive " << path << ": could not be written\n";
    return false;
  }
  // A failed load throws past this function, so the file then stays on disk.
  const values loaded = load_values<IArchive>(path);
  const bool same = loaded == original;
  std::cout << format << " archive " << path << ": saved and loaded 5 values, "
            << (same ? "all equal" : "MISMATCH") << '\n';
  std::remove(path);
  return same;
}

// An XML archive stores names with the values: each named value is an element.
void save_xml(const char* path, const values& v) {
  using tavro::serialization::make_nvp;
  std::wofstream file(path, std::ios::binary);
  tavro::archive::xml_woarchive archive(file);
  archive << make_nvp("count", v.count) << make_nvp("ratio", v.ratio) << make_nvp("name", v.name)
          << make_nvp("greeting", v.greeting)
          << make_nvp("block", tavro::serialization::make_binary_object(v.block, sizeof v.block));
  archive.close();  // the root end tag and the flush; the file holds UTF-8
}

values load_xml(const char* path) {
  using tavro::serialization::make_nvp;
  values v;
  std::wifstream file(path, std::ios::binary);
  tavro::archive::xml_wiarchive archive(file);
  archive >> make_nvp("count", v.count) >> make_nvp("ratio", v.ratio) >> make_nvp("name", v.name)
          >> make_nvp("greeting", v.greeting)
          >> make_nvp("block", tavro::serialization::make_binary_object(v.block, sizeof v.block));
  archive.close();  // reads the root end tag: a file cut before it is refused
  return v;
}

bool show_xml(const char* path, const values& v) {
  save_xml(path, v);
  // A narrow stream yields the file's bytes unconverted, which the UTF-8 search below needs.
  std::ifstream file(path, std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::cout << "XML archive " << path << ":\n" << document;
  // load_xml opens the file again by its path, so the removal has to come after it.
  const bool same = load_xml(path) == v;
  std::cout << "XML archive " << path << ": loaded 5 values, " << (same ? "all equal" : "MISMATCH")
            << '\n';
  std::remove(path);
  // Equal values alone would not prove the encoding, since writer and reader could agree on
  // another one; c3 bc and c3 9f are the UTF-8 bytes of the two non-ASCII letters.
  return same && document.find("<greeting>gr\xc3\xbc\xc3\x9f dich") != std::string::npos;
}

}  // namespace

int main() {
  values original;
  original.count = 42;
  original.ratio = 0.1;
  original.name = "settings";
  // The last character lies beyond U+FFFF: one wchar_t where that type has 32 bits, a surrogate
  // pair where it has 16.
  original.greeting = L"gr\u00fc\u00df dich, \u4e16\u754c \U0001F600";
  const unsigned char block[] = {0x00, 0xff, 0x7f, 0x80, 0x0a};
  // The size comes from the local array, so its list must not grow beyond the 5 bytes of the
  // member.
  std::memcpy(original.block, block, sizeof block);

  bool ok = true;
  try {
    // &= does not short-circuit: after a mismatch the remaining formats still run, while an
    // exception skips them.
    ok &= round_trip<tavro::archive::binary_woarchive, tavro::archive::binary_wiarchive>(
        "binary", "example.bin", original);
    ok &= round_trip<tavro::archive::text_woarchive, tavro::archive::text_wiarchive>(
        "text", "example.txt", original);
    ok &= show_xml("example.xml", original);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return ok ? 0 : 1;
}
