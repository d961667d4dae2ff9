// The texts and the version number below are part of every file format: never change one
// without raising the library version and keeping the readers able to read the old form.
#include <tavro/archive/basic_archive.hpp>

namespace tavro {
namespace archive {

const char* ARCHIVE_SIGNATURE() { return "tavro_archive"; }
// 1: the first release. 2: a text archive ends with a line feed, so every number in it is
// followed by a delimiter; the binary format is unchanged.
unsigned char ARCHIVE_VERSION() { return 3; }

// The XML reader matches class and object ids by prefix: the class id reference name starts
// with the class id name, and no other name starts with "class_id" or "object_".
const char* CLASS_ID() { return "class_id"; }
const char* CLASS_ID_REFERENCE() { return "class_id_reference"; }
const char* CLASS_NAME() { return "class_name"; }
const char* OBJECT_ID() { return "object_id"; }
const char* OBJECT_REFERENCE() { return "object_reference"; }
const char* TRACKING() { return "tracking_level"; }
const char* VERSION() { return "version"; }

}  // namespace archive
}  // namespace tavro
