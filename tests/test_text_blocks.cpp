// Raw blocks of the text primitive layers against the base64 iterator chains they replace:
// the same characters written, the same characters consumed, the same bytes, errors and
// stream state, whatever pieces the stream buffer moves the text in.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ios>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/iterators/base64_from_binary.hpp>
#include <tavro/archive/iterators/binary_from_base64.hpp>
#include <tavro/archive/iterators/dataflow_exception.hpp>
#include <tavro/archive/iterators/insert_linebreaks.hpp>
#include <tavro/archive/iterators/istream_iterator.hpp>
#include <tavro/archive/iterators/ostream_iterator.hpp>
#include <tavro/archive/iterators/remove_whitespace.hpp>
#include <tavro/archive/iterators/transform_width.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>

namespace ar = tavro::archive;
namespace it = tavro::archive::iterators;
using ar::archive_exception;
using it::dataflow_exception;

namespace {

/// Moves its input out, and its output in, `piece` characters at a time through get and put
/// areas of that size; with a piece of 0 it keeps no areas, and every character goes through
/// a virtual call (underflow / uflow / overflow). Once `limit` characters have gone out it
/// refuses to make room for more.
class piece_buffer : public std::wstreambuf {
public:
  explicit piece_buffer(std::size_t piece, std::wstring input = {},
                        std::size_t limit = static_cast<std::size_t>(-1))
      : piece_(piece),
        input_(std::move(input)),
        limit_(limit),
        area_(std::max<std::size_t>(piece, 1)) {
    if (piece_ != 0) setp(area_.data(), area_.data() + piece_);
  }

