// Joins the core's input archive to the operators, and implements the core's hooks by
// streaming each bookkeeping value through the concrete archive.
#pragma once

#include <tavro/archive/detail/basic_iarchive.hpp>
#include <tavro/archive/detail/interface_iarchive.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Input layer shared by every format: a value the core asks for is read exactly as one the
/// program streams itself.
template <class Archive>
class common_iarchive : public basic_iarchive, public interface_iarchive<Archive> {
private:
  void vload(version_type& t) override { *this->This() >> t; }
  void vload(object_id_type& t) override { *this->This() >> t; }
  void vload(class_id_type& t) override { *this->This() >> t; }
  void vload(class_id_optional_type& t) override { *this->This() >> t; }
  void vload(class_name_type& t) override { *this->This() >> t; }
  void vload(tracking_type& t) override { *this->This() >> t; }

protected:
  explicit common_iarchive(unsigned int flags) : basic_iarchive(flags) {}
  ~common_iarchive() override = default;

  // Named-value brackets; only the XML archive reads anything for them.
  void load_start(const char*) {}
  void load_end(const char*) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
