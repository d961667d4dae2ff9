// Loads a structure of user classes and standard containers from arbitrary binary, text or
// XML input: every input must end in values or in the library's exceptions, never in a crash, a
// leak, undefined behaviour or an allocation beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/map.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/optional.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/variant.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>

namespace {

struct record {
  int id = 0;
  std::string name;
  std::vector<double> values;
  std::optional<std::wstring> note;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int version) {
    ar & TAVRO_NVP(id) & TAVRO_NVP(name) & TAVRO_NVP(values);
    if (version >= 1) ar & TAVRO_NVP(note);
  }
};

struct catalogue {
  std::vector<record> records;
  std::map<std::string, std::variant<int, std::string>> index;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(records) & TAVRO_NVP(index);
  }
};

}  // namespace

TAVRO_CLASS_VERSION(record, 1)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool binary = (data[0] & 1) != 0;
  const bool xml = (data[0] & 4) != 0;
  const unsigned flags = (data[0] >> 1) & tavro::archive::omit_header;
  catalogue loaded;
  try {
    if (binary) {
      std::wstring units((size - 1) / sizeof(wchar_t), L'\0');
      if (!units.empty()) std::memcpy(&units[0], data + 1, units.size() * sizeof(wchar_t));
      std::wistringstream stream(units);
      tavro::archive::binary_wiarchive in(stream, flags);
      in >> tavro::serialization::make_nvp("catalogue", loaded);
    } else if (xml) {
      std::wistringstream stream(std::wstring(data + 1, data + size));
      tavro::archive::xml_wiarchive in(stream, flags);
      in >> tavro::serialization::make_nvp("catalogue", loaded);
    } else {
      std::wistringstream stream(std::wstring(data + 1, data + size));
      tavro::archive::text_wiarchive in(stream, flags);
      in >> tavro::serialization::make_nvp("catalogue", loaded);
    }
  } catch (const tavro::archive::archive_exception&) {
  } catch (const tavro::archive::iterators::dataflow_exception&) {
  }
  return 0;
}