  /// What reached the buffer's "device" so far, without what waits in the put area.
  const std::wstring& delivered() const { return output_; }
  /// Everything written.
  std::wstring written() {
    deliver();
    return output_;
  }
  /// The input not read yet.
  std::wstring unread() const {
    const std::size_t in_area = piece_ == 0 ? 0 : static_cast<std::size_t>(egptr() - gptr());
    return input_.substr(read_ - in_area);
  }

protected:
  int_type overflow(int_type c) override {
    deliver();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (output_.size() >= limit_) return traits_type::eof();
    if (piece_ == 0) {
      output_.push_back(traits_type::to_char_type(c));
    } else {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return c;
  }
  int sync() override {
    deliver();
    return 0;
  }
  int_type underflow() override {
    if (read_ == input_.size()) return traits_type::eof();
    if (piece_ == 0) return traits_type::to_int_type(input_[read_]);
    const std::size_t n = std::min(piece_, input_.size() - read_);
    wchar_t* const first = &input_[read_];
    setg(first, first, first + n);
    read_ += n;
    return traits_type::to_int_type(*first);
  }
  int_type uflow() override {
    if (piece_ != 0) return std::wstreambuf::uflow();
    if (read_ == input_.size()) return traits_type::eof();
    return traits_type::to_int_type(input_[read_++]);
  }

private:
  void deliver() {
    output_.append(pbase(), pptr());
    if (piece_ != 0) setp(area_.data(), area_.data() + piece_);
  }

  std::size_t piece_;
  std::wstring input_;
  std::size_t read_ = 0;
  std::size_t limit_;
  std::vector<wchar_t> area_;
  std::wstring output_;
};

// 0: no areas; then areas of 1, 7 and 4096 characters; then a string stream's buffer.
constexpr std::size_t whole = static_cast<std::size_t>(-1);
constexpr std::size_t pieces[] = {0, 1, 7, 4096, whole};

/// What a block path did: how it ended, the stream's state, and the text written or left
/// unread, and the bytes in the buffer (for loads).
struct outcome {
  std::string error;  // "", "dataflow" or "stream_error"
  std::ios_base::iostate state;
  std::wstring text;
  std::vector<unsigned char> bytes;
};

void expect_same(const outcome& fast, const outcome& chain) {
  EXPECT_EQ(fast.error, chain.error);
  EXPECT_EQ(fast.state, chain.state);
  EXPECT_EQ(fast.text, chain.text);
  EXPECT_EQ(fast.bytes, chain.bytes);
}

template <class Run>
std::string error_of(Run run) {
  try {
    run();
  } catch (const dataflow_exception& e) {
    EXPECT_EQ(e.code, dataflow_exception::invalid_base64_character);
    return "dataflow";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
    return "stream_error";
  }
  return "";
}

[[noreturn]] void fail(std::wios& stream) {
  try {
    stream.setstate(std::ios_base::badbit);
  } catch (...) {
  }
  throw archive_exception(archive_exception::stream_error);
}

// The output layer's block as the iterator chain wrote it, one character at a time.
void encode_with_chain(std::wostream& os, const void* address, std::size_t count) {
  if (count == 0) return;
  if (os.fail()) throw archive_exception(archive_exception::stream_error);
  bool written = false;
  try {
    written = !std::wostream::traits_type::eq_int_type(os.rdbuf()->sputc(L'\n'),
                                                        std::wostream::traits_type::eof());
  } catch (...) {
  }
  if (!written) fail(os);
  using encoder = it::insert_linebreaks<
      it::base64_from_binary<it::transform_width<const char*, 6, 8, char>, char>, 72, const char>;
  const char* const bytes = static_cast<const char*>(address);
  it::ostream_iterator<wchar_t> out(os);
  try {
    for (encoder begin(bytes), end(bytes + count); begin != end; ++begin) *out = *begin;
    if (count % 3 == 0) *out = L'=';
  } catch (...) {
    fail(os);
  }
  if (os.fail()) throw archive_exception(archive_exception::stream_error);
}

// The input layer's block as the iterator chain read it.
void decode_with_chain(std::wistream& is, void* address, std::size_t count) {
  if (count == 0) return;
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
  using decoder = it::transform_width<
      it::binary_from_base64<it::remove_whitespace<it::istream_iterator<wchar_t>>, wchar_t>, 8, 6,
      wchar_t>;
  char* const bytes = static_cast<char*>(address);
  try {
    decoder at{it::istream_iterator<wchar_t>(is)};
    for (std::size_t i = 0; i + 1 < count; ++i, ++at) bytes[i] = static_cast<char>(*at);
    bytes[count - 1] = static_cast<char>(*at);
    if (count % 3 == 0) ++at;
  } catch (const dataflow_exception&) {
    throw;
  } catch (...) {
    fail(is);
  }
  if (is.fail()) throw archive_exception(archive_exception::stream_error);
}

// The text archive's output and input layers themselves. Each path runs while an archive
// holds the stream, so that both meet the same stream set-up and tear-down.
void layer_save(ar::text_woarchive& out, std::wostream&, const void* address, std::size_t count) {
  static_cast<ar::basic_text_oprimitive<std::wostream>&>(out).save_binary(address, count);
}
void chain_save(ar::text_woarchive&, std::wostream& os, const void* address, std::size_t count) {
  encode_with_chain(os, address, count);
}

// The primitive layer's own path: the archive's form also wants the delimiter after the block.
void layer_load(ar::text_wiarchive& in, std::wistream&, void* address, std::size_t count) {
  in.ar::basic_text_iprimitive<std::wistream>::load_binary(address, count);
}
void chain_load(ar::text_wiarchive&, std::wistream& is, void* address, std::size_t count) {
  decode_with_chain(is, address, count);
}

std::vector<unsigned char> random_bytes(std::size_t count) {
  std::mt19937 random(static_cast<unsigned>(count));
  std::vector<unsigned char> bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// How the caller left the stream before the block.
enum class setup { plain, exception_mask, unitbuf, end_of_file, failed };

void prepare(std::wios& stream, setup how) {
  if (how == setup::exception_mask)
    stream.exceptions(std::ios_base::badbit | std::ios_base::failbit);
  if (how == setup::unitbuf) stream.setf(std::ios_base::unitbuf);
  if (how == setup::end_of_file) stream.setstate(std::ios_base::eofbit);
  if (how == setup::failed) stream.setstate(std::ios_base::failbit);
}

// Runs one path while an archive holds the stream; the outcome's text is the caller's to fill.
template <class Save>
outcome save_through(std::wostream& os, Save save, const std::vector<unsigned char>& bytes,
                     setup how) {
  prepare(os, how);
  outcome result;
  result.error = error_of([&] {
    ar::text_woarchive out(os, ar::omit_header);
    save(out, os, bytes.data(), bytes.size());
  });
  result.state = os.rdstate();
  return result;
}

template <class Load>
outcome load_through(std::wistream& is, Load load, std::size_t count, setup how) {
  prepare(is, how);
  outcome result;
  result.bytes.assign(count, 0xA5);  // what the block leaves untouched stays so
  result.error = error_of([&] {
    ar::text_wiarchive in(is, ar::omit_header);
    load(in, is, result.bytes.data(), count);
  });
  result.state = is.rdstate();
  return result;
}

template <class Save>
outcome saved(Save save, std::size_t piece, const std::vector<unsigned char>& bytes,
              setup how = setup::plain) {
  if (piece == whole) {
    std::wostringstream os;
    outcome result = save_through(os, save, bytes, how);
    result.text = os.str();
    return result;
  }
  piece_buffer buffer(piece);
  std::wostream os(&buffer);
  outcome result = save_through(os, save, bytes, how);
  // With unitbuf the text must have left the put area when the block is done.
  result.text = how == setup::unitbuf ? buffer.delivered() : buffer.written();
  return result;
}

template <class Load>
outcome loaded(Load load, std::size_t piece, const std::wstring& text, std::size_t count,
               setup how = setup::plain) {
  if (piece == whole) {
    std::wistringstream is(text);
    outcome result = load_through(is, load, count, how);
    const auto at = is.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    result.text = text.substr(static_cast<std::size_t>(at));
    return result;
  }
  piece_buffer buffer(piece, text);
  std::wistream is(&buffer);
  outcome result = load_through(is, load, count, how);
  result.text = buffer.unread();
  return result;
}

// Loads `text` through both paths on every kind of stream buffer.
void expect_same_load(const std::wstring& text, std::size_t count, setup how = setup::plain) {
  for (const std::size_t piece : pieces) {
    SCOPED_TRACE(testing::Message() << "piece " << piece << ", " << count << " bytes");
    expect_same(loaded(layer_load, piece, text, count, how),
                loaded(chain_load, piece, text, count, how));
  }
}

// The block text the chain writes for `count` bytes, between the line feeds around it.
std::wstring block_text(std::size_t count) {
  const auto bytes = random_bytes(count);
  std::wostringstream os;
  encode_with_chain(os, bytes.data(), count);
  return os.str();
}

const std::vector<std::size_t>& block_sizes() {
  static const std::vector<std::size_t> sizes = [] {
    std::vector<std::size_t> s;
    for (std::size_t n = 0; n <= 300; ++n) s.push_back(n);
    for (const std::size_t n : {4095u, 4096u * 3 + 1, 65538u, 1u << 20}) s.push_back(n);
    return s;
  }();
  return sizes;
}

}  // namespace

TEST(TextBlockSave, WritesTheChainsCharactersWhateverTheBufferTakesAtATime) {
  for (const std::size_t count : block_sizes()) {
    const auto bytes = random_bytes(count);
    for (const std::size_t piece : pieces) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << ", " << count << " bytes");
      expect_same(saved(layer_save, piece, bytes), saved(chain_save, piece, bytes));
    }
  }
}

