// A program built against the installed package only, saving and loading through the archives.
#include <sstream>
#include <string>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>

static_assert(__cplusplus >= 202002L, "the package changed the consumer's C++ standard");

int main() {
  std::wstringstream stream;
  {
    tavro::archive::binary_woarchive out(stream);
    out << 7 << std::string("installed");
  }
  int number = 0;
  std::string text;
  {
    tavro::archive::binary_wiarchive in(stream);
    in >> number >> text;
  }
  return number == 7 && text == "installed" ? 0 : 1;
}
