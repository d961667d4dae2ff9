# One test per installed header: it must compile on its own, without a single warning, under
# the warnings a careful user turns on. New headers are picked up at the next configure.
file(GLOB_RECURSE tavro_installed_headers CONFIGURE_DEPENDS
     RELATIVE ${PROJECT_SOURCE_DIR}/include
     ${PROJECT_SOURCE_DIR}/include/tavro/*.hpp ${PROJECT_SOURCE_DIR}/include/tavro/*.ipp)
foreach(header IN LISTS tavro_installed_headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/header_check/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include <${header}>\n")
  add_test(NAME header_${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only ${tavro_user_warnings} -Werror
                   -I${PROJECT_SOURCE_DIR}/include ${source})
endforeach()
