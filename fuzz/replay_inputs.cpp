// Runs a fuzz target's entry point once on each file named on the command line, or in each
// directory named: what keeps the inputs of past findings as regression tests in every build,
// with any compiler and without libFuzzer.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read " << path << std::endl;
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  std::cout << path << " (" << bytes.size() << " bytes)" << std::endl;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
      if (!replay_file(path)) return 1;
      continue;
    }
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && !replay_file(path + "/" + name)) return 1;
    }
    closedir(directory);
  }
  return 0;
}
