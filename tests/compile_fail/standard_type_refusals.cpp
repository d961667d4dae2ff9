// Traps around standard types, named values and the trait macros that must not compile, one per
// value of REFUSAL; each test in tests/CMakeLists.txt compiles one and expects its message.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/serialization/enum_range.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/version.hpp>
#if REFUSAL == 1
#include <tavro/serialization/string_view.hpp>
#endif

namespace user {
struct record {
  int n = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & n;
  }
};
struct shape {
  virtual ~shape() = default;
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};
enum color { red, blue };

#if REFUSAL == 8
TAVRO_CLASS_VERSION(record, 1)
#elif REFUSAL == 9
TAVRO_CLASS_TRACKING(record, track_always)
#elif REFUSAL == 10
TAVRO_REGISTER_CLASS(user::shape, "shape")
#elif REFUSAL == 11
TAVRO_ENUM_RANGE(color, red, blue)
#endif
}  // namespace user

int main() {
  std::wostringstream os;
  tavro::archive::binary_woarchive out(os);
  std::wistringstream is;
  tavro::archive::binary_wiarchive in(is);
  using tavro::serialization::make_nvp;
#if REFUSAL == 1  // a view has no characters of its own to load into
  std::string_view view;
  in >> view;
#elif REFUSAL == 2  // a pointer to one character, not a string
  const char* s = "hello";
  out << make_nvp("s", s);
#elif REFUSAL == 3
  wchar_t* ws = nullptr;
  in >> ws;
#elif REFUSAL == 4
  std::unique_ptr<unsigned char> bytes;
  out << bytes;
#elif REFUSAL == 5  // a named temporary saves, but cannot load
  in >> make_nvp("n", 1);
#elif REFUSAL == 6  // a standard type no header serializes
  out << std::function<void()>();
#elif REFUSAL == 7  // standard types without the header that serializes them
  out << std::u16string();
#elif REFUSAL == 12
  out << std::chrono::seconds(1);
#elif REFUSAL == 13
  out << std::filesystem::path("a");
#else
  out << user::record() << make_nvp("n", 1);
#endif
}