TEST(TextBlockSave, CallersStreamSettingsAndRefusalsEndAsWithTheChain) {
  const auto bytes = random_bytes(200);
  for (const setup how : {setup::exception_mask, setup::unitbuf, setup::failed}) {
    for (const std::size_t piece : pieces) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << ", setup " << static_cast<int>(how));
      expect_same(saved(layer_save, piece, bytes, how), saved(chain_save, piece, bytes, how));
    }
  }
  // A stream that takes only so many characters: the same ones taken, badbit and stream_error.
  for (const std::size_t limit : {0u, 1u, 4u, 5u, 72u, 73u, 74u, 150u, 269u, 270u}) {
    for (const std::size_t piece : {0u, 1u, 7u, 4096u}) {
      for (const setup how : {setup::plain, setup::exception_mask}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << ", piece " << piece << ", setup "
                                        << static_cast<int>(how));
        const auto run = [&](auto save) {
          piece_buffer buffer(piece, {}, limit);
          std::wostream os(&buffer);
          outcome result = save_through(os, save, bytes, how);
          result.text = buffer.written();
          return result;
        };
        expect_same(run(layer_save), run(chain_save));
      }
    }
  }
}

// The chain's put() writes nothing to a stream whose eofbit alone is set, and nothing reports
// it: the block would be lost with no error. The layer writes such a stream as any other.
TEST(TextBlockSave, AnOutputStreamAtEndOfFileStillGetsTheWholeBlock) {
  const auto bytes = random_bytes(100);
  const outcome plain = saved(layer_save, 7, bytes);
  const outcome at_end = saved(layer_save, 7, bytes, setup::end_of_file);
  EXPECT_EQ(at_end.error, "");
  EXPECT_EQ(at_end.text, plain.text);
  EXPECT_EQ(at_end.state, std::ios_base::eofbit);
}

