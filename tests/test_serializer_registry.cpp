// The per-archive registries of pointer serializers.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/detail/archive_pointer_iserializer.hpp>
#include <tavro/archive/detail/archive_pointer_oserializer.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>

namespace ar = tavro::archive;
using tavro::serialization::extended_type_info;

namespace {

// Each test that registers a serializer uses an empty type of its own, because a serializer held
// in a static stays registered after its test ends. A shared type would make the checks for
// absence depend on the order of the tests.
struct registered {};
struct never_registered {};
struct registered_twice {};
struct registered_for_xml {};
struct erased_first {};
struct exported_twice {};

// A second descriptor of a type, as another module holds.
struct module_descriptor : extended_type_info {
  // Passes the type straight to the base class instead of going through get(), so two of these are
  // distinct objects that describe one type.
  explicit module_descriptor(const std::type_info& type) : extended_type_info(type) {}
};

template <class Archive>
struct test_oserializer : ar::detail::archive_pointer_oserializer<Archive> {
  // The tests do no more than construct a serializer before find() returns it, so the base
  // constructor is what enters it in the registry.
  explicit test_oserializer(const extended_type_info& eti)
      : ar::detail::archive_pointer_oserializer<Archive>(eti) {}
  void save_object_ptr(ar::detail::basic_oarchive&, const void*) const override {}
  const ar::detail::basic_serializer& get_basic_serializer() const override { return *this; }
};

template <class Archive>
struct test_iserializer : ar::detail::archive_pointer_iserializer<Archive> {
  explicit test_iserializer(const extended_type_info& eti)
      : ar::detail::archive_pointer_iserializer<Archive>(eti) {}
  void* create() const override { return nullptr; }
  void destroy(void*) const override {}
  std::shared_ptr<void> create_shared() const override { return nullptr; }
  std::shared_ptr<void> adopt_shared(void*) const override { return nullptr; }
  const ar::detail::basic_serializer& get_basic_serializer() const override { return *this; }
};

}  // namespace

TEST(SerializerRegistry, FindsWhatWasRegisteredForItsArchiveOnly) {
  using output = ar::detail::archive_pointer_oserializer<ar::binary_woarchive>;
  using input = ar::detail::archive_pointer_iserializer<ar::binary_wiarchive>;
  EXPECT_EQ(output::find(extended_type_info::get<never_registered>()), nullptr);

  static const test_oserializer<ar::binary_woarchive> saver(
      extended_type_info::get<registered>());
  const ar::detail::basic_pointer_oserializer* found =
      output::find(extended_type_info::get<registered>());
  EXPECT_EQ(found, &saver);  // the serializer itself, not its basic_serializer part
  // The type has a saver by now but no loader, so a hit here would mean that saving and loading
  // share one registry. The check has to stand before the loader is constructed.
  EXPECT_EQ(input::find(extended_type_info::get<registered>()), nullptr);

  static const test_iserializer<ar::binary_wiarchive> loader(
      extended_type_info::get<registered>());
  EXPECT_EQ(input::find(extended_type_info::get<registered>()), &loader);
}

TEST(SerializerRegistry, SecondSerializerOfATypeKeepsTheFirst) {
  using output = ar::detail::archive_pointer_oserializer<ar::binary_woarchive>;
  static const test_oserializer<ar::binary_woarchive> first(
      extended_type_info::get<registered_twice>());
  // Static locals are constructed when control reaches them, so first is registered before second
  // arrives, and second must not overwrite it.
  static const test_oserializer<ar::binary_woarchive> second(
      extended_type_info::get<registered_twice>());
  EXPECT_EQ(output::find(extended_type_info::get<registered_twice>()), &first);
  EXPECT_NE(&first, &second);
}

// A module's serializer leaves the registry with the module; another module's takes its place.
TEST(SerializerRegistry, AnErasedSerializerGivesWayToTheNextOfItsType) {
  using output = ar::detail::archive_pointer_oserializer<ar::binary_woarchive>;
  const extended_type_info& type = extended_type_info::get<erased_first>();
  // Held by a pointer so that the test can destroy it at a chosen moment; the static below lives
  // on to the end of the program.
  auto first = std::make_unique<const test_oserializer<ar::binary_woarchive>>(type);
  static const test_oserializer<ar::binary_woarchive> second(type);
  EXPECT_EQ(output::find(type), first.get());
  first.reset();
  // second registered while first still held the place and is not constructed again, so the
  // registry has to remember it and promote it once first is destroyed.
  EXPECT_EQ(output::find(type), &second);
}

