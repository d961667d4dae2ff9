// What the fuzz targets load and the seed corpus holds: a document of the shapes programs
// store (numbers, strings, wide strings, every standard container, nested named values,
// optional, variant, raw bytes, versioned classes, a tracked object saved twice, a recursive
// tree, unique, shared and weak pointers to registered polymorphic classes), and how a target
// turns its input into the stream a reader is given.
#pragma once

#include <unistd.h>  // getpid: one scratch file per fuzzing process

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/basic_archive.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/serialization/base_object.hpp>
#include <tavro/serialization/export.hpp>
#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/shared_ptr.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/unique_ptr.hpp>
#include <tavro/serialization/vector.hpp>
#include <tavro/serialization/weak_ptr.hpp>

#include "serialization_fixtures.hpp"

namespace fuzzing {

using tavro::serialization::make_nvp;

// A tree of any depth: what lets a file claim a structure nested as deep as it likes.
struct tree {
  int label = 0;
  std::vector<tree> children;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(label) & TAVRO_NVP(children);
  }
};

// Always tracked: its second appearance is a reference to the first.
struct shared_note {
  std::wstring text;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(text);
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
  std::unique_ptr<shared_note> label;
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

}  // namespace fuzzing

TAVRO_CLASS_TRACKING(fuzzing::shared_note, track_always)
TAVRO_REGISTER_CLASS(fuzzing::box, "box")
TAVRO_REGISTER_CLASS(fuzzing::coin, "coin")

namespace fuzzing {

struct document {
  fixtures::everything everything;
  tree root;
  shared_note note;
  std::vector<std::shared_ptr<item>> items;
  std::unique_ptr<item> owned;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar & TAVRO_NVP(everything) & TAVRO_NVP(root);
    ar & make_nvp("note", note) & make_nvp("same_note", note);
    ar & TAVRO_NVP(items) & TAVRO_NVP(owned);
  }
};

inline document make_document() {
  document d;
  d.everything = fixtures::make_everything();
  d.root.label = 1;
  d.root.children.resize(2);
  d.root.children[0].label = 2;
  d.root.children[1].children.resize(1);
  d.note.text = L"shared \x00e9";
  auto first = std::make_shared<box>();
  auto second = std::make_shared<coin>();
  second->value = 7;
  first->peer = second;
  second->peer = first;
  first->content = std::make_unique<coin>();
  first->label = std::make_unique<shared_note>();
  first->label->text = L"label";
  d.items = {first, second, second, nullptr};
  d.owned = std::make_unique<box>();
  return d;
}

// The first byte of an input picks how the rest reaches the reader.
enum input_choice : unsigned {
  as_file = 1,         // the bytes as a file, read through a std::wifstream
  no_header = 2,       // omit_header
  no_codecvt = 4,      // omit_codecvt: the stream's own locale reads the file
  check_names = 8,     // check_tag_names (read by the XML reader alone)
  loose_values = 16,   // values one by one, in an order the other bits pick, not a document
};

inline unsigned archive_flags(unsigned choice) {
  return ((choice & no_header) ? unsigned(tavro::archive::omit_header) : 0u) |
         ((choice & no_codecvt) ? unsigned(tavro::archive::omit_codecvt) : 0u) |
         ((choice & check_names) ? unsigned(tavro::archive::check_tag_names) : 0u);
}

inline const std::string& scratch_file() {
  static const struct file {
    std::string path = "/tmp/tavro_fuzz_" + std::to_string(getpid());
    ~file() { std::remove(path.c_str()); }
  } scratch;
  return scratch.path;
}

/// Runs `load(archive, choice)` on an `IArchive` over the input as its first byte, `choice`,
/// says: the bytes as a file through a std::wifstream (the archive puts its own facet on it
/// unless told not to), or the bytes as whole wide units in a std::wistringstream. The
/// library's documented exceptions are accepted outcomes; anything else escapes, and the
/// fuzzer reports it.
template <class IArchive, class Load>
void read_input(const std::uint8_t* data, std::size_t size, Load load) {
  if (size < 1) return;
  const unsigned choice = data[0];
  ++data, --size;
  try {
    if (choice & as_file) {
      std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      std::wifstream stream(scratch_file(), std::ios::binary);
      IArchive in(stream, archive_flags(choice));
      load(in, choice);
    } else {
      std::wstring units(size / sizeof(wchar_t), L'\0');
      if (!units.empty()) std::memcpy(&units[0], data, units.size() * sizeof(wchar_t));
      std::wistringstream stream(units);
      IArchive in(stream, archive_flags(choice));
      load(in, choice);
    }
  } catch (const tavro::archive::archive_exception&) {
  } catch (const tavro::archive::iterators::dataflow_exception&) {
  }
}

/// Loads a document, or, when the choice says so, loose values in an order it picks, with
/// `load_values(archive, order)`.
template <class IArchive, class LoadValues>
void fuzz_reader(const std::uint8_t* data, std::size_t size, LoadValues load_values) {
  read_input<IArchive>(data, size, [&](IArchive& in, unsigned choice) {
    if (choice & loose_values) {
      load_values(in, choice >> 5);
    } else {
      document loaded;
      in >> make_nvp("document", loaded);
    }
  });
}

}  // namespace fuzzing
