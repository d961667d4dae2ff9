#include <tavro/archive/detail/basic_oarchive.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include <tavro/archive/detail/basic_oserializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

class basic_oarchive::impl {
public:
  explicit impl(unsigned int flags) : flags(flags) {}

  struct class_record {
    int class_id = -1;  // -1 until the class's first object is saved
    bool tracked = false;
  };
  // A tracked object is the pair (address, class): a base-class part at the address of its
  // derived object is another object.
  struct object_key {
    std::uintptr_t address;
    int class_id;
    bool operator<(const object_key& rhs) const {
      return address != rhs.address ? address < rhs.address : class_id < rhs.class_id;
    }
  };

  class_record& record_of(const basic_oserializer& bos) {
    if (bos.index() >= classes.size()) classes.resize(bos.index() + 1);
    return classes[bos.index()];
  }

  unsigned int flags;
  std::vector<class_record> classes;  // indexed by the serializer's index
  int class_count = 0;
  std::map<object_key, unsigned int> objects;  // tracked objects saved, with their ids
};

basic_oarchive::basic_oarchive(unsigned int flags) : pimpl(new impl(flags)) {}
basic_oarchive::~basic_oarchive() = default;

unsigned int basic_oarchive::get_flags() const { return pimpl->flags; }
unsigned int basic_oarchive::get_library_version() const { return ARCHIVE_VERSION(); }

void basic_oarchive::save_object(const void* address, const basic_oserializer& bos) {
  impl::class_record& record = pimpl->record_of(bos);
  if (record.class_id < 0) {
    record.class_id = pimpl->class_count++;
    record.tracked = bos.tracking();
    if (bos.class_info()) {
      // The class id goes as class_id_type, which every format writes, not as the optional
      // form that the binary and text formats leave out: the reader checks it.
      vsave(class_id_type(record.class_id));
      vsave(tracking_type(record.tracked));
      vsave(version_type(bos.version()));
    }
  }
  const int class_id = record.class_id;  // the table may grow while the data is saved
  if (!record.tracked) {
    if (bos.index() >= plain_classes.size()) plain_classes.resize(bos.index() + 1, 0);
    plain_classes[bos.index()] = 1;
    bos.save_object_data(*this, address);
    return;
  }
  const auto next_id = static_cast<unsigned int>(pimpl->objects.size());
  const auto found = pimpl->objects.emplace(
      impl::object_key{reinterpret_cast<std::uintptr_t>(address), class_id}, next_id);
  if (!found.second) {
    vsave(object_reference_type(found.first->second));
    return;
  }
  vsave(object_id_type(next_id));
  bos.save_object_data(*this, address);
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
