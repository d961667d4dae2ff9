# Installs the build into a staging prefix, then configures, builds and runs a consumer project
# against that prefix alone; also checks that the pkg-config file gives a working build.
set(prefix ${TAVRO_BUILD_DIR}/install-test/prefix)
set(consumer_build ${TAVRO_BUILD_DIR}/install-test/consumer)
file(REMOVE_RECURSE ${TAVRO_BUILD_DIR}/install-test)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${TAVRO_BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${TAVRO_CONSUMER_SOURCE} -B ${consumer_build}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${TAVRO_CXX_COMPILER}
    -DCMAKE_BUILD_RPATH=${prefix}/lib)
run(${CMAKE_COMMAND} --build ${consumer_build})
run(${consumer_build}/consumer)

# pkg-config: compile the same consumer with the flags the installed .pc file gives.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  file(GLOB_RECURSE pc_file ${prefix}/*/tavro.pc)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs tavro
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know the installed tavro")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(GLOB_RECURSE library ${prefix}/*/libtavro_warchive.so)
  get_filename_component(libdir "${library}" DIRECTORY)
  run(${TAVRO_CXX_COMPILER} ${TAVRO_CONSUMER_SOURCE}/consumer.cpp ${flags}
      -Wl,-rpath,${libdir} -o ${consumer_build}/consumer_pkgconfig)
  run(${consumer_build}/consumer_pkgconfig)
endif()
