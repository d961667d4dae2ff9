// Registered classes, in a source file of their own: the archives of own_archives.hpp get
// their serializers here, whatever the order in which the program's files are initialised.
#include "own_archives.hpp"
#include "polygons.hpp"

TAVRO_REGISTER_CLASS(tavro_test::polygon<3>, "triangle")
TAVRO_REGISTER_CLASS(tavro_test::polygon<6>, "hexagon")
