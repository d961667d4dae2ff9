// The test's plugin, loaded with dlopen, built with hidden visibility.
#include "module_functions.hpp"

extern "C" __attribute__((visibility("default")))
const module_test::module_functions* tavro_test_plugin_module() {
  return &module_test::this_module;
}
