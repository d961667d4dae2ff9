// Writes the seed corpus of the fuzz targets: valid archives of the fuzzed document in every
// format, each as the targets read it (a first byte that picks medium and flags, then the
// archive) in every medium and flag combination the writers can make.
//     make_seed_corpus <directory>    writes <directory>/binary, /text and /xml
// The XML seeds include renderings of the document that other XML tools make.
#include <sys/stat.h>  // mkdir

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An element written with no content, "<name ...></name>", as an empty-element tag.
std::string with_empty_element_tags(std::string text) {
  for (std::size_t at = text.find("></"); at != std::string::npos; at = text.find("></", at)) {
    const std::size_t open = text.rfind('<', at);
    const std::size_t name_end = text.find_first_of(" >", open);
    const std::string name = text.substr(open + 1, name_end - open - 1);
    if (text.compare(at + 3, name.size() + 1, name + ">") == 0) {
      text.replace(at, name.size() + 4, "/>");
    } else {
      at += 3;
    }
  }
  return text;
}

// What XML tools and editors make of the UTF-8 file `xml`, the renderings the reader takes
// beyond the writer's own.
std::vector<std::string> xml_rewritings(const std::string& xml) {
  const std::size_t declaration_end = xml.find('\n') + 1;
  const std::size_t doctype_end = xml.find('\n', declaration_end) + 1;
  return {
      replaced(xml, "\"", "'"),                                  // single quotes
      xml.substr(doctype_end),                                   // no declaration, no DOCTYPE
      "\xEF\xBB\xBF" + replaced(xml, "\n", "\r\n"),              // byte order mark, CR LF
      xml.substr(0, declaration_end) + "<?editor x?>\n" +       // comments and instructions
          replaced(xml.substr(declaration_end), "</", "<!-- c --></"),
      with_empty_element_tags(xml),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seed_corpus <directory>\n";
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0777);
  bool written = write_seeds<tavro::archive::binary_woarchive>(root + "/binary", false) &&
                 write_seeds<tavro::archive::text_woarchive>(root + "/text", false) &&
                 write_seeds<tavro::archive::xml_woarchive>(root + "/xml", true);
  const std::string xml = archive_bytes<tavro::archive::xml_woarchive>(fuzzing::as_file);
  int n = 0;
  for (const std::string& rewritten : xml_rewritings(xml)) {
    for (const unsigned choice : {unsigned(fuzzing::as_file), fuzzing::as_file | fuzzing::check_names}) {
      std::ofstream seed(root + "/xml/rewritten_" + std::to_string(n++), std::ios::binary);
      seed << static_cast<char>(choice) << rewritten;
      written = written && static_cast<bool>(seed.flush());
    }
  }
  return written ? 0 : 1;
}
