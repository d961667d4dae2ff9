// The common base of every serializer: it knows which type it serializes.
#pragma once

#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace archive {
namespace detail {

/// Base of the per-type serializers; holds the descriptor of the type it serves.
class basic_serializer {
public:
  basic_serializer(const basic_serializer&) = delete;
  basic_serializer& operator=(const basic_serializer&) = delete;

  const serialization::extended_type_info& get_eti() const { return m_eti; }

protected:
  explicit basic_serializer(const serialization::extended_type_info& eti) : m_eti(eti) {}
  ~basic_serializer() = default;

private:
  const serialization::extended_type_info& m_eti;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
