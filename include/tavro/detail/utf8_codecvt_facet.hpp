// A code conversion facet between wide characters and UTF-8 bytes, public although it lives in
// a `detail` namespace. Install it in the locale of a wide stream to store the stream's text as
// UTF-8: a text archive constructed with `omit_codecvt` on such a stream writes a UTF-8 file;
// the XML archives install it themselves unless `omit_codecvt` is set.
#pragma once

#include <cstddef>
#include <cwchar>  // std::mbstate_t
#include <locale>

namespace tavro {
namespace archive {
namespace detail {

/// Converts between `wchar_t` values and the 31-bit UTF-8 of RFC 2279: 1 to 6 bytes for values
/// 0 to 0x7FFFFFFF. Every value is encoded and decoded arithmetically: overlong forms,
/// surrogates and values above 0x10FFFF are neither produced specially nor rejected. A
/// negative `wchar_t` (0x80000000 and above) has no sequence: `out` stops at it with `error`,
/// having written nothing for it. `in` stops with `error` at the first byte of a damaged
/// sequence (a byte that cannot lead one, or a lead byte whose sequence holds a byte that
/// cannot continue it), having converted everything before it, so that a stream reports the
/// damage there instead of skipping bytes. The facet is stateless (the conversion state is
/// never read or written) and immutable, so any number of streams and threads may share it.
/// Errors are reported by the standard result codes only (`ok`, `partial`, `error`; never
/// `noconv`), never by exceptions.
///
///     std::wofstream file("out.txt");
///     file.imbue(std::locale(std::locale::classic(), new utf8_codecvt_facet));
class utf8_codecvt_facet : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
  /// `no_locale_manage` is passed to the standard facet as its reference count: 0 (the
  /// default) lets the locale that holds the facet delete it; non-zero leaves it to its creator.
  explicit utf8_codecvt_facet(std::size_t no_locale_manage = 0);
  ~utf8_codecvt_facet() override;

  /// Whether `c` has a sequence of its own: every value from 0 to 0x7FFFFFFF.
  static constexpr bool encodes(wchar_t c) noexcept { return c >= 0; }

protected:
  result do_out(state_type& state, const intern_type* from, const intern_type* from_end,
                const intern_type*& from_next, extern_type* to, extern_type* to_end,
                extern_type*& to_next) const override;
  result do_unshift(state_type& state, extern_type* to, extern_type* to_end,
                    extern_type*& to_next) const override;
  result do_in(state_type& state, const extern_type* from, const extern_type* from_end,
               const extern_type*& from_next, intern_type* to, intern_type* to_end,
               intern_type*& to_next) const override;
  int do_encoding() const noexcept override;
  bool do_always_noconv() const noexcept override;
  int do_length(state_type& state, const extern_type* from, const extern_type* from_end,
                std::size_t max_limit) const override;
  int do_max_length() const noexcept override;

  /// Length in bytes of the sequence that `lead_octet` starts (1 to 6; 6 for a byte that
  /// cannot lead, 0x80-0xBF and 0xFC-0xFF).
  static unsigned int get_octet_count(unsigned char lead_octet);
  static unsigned int get_cont_octet_count(unsigned char lead_octet) {
    return get_octet_count(lead_octet) - 1;
  }
  /// 0x80-0xBF and 0xFE-0xFF cannot start a sequence.
  static bool invalid_leading_octet(unsigned char octet_1) {
    return (0x7f < octet_1 && octet_1 < 0xc0) || octet_1 > 0xfd;
  }
  /// Anything outside 0x80-0xBF cannot continue one.
  static bool invalid_continuing_octet(unsigned char octet_1) {
    return octet_1 < 0x80 || 0xbf < octet_1;
  }
  /// Continuation bytes for a wide value, compared as signed: 0 up to 0x7F (negative values,
  /// which `do_out` refuses before asking, included), then 1 to 5.
  static unsigned int get_cont_octet_out_count(wchar_t word);
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
