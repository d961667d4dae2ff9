// Joins the core's output archive to the operators, and implements the core's hooks by
// streaming each bookkeeping value through the concrete archive.
#pragma once

#include <tavro/archive/detail/basic_oarchive.hpp>
#include <tavro/archive/detail/interface_oarchive.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Output layer shared by every format: a value the core sends takes exactly the route of one
/// the program streams itself.
template <class Archive>
class common_oarchive : public basic_oarchive, public interface_oarchive<Archive> {
private:
  void vsave(const version_type t) override { *this->This() << t; }
  void vsave(const object_id_type t) override { *this->This() << t; }
  void vsave(const object_reference_type t) override { *this->This() << t; }
  void vsave(const class_id_type t) override { *this->This() << t; }
  void vsave(const class_id_optional_type t) override { *this->This() << t; }
  void vsave(const class_id_reference_type t) override { *this->This() << t; }
  void vsave(const class_name_type& t) override { *this->This() << t; }
  void vsave(const tracking_type t) override { *this->This() << t; }

protected:
  explicit common_oarchive(unsigned int flags) : basic_oarchive(flags) {}
  ~common_oarchive() override = default;

  // Named-value brackets; only the XML archive writes anything for them.
  void save_start(const char*) {}
  void save_end(const char*) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
