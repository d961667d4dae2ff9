// One class saved and loaded by several modules into one archive: the program, a shared library
// linked to it and plugins it loads, each with its own copy of the class's serializers; and a
// plugin that registers classes, loaded and unloaded while the program saves.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <tavro/archive/archive_exception.hpp>

#include "module_functions.hpp"
#include "registered_shapes.hpp"

extern "C" const module_test::module_functions* tavro_test_shared_module();

namespace ar = tavro::archive;
using module_test::module_functions;
using module_test::tracked_point;

namespace {

// The entry point `name` of the plugin at `path`, opened by `handle` (null on failure).
template <class Functions>
const Functions* entry_point(void* handle, const char* name) {
  if (handle == nullptr) return nullptr;
  auto entry = reinterpret_cast<const Functions* (*)()>(dlsym(handle, name));
  return entry != nullptr ? entry() : nullptr;
}

// A plugin of module_functions, opened once for the whole test program.
const module_functions& plugin(const char* path = TAVRO_TEST_PLUGIN) {
  static std::map<std::string, const module_functions*> opened;
  const module_functions*& functions = opened[path];
  if (functions == nullptr)
    functions = entry_point<module_functions>(dlopen(path, RTLD_NOW | RTLD_LOCAL),
                                              "tavro_test_plugin_module");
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

// Whether a class is tracked is one fact for the program: a plugin that saves a class only by
// value, with hidden or default visibility, knows that the program uses it through pointers.
TEST(SeveralModules, APointerRefersToTheObjectAPluginSavedByValue) {
  for (const char* path : {TAVRO_TEST_PLUGIN, TAVRO_TEST_DEFAULT_PLUGIN}) {
    const module_functions& m = plugin(path);
    const module_test::pointed_point point{5};
    const module_test::pointed_point* pointer = &point;
    std::wostringstream stream;
    {
      ar::binary_woarchive out(stream);
      m.save_pointed(out, point);
      out << pointer;
    }
    std::wistringstream in_stream(stream.str());
    ar::binary_wiarchive in(in_stream);
    module_test::pointed_point loaded;
    module_test::pointed_point* loaded_pointer = nullptr;
    m.load_pointed(in, loaded);
    in >> loaded_pointer;
    EXPECT_EQ(loaded.x, 5) << path;
    EXPECT_EQ(loaded_pointer, &loaded) << path;
    if (loaded_pointer != &loaded) delete loaded_pointer;
  }
}

namespace {

std::wstring saved_circle(int colour) {
  const module_test::shapes list = tavro_test::some_polygons<0>(colour);
  std::wostringstream stream;
  ar::binary_woarchive out(stream);
  out << TAVRO_NVP(list);
  return stream.str();
}

module_test::shapes loaded_shapes(const std::wstring& saved) {
  std::wistringstream stream(saved);
  ar::binary_wiarchive in(stream);
  module_test::shapes list;
  in >> TAVRO_NVP(list);
  return list;
}

// Saves and loads a circle through a pointer to its base in the program, `rounds` times.
void save_circles(int rounds) {
  for (int i = 0; i != rounds; ++i) {
    const module_test::shapes list = loaded_shapes(saved_circle(i));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->corners(), 0);
    EXPECT_EQ(list.front()->colour, i);
  }
}

}  // namespace

// A plugin's registrations (names, descriptors, serializers, base relations) go with it.
TEST(UnloadedPlugin, LeavesNoRegistrationBehind) {
  void* handle = dlopen(TAVRO_TEST_SHAPES_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  const auto* shapes_plugin =
      entry_point<module_test::plugin_shapes>(handle, "tavro_test_shapes_plugin");
  ASSERT_NE(shapes_plugin, nullptr) << dlerror();
  std::wostringstream stream;
  {
    ar::binary_woarchive out(stream);
    shapes_plugin->save(out, 3);
  }
  {
    // The program creates the plugin's class by its name while the plugin is loaded.
    const module_test::shapes list = loaded_shapes(stream.str());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->corners(), 0);
    EXPECT_EQ(list[1]->corners(), 4);
    EXPECT_EQ(list[1]->colour, 3);
  }
  ASSERT_EQ(dlclose(handle), 0);
  ASSERT_EQ(dlopen(TAVRO_TEST_SHAPES_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the plugin stays loaded: the test shows nothing";

  EXPECT_EQ(tavro::serialization::extended_type_info::find_exported("square"), nullptr);
  save_circles(2);  // the program's own registration of circle is intact
  try {
    loaded_shapes(stream.str());
    ADD_FAILURE() << "a square loaded after its plugin went";
  } catch (const ar::archive_exception& e) {
    EXPECT_EQ(e.code, ar::archive_exception::unregistered_class);
  }
}

// Registration and lookup are safe across threads: one thread loads, uses and unloads the
// plugin over and over while another saves registered classes.
TEST(UnloadedPlugin, PluginsComeAndGoWhileAnotherThreadSaves) {
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    for (int i = 0; i != 20; ++i) {
      void* handle = dlopen(TAVRO_TEST_SHAPES_PLUGIN, RTLD_NOW | RTLD_LOCAL);
      const auto* shapes_plugin =
          entry_point<module_test::plugin_shapes>(handle, "tavro_test_shapes_plugin");
      if (shapes_plugin == nullptr) break;
      std::wostringstream stream;
      {
        ar::binary_woarchive out(stream);
        shapes_plugin->save(out, i);
      }
      std::wistringstream in_stream(stream.str());
      ar::binary_wiarchive in(in_stream);
      module_test::shapes list;
      shapes_plugin->load(in, list);
      list.clear();  // the square's code is the plugin's
      dlclose(handle);
    }
    done = true;
  });
  int rounds = 0;
  for (; !done || rounds < 20; ++rounds) save_circles(1);
  loader.join();
  EXPECT_GE(rounds, 20);
}
