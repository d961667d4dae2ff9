// `std::string` and `std::wstring`. Both are primitive values that every archive writes itself
// (the binary archives as a length and the characters, the text archives as a length and the
// characters, the XML archives as escaped character content); this header exists so that each
// standard type has one to include, and adds nothing else.
#pragma once

#include <string>

#include <tavro/serialization/level.hpp>

static_assert(tavro::serialization::implementation_level<std::string>::value ==
                      tavro::serialization::primitive_type &&
                  tavro::serialization::implementation_level<std::wstring>::value ==
                      tavro::serialization::primitive_type,
              "strings are primitive values of every archive");
