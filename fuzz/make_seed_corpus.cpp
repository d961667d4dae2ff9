// Writes the seed corpus of the fuzz targets: valid archives of the fuzzed document in every
// format, each as the targets read it (a first byte that picks medium and flags, then the
// archive) in every medium and flag combination the writers can make.
//     make_seed_corpus <directory>    writes <directory>/binary, /text and /xml
#include <sys/stat.h>  // mkdir

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>

#include "fuzz_document.hpp"

namespace {

template <class OArchive>
void save_document(std::wostream& stream, unsigned flags) {
  const fuzzing::document d = fuzzing::make_document();
  OArchive out(stream, flags);
  out << fuzzing::make_nvp("document", d);
}

// The archive as the bytes of a file written through the archive's own facet, or as the
// bytes of its wide units in memory.
template <class OArchive>
std::string archive_bytes(unsigned choice) {
  const unsigned flags = fuzzing::archive_flags(choice);
  if (choice & fuzzing::as_file) {
    const std::string& path = fuzzing::scratch_file();
    {
      std::wofstream file(path, std::ios::binary | std::ios::trunc);
      save_document<OArchive>(file, flags);
    }
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::wostringstream stream;
  save_document<OArchive>(stream, flags);
  const std::wstring units = stream.str();
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

template <class OArchive>
bool write_seeds(const std::string& directory, bool tag_names_matter) {
  mkdir(directory.c_str(), 0777);
  for (unsigned choice = 0; choice < 16; ++choice) {
    if (choice & fuzzing::no_codecvt) continue;  // the classic locale writes ASCII alone
    if ((choice & fuzzing::check_names) && !tag_names_matter) continue;
    const std::string path = directory + "/seed_" + std::to_string(choice);
    std::ofstream seed(path, std::ios::binary | std::ios::trunc);
    seed << static_cast<char>(choice) << archive_bytes<OArchive>(choice);
    if (!seed.flush()) {
      std::cerr << "cannot write " << path << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seed_corpus <directory>\n";
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0777);
  const bool written = write_seeds<tavro::archive::binary_woarchive>(root + "/binary", false) &&
                       write_seeds<tavro::archive::text_woarchive>(root + "/text", false) &&
                       write_seeds<tavro::archive::xml_woarchive>(root + "/xml", true);
  return written ? 0 : 1;
}