TEST(TextBlockLoad, ReadsWhatTheChainReads) {
  for (const std::size_t count : block_sizes())
    expect_same_load(L"\n" + block_text(count) + L"\n7", count);
}

TEST(TextBlockLoad, DamagedTextReadsAsTheChainReadsIt) {
  // Cut short anywhere.
  for (const std::size_t count : {1u, 2u, 3u, 4u, 5u, 6u, 53u, 54u, 55u, 108u, 110u}) {
    const std::wstring text = L"\n" + block_text(count);
    for (std::size_t length = 0; length < text.size(); ++length)
      expect_same_load(text.substr(0, length), count);
  }
  // One character replaced by one that is not base64, or by white space.
  const wchar_t strangers[] = {L'*', L'=', L'\xe9', static_cast<wchar_t>(0x10041), L'\u3000',
                               static_cast<wchar_t>(0xFFFFFFFFu), L'\0', L' ', L'\n'};
  for (const std::size_t count : {1u, 2u, 3u, 4u, 5u, 6u, 54u, 55u}) {
    const std::wstring text = L"\n" + block_text(count) + L"\n";
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (const wchar_t stranger : strangers) {
        std::wstring damaged = text;
        damaged[at] = stranger;
        expect_same_load(damaged, count);
      }
    }
  }
  // White space of every kind put in anywhere.
  for (const std::size_t count : {1u, 2u, 3u, 5u, 55u}) {
    const std::wstring text = L"\n" + block_text(count) + L"\n";
    for (std::size_t at = 0; at <= text.size(); ++at) {
      for (const wchar_t* space : {L" ", L"\t\r\n", L"\v\f", L"\n\n\n\n\n\n\n\n"}) {
        std::wstring spread = text;
        spread.insert(at, space);
        expect_same_load(spread, count);
      }
    }
  }
}

TEST(TextBlockLoad, CallersStreamSettingsEndAsWithTheChain) {
  const std::wstring text = L"\n" + block_text(100) + L"\n";
  for (const setup how : {setup::exception_mask, setup::end_of_file, setup::failed}) {
    SCOPED_TRACE(static_cast<int>(how));
    expect_same_load(text, 100, how);
    expect_same_load(text.substr(0, 50), 100, how);   // ends inside the text
    expect_same_load(text.substr(0, 80) + L"*", 100, how);
    expect_same_load(text.substr(0, text.size() - 2), 99, how);  // no mark after 99 bytes
  }
  // White space beyond ASCII counts as the C library's classification says in the C locale.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    std::wstring spread = text;
    spread.insert(40, L"\u3000\u2028");
    expect_same_load(spread, 100);
    std::setlocale(LC_CTYPE, previous.c_str());
  }
}

// A stream buffer that fails while the block is read is a stream error, with badbit, like a
// failure of the stream's own reads elsewhere in the archive; the chain took it for the end of
// the text and reported a character outside base64.
TEST(TextBlockLoad, AFailingStreamBufferIsAStreamError) {
  struct failing_buffer : std::wstreambuf {
    int_type underflow() override { throw std::ios_base::failure("device gone"); }
  };
  failing_buffer buffer;
  std::wistream is(&buffer);
  char block[4];
  EXPECT_EQ(error_of([&] {
              ar::text_wiarchive in(is, ar::omit_header);
              in.load_binary(block, sizeof block);
            }),
            "stream_error");
  EXPECT_TRUE(is.bad());
}
