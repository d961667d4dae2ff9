# Installs the library into a staging prefix, then builds and runs consumer programs against
# that prefix alone, with CMake and with pkg-config, started without LD_LIBRARY_PATH.
# TAVRO_LIBRARY_TYPE STATIC first builds the library afresh with -DBUILD_SHARED_LIBS=OFF;
# otherwise the build in TAVRO_BUILD_DIR is installed.
set(work ${TAVRO_WORK_DIR})
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
unset(ENV{LD_LIBRARY_PATH})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

set(library_build ${TAVRO_BUILD_DIR})
if(TAVRO_LIBRARY_TYPE STREQUAL "STATIC")
  set(library_build ${work}/library)
  run(${CMAKE_COMMAND} -S ${TAVRO_SOURCE_DIR} -B ${library_build} -G ${TAVRO_GENERATOR}
      -DCMAKE_CXX_COMPILER=${TAVRO_CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
      -DBUILD_SHARED_LIBS=OFF -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_EXAMPLES=OFF
      -DTAVRO_BUILD_BENCH=OFF)
  run(${CMAKE_COMMAND} --build ${library_build} --parallel 2)
endif()
run(${CMAKE_COMMAND} --install ${library_build} --prefix ${prefix})

file(GLOB_RECURSE shared_libraries ${prefix}/*.so)
if(TAVRO_LIBRARY_TYPE STREQUAL "STATIC" AND shared_libraries)
  message(FATAL_ERROR "a static build installed shared libraries: ${shared_libraries}")
endif()

set(programs consumer facet_consumer)
run(${CMAKE_COMMAND} -S ${TAVRO_CONSUMER_SOURCE} -B ${work}/consumer -G ${TAVRO_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${TAVRO_CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${work}/consumer)
foreach(program IN LISTS programs)
  run(${work}/consumer/${program})
endforeach()

# pkg-config: the same programs, compiled with the flags the installed .pc file gives.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/*/tavro.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
get_filename_component(libdir "${pc_dir}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(pkg_config_command ${PKG_CONFIG} --cflags --libs tavro)
set(run_path -Wl,-rpath,${libdir})
if(TAVRO_LIBRARY_TYPE STREQUAL "STATIC")
  set(pkg_config_command ${PKG_CONFIG} --static --cflags --libs tavro)
  set(run_path)
endif()
execute_process(COMMAND ${pkg_config_command}
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the installed tavro")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
foreach(program IN LISTS programs)
  run(${TAVRO_CXX_COMPILER} -std=c++20 ${TAVRO_CONSUMER_SOURCE}/${program}.cpp -Wl,--as-needed
      ${flags} ${run_path} -o ${work}/${program}_pkgconfig)
  run(${work}/${program}_pkgconfig)
endforeach()
