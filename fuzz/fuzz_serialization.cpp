// Loads a structure of user classes, standard containers, smart pointers and registered
// polymorphic classes from arbitrary binary, text or XML input: every input must end in values
// or in the library's exceptions, never in a crash, a leak, undefined behaviour or an
// allocation beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/map.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/optional.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/string.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/variant.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/version.hpp>
#include <tavro/serialization/weak_ptr.hpp>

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

// Shared, weakly linked and polymorphic objects: a damaged archive may point anywhere in them.
struct item {
  virtual ~item() = default;
  std::weak_ptr<item> peer;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(peer);
  }
};
struct box : item {
  std::unique_ptr<item> content;  // not shared: a damaged archive cannot close a cycle of owners
  std::unique_ptr<record> label;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(item) & TAVRO_NVP(content) & TAVRO_NVP(label);
  }
};
struct coin : virtual item {
  int value = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_BASE_OBJECT_NVP(item) & TAVRO_NVP(value);
  }
};

struct catalogue {
  std::vector<record> records;
  std::map<std::string, std::variant<int, std::string>> index;
  std::vector<std::shared_ptr<item>> items;
  std::unique_ptr<item> owned;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(records) & TAVRO_NVP(index) & TAVRO_NVP(items) & TAVRO_NVP(owned);
  }
};

}  // namespace

TAVRO_CLASS_VERSION(record, 1)
TAVRO_REGISTER_CLASS(box, "box")
TAVRO_REGISTER_CLASS(coin, "coin")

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
