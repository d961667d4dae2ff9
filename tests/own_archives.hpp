// Archive classes of a program's own, derived from the library's implementation classes and
// registered, so that they take every registered class.
#pragma once

#include <istream>
#include <ostream>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/impl/basic_binary_iprimitive.ipp>
#include <tavro/archive/impl/basic_binary_oprimitive.ipp>
#include <tavro/archive/impl/basic_xml_oarchive.ipp>
#include <tavro/archive/impl/xml_woarchive_impl.ipp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/export.hpp>

namespace own_archives {

// Each class passes itself as the template argument to a library implementation base, hands that
// base the wide stream and a 0, and calls init() in its own constructor body, when the base is
// already built. The classes add no members of their own, and the macros below the namespace
// register them.
class xml_writer : public tavro::archive::xml_woarchive_impl<xml_writer> {
public:
  explicit xml_writer(std::wostream& os) : xml_woarchive_impl<xml_writer>(os, 0) { init(); }
};

class binary_writer : public tavro::archive::binary_woarchive_impl<binary_writer> {
public:
  explicit binary_writer(std::wostream& os) : binary_woarchive_impl<binary_writer>(os, 0) {
    init();
  }
};

class binary_reader : public tavro::archive::binary_wiarchive_impl<binary_reader> {
public:
  explicit binary_reader(std::wistream& is) : binary_wiarchive_impl<binary_reader>(is, 0) {
    init();
  }
};

}  // namespace own_archives

// Stands outside the namespace, so the classes are named in full. own_archive_classes.cpp includes
// this header before it registers its polygons.
TAVRO_REGISTER_ARCHIVE(own_archives::xml_writer)
TAVRO_REGISTER_ARCHIVE(own_archives::binary_writer)
TAVRO_REGISTER_ARCHIVE(own_archives::binary_reader)
