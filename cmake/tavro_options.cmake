# Compiler settings shared by every target of the project (not exported to users).
add_library(tavro_project_options INTERFACE)
target_compile_options(tavro_project_options INTERFACE -Wall -Wextra -Wpedantic)
if(TAVRO_WARNINGS_AS_ERRORS)
  target_compile_options(tavro_project_options INTERFACE -Werror)
endif()
if(TAVRO_SANITIZE)
  set(tavro_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
  target_compile_options(tavro_project_options INTERFACE ${tavro_sanitizer_flags})
  target_link_options(tavro_project_options INTERFACE ${tavro_sanitizer_flags})
endif()

if(TAVRO_SANITIZE_THREAD)
  if(TAVRO_SANITIZE)
    message(FATAL_ERROR "TAVRO_SANITIZE_THREAD and TAVRO_SANITIZE exclude each other")
  endif()
  target_compile_options(tavro_project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tavro_project_options INTERFACE -fsanitize=thread)
endif()

# The warnings a careful user builds with: every public header and the examples stay free of them.
set(tavro_user_warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