TEST(ExtendedTypeInfo, AClassStaysExportedWhileOneOfItsRegistrationsIsLeft) {
  const module_descriptor mine(typeid(exported_twice)), other(typeid(exported_twice));
  ASSERT_TRUE(extended_type_info::export_as(mine, "exported twice"));
  ASSERT_TRUE(extended_type_info::export_as(other, "exported twice"));
  // Two refusals keep names and types one to one: a type already exported takes no second name,
  // and a name in use is not given to another type.
  EXPECT_FALSE(extended_type_info::export_as(other, "another name"));
  EXPECT_FALSE(extended_type_info::export_as(extended_type_info::get<erased_first>(),
                                             "exported twice"));
  extended_type_info::withdraw_export(mine, "exported twice");
  // With mine withdrawn, the lookups by name and by type both have to move to the descriptor that
  // is left.
  EXPECT_EQ(extended_type_info::find_exported("exported twice"), &other);
  EXPECT_EQ(extended_type_info::find_exported(typeid(exported_twice)), &other);
  EXPECT_STREQ(other.get_export_name(), "exported twice");
  extended_type_info::withdraw_export(other, "exported twice");
  EXPECT_EQ(extended_type_info::find_exported("exported twice"), nullptr);
  EXPECT_EQ(extended_type_info::find_exported(typeid(exported_twice)), nullptr);
  EXPECT_EQ(other.get_export_name(), nullptr);
}

TEST(SerializerRegistry, XmlInputArchiveHasARegistryOfItsOwn) {
  using xml_input = ar::detail::archive_pointer_iserializer<ar::xml_wiarchive>;
  using text_input = ar::detail::archive_pointer_iserializer<ar::text_wiarchive>;
  const extended_type_info& type = extended_type_info::get<registered_for_xml>();
  EXPECT_EQ(xml_input::find(type), nullptr);
  static const test_iserializer<ar::xml_wiarchive> loader(type);
  EXPECT_EQ(xml_input::find(type), &loader);
  EXPECT_EQ(text_input::find(type), nullptr);
  // Each call must give the same map object, or a serializer could be registered in one map and
  // looked up in another.
  EXPECT_EQ(&ar::detail::iserializer_map<ar::xml_wiarchive>(),
            &ar::detail::iserializer_map<ar::xml_wiarchive>());
}

TEST(ExtendedTypeInfo, OneDescriptorPerTypeOrderedByKey) {
  const extended_type_info& a = extended_type_info::get<registered>();
  const extended_type_info& b = extended_type_info::get<never_registered>();
  EXPECT_EQ(&a, &extended_type_info::get<registered>());
  EXPECT_EQ(&a, &extended_type_info::get<const registered>());
  EXPECT_TRUE(a != b);
  // Exactly one of the two orders holds for different types, and neither for a type with itself:
  // an ordered container needs this to tell its keys apart.
  EXPECT_TRUE((a < b) != (b < a));
  EXPECT_FALSE(a < a);
}

namespace {
struct local_widget {};  // internal_linkage_type.cpp has a type of this name too
}  // namespace
const extended_type_info& other_local_widget_descriptor();

TEST(ExtendedTypeInfo, TypesOfInternalLinkageWithOneNameStayDistinct) {
  const extended_type_info& mine = extended_type_info::get<local_widget>();
  const extended_type_info& other = other_local_widget_descriptor();
  // The keys are equal as strings, so comparing them alone would call the two types the same; the
  // comparisons need something more to separate them.
  EXPECT_STREQ(mine.get_key(), other.get_key());
  EXPECT_TRUE(mine != other);
  EXPECT_TRUE((mine < other) != (other < mine));

  using output = ar::detail::archive_pointer_oserializer<ar::binary_woarchive>;
  static const test_oserializer<ar::binary_woarchive> for_mine(mine);
  static const test_oserializer<ar::binary_woarchive> for_other(other);
  EXPECT_EQ(output::find(mine), &for_mine);
  // Had the registry gone by key text, for_other would count as a second serializer of the first
  // type and this lookup would return for_mine.
  EXPECT_EQ(output::find(other), &for_other);
}
