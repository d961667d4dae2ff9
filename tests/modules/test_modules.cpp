// One class saved and loaded by several modules into one archive: the program, a shared library
// linked to it and a plugin it loads, each with its own hidden copy of the class's serializers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "module_functions.hpp"

extern "C" const module_test::module_functions* tavro_test_shared_module();

namespace ar = tavro::archive;
using module_test::module_functions;
using module_test::tracked_point;

namespace {

const module_functions& plugin() {
  static const module_functions* functions = [] {
    void* handle = dlopen(TAVRO_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return static_cast<const module_functions*>(nullptr);
    auto entry = reinterpret_cast<const module_functions* (*)()>(
        dlsym(handle, "tavro_test_plugin_module"));
    return entry != nullptr ? entry() : nullptr;
  }();
  if (functions == nullptr) throw std::runtime_error(dlerror());
  return *functions;
}

void save_through(const module_functions& m, ar::binary_woarchive& out,
                  const std::vector<int>& values, const tracked_point& point) {
  m.save_binary(out, values, point);
}
void save_through(const module_functions& m, ar::text_woarchive& out,
                  const std::vector<int>& values, const tracked_point& point) {
  m.save_text(out, values, point);
}
void load_through(const module_functions& m, ar::binary_wiarchive& in, std::vector<int>& values,
                  tracked_point& point) {
  m.load_binary(in, values, point);
}
void load_through(const module_functions& m, ar::text_wiarchive& in, std::vector<int>& values,
                  tracked_point& point) {
  m.load_text(in, values, point);
}

template <class Archives>
class SeveralModules : public testing::Test {};
using archive_pairs = testing::Types<std::pair<ar::binary_woarchive, ar::binary_wiarchive>,
                                     std::pair<ar::text_woarchive, ar::text_wiarchive>>;
struct archive_names {
  template <class Archives>
  static std::string GetName(int) {
    return std::is_same<typename Archives::first_type, ar::binary_woarchive>::value ? "binary"
                                                                                    : "text";
  }
};
TYPED_TEST_SUITE(SeveralModules, archive_pairs, archive_names);

}  // namespace

TYPED_TEST(SeveralModules, OneClassIsOneClassWhicheverModuleSavesOrLoadsIt) {
  using OArchive = typename TypeParam::first_type;
  using IArchive = typename TypeParam::second_type;
  const module_functions& program = module_test::this_module;
  const module_functions& library = *tavro_test_shared_module();
  const module_functions* savers[] = {&program, &library, &plugin(), &program};
  const module_functions* loaders[] = {&plugin(), &program, &library, &library};
  const tracked_point shared_point{7};

  std::wostringstream stream;
  {
    OArchive out(stream);
    for (int i = 0; i != 4; ++i) {
      const std::vector<int> values{10 * i, 10 * i + 1};
      // The first save writes the point; every later one only refers to it.
      save_through(*savers[i], out, values, shared_point);
    }
  }
  std::wistringstream in_stream(stream.str());
  IArchive in(in_stream);
  for (int i = 0; i != 4; ++i) {
    std::vector<int> values;
    tracked_point point{-1};
    load_through(*loaders[i], in, values, point);
    EXPECT_EQ(values, (std::vector<int>{10 * i, 10 * i + 1})) << "save " << i;
    EXPECT_EQ(point.x, i == 0 ? 7 : -1) << "save " << i;  // later ones are references
  }
}
