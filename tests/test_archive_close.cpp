// close() on every archive: the last writes and the flush reported, the XML root end tag
// checked, and nothing taken or written once an archive is closed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/nvp.hpp>

#include "archive_formats.hpp"
#include "archive_test_support.hpp"

namespace {

namespace ta = tavro::archive;
using ta::archive_exception;
using tavro::serialization::make_nvp;

const int seven = 7;

// A buffer that holds what it is given in its put area and fails to write it out: the
// archive's values go in, and only the flush fails.
class unflushable_buffer : public std::wstreambuf {
public:
  unflushable_buffer() : area_(4096, L'\0') { setp(&area_[0], &area_[0] + area_.size()); }

protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  int sync() override { return -1; }

private:
  std::wstring area_;
};

template <class Format>
class ArchiveClose : public testing::Test {};
TYPED_TEST_SUITE(ArchiveClose, tavro_test::archive_formats, tavro_test::format_names);

// What an archive holding the one value 7, closed, writes.
template <class OArchive>
std::wstring closed_archive_of_seven() {
  std::wostringstream stream;
  OArchive archive(stream);
  archive << make_nvp("n", seven);
  archive.close();
  return stream.str();
}

template <class Function>
std::string refusal(Function f) {
  try {
    f();
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
    return e.context();
  }
  ADD_FAILURE() << "not refused";
  return std::string();
}

TYPED_TEST(ArchiveClose, AWriterReportsAFlushThatFails) {
  unflushable_buffer buffer;
  std::wostream stream(&buffer);
  typename TypeParam::oarchive archive(stream);
  archive << make_nvp("n", seven);
  EXPECT_EQ(refusal([&] { archive.close(); }), "the stream failed while the archive was closed");
  EXPECT_NO_THROW(archive.close());  // closed already: nothing more is tried
}

TYPED_TEST(ArchiveClose, AWriterReportsItsLastWritesFailing) {
  const std::wstring whole = closed_archive_of_seven<typename TypeParam::oarchive>();
  // A device that takes all but the last unit: the archive's last writes (the text archive's
  // line feed, the XML root end tag) or, for the binary archive, its last value fail.
  tavro_test::limited_buffer buffer(whole.size() - 1);
  std::wostream stream(&buffer);
  typename TypeParam::oarchive archive(stream);
  try {
    archive << make_nvp("n", seven);
    archive.close();
    ADD_FAILURE() << "closed";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::stream_error);
  }
}

TYPED_TEST(ArchiveClose, AWriterWhoseSaveFailedIsNotEndedByClose) {
  std::wstring header;
  {
    std::wostringstream stream;
    typename TypeParam::oarchive archive(stream);
    header = stream.str();
    archive.close();
  }
  tavro_test::limited_buffer buffer(header.size());  // room for the header alone
  std::wostream stream(&buffer);
  typename TypeParam::oarchive archive(stream);
  EXPECT_THROW(archive << make_nvp("n", seven), archive_exception);
  const std::wstring cut = buffer.data();
  EXPECT_NE(refusal([&] { archive.close(); }).find("a save failed before the archive was closed"),
            std::string::npos);
  EXPECT_EQ(buffer.data(), cut);
}

TYPED_TEST(ArchiveClose, AClosedWriterTakesNoMoreValuesAndItsDestructorWritesNothing) {
  std::wostringstream stream;
  std::wstring closed;
  {
    typename TypeParam::oarchive archive(stream);
    archive << make_nvp("n", seven);
    archive.close();
    closed = stream.str();
    EXPECT_EQ(refusal([&] { archive << make_nvp("m", seven); }),
              "the archive is closed and takes no more values");
  }
  EXPECT_EQ(stream.str(), closed);
  int n = 0;
  TypeParam::load(closed, [&](auto& in) {
    in >> make_nvp("n", n);
    in.close();
    EXPECT_EQ(refusal([&] { in >> make_nvp("n", n); }),
              "the archive is closed and takes no more values");
  });
  EXPECT_EQ(n, 7);
}

// The XML reader's close() reads the root end tag, which its destructor reads without a word.
std::wstring xml_of_seven() { return closed_archive_of_seven<ta::xml_woarchive>(); }

TEST(XmlClose, ReadsTheRootEndTag) {
  std::wistringstream in(xml_of_seven());
  ta::xml_wiarchive reader(in);
  int n = 0;
  reader >> make_nvp("n", n);
  reader.close();
  EXPECT_EQ(tavro_test::rest_of(in), L"\n");
}

TEST(XmlClose, RefusesAFileCutBeforeItsLastTagOrEndingInAnother) {
  const std::wstring whole = xml_of_seven();
  const std::size_t root_end = whole.find(L"</tavro_serialization>");
  const struct {
    std::wstring document;
    const char* context;
  } cases[] = {
      {whole.substr(0, root_end),
       "expected the end tag </tavro_serialization>, found the end of the document"},
      {whole.substr(0, root_end) + L"</tavro>\n", "end tag </tavro> for <tavro_serialization>"},
      {whole.substr(0, root_end) + L"<n>8</n>\n",
       "expected the end tag </tavro_serialization>, found \"<n>\""},
  };
  for (const auto& c : cases) {
    std::wistringstream in(c.document);
    ta::xml_wiarchive reader(in);
    int n = 0;
    reader >> make_nvp("n", n);
    EXPECT_EQ(n, 7);
    const std::string context = refusal([&] { reader.close(); });
    EXPECT_EQ(context.rfind("line 5, column ", 0), 0u) << context;
    EXPECT_NE(context.find(c.context), std::string::npos) << context;
  }
}

}  // namespace
