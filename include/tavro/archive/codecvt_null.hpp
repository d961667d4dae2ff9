// A code conversion facet that turns each wide character into its own bytes and back, so that
// wide units reach a byte stream (a file) unchanged.
#pragma once

#include <cwchar>  // std::mbstate_t
#include <locale>

namespace tavro {
namespace archive {

template <class Ch>
class codecvt_null;

/// Converts every `wchar_t` to its sizeof(wchar_t) bytes in native order, and back; keeps no
/// conversion state. Created with a reference count of 0: the locale that holds it owns it.
template <>
class codecvt_null<wchar_t> : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
  codecvt_null() : std::codecvt<wchar_t, char, std::mbstate_t>(std::size_t(0)) {}

protected:
  ~codecvt_null() override;

private:
  result do_out(state_type& state, const intern_type* first1, const intern_type* last1,
                const intern_type*& next1, extern_type* first2, extern_type* last2,
                extern_type*& next2) const override;
  result do_in(state_type& state, const extern_type* first1, const extern_type* last1,
               const extern_type*& next1, intern_type* first2, intern_type* last2,
               intern_type*& next2) const override;
  int do_encoding() const noexcept override;
  int do_max_length() const noexcept override;
  // A file stream asks length() where it is in the file (tellg, and re-imbuing a stream that
  // holds buffered input): count whole units, as do_in converts them.
  int do_length(state_type& state, const extern_type* first, const extern_type* last,
                std::size_t max) const override;
};

}  // namespace archive
}  // namespace tavro
