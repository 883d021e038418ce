# Warnings for the project's own targets, through a private INTERFACE target.
add_library(talvxml_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(talvxml_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wsign-conversion
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports std::string concatenation inlined at -O2/-O3 as an overlapping memcpy
    # (a known false positive of -Wrestrict in libstdc++'s operator+).
    target_compile_options(talvxml_warnings INTERFACE -Wno-restrict)
  endif()
  if(TALVXML_WERROR)
    target_compile_options(talvxml_warnings INTERFACE -Werror)
  endif()
elseif(MSVC)
  target_compile_options(talvxml_warnings INTERFACE /W4 $<$<BOOL:${TALVXML_WERROR}>:/WX>)
endif()
