// The test's shared library, linked to the test program, built with hidden visibility.
#include "module_functions.hpp"

extern "C" __attribute__((visibility("default")))
const module_test::module_functions* tavro_test_shared_module() {
  return &module_test::this_module;
}
