// What leaves the shared libraries: TALVXML_API marks the declarations libtalvxml exports,
// TALVXML_VERIFY_API those of libtalvxml_verify. Everything else is hidden (the libraries are
// built with hidden visibility), so a host sees only the public headers' declarations.
//
// Put the macro on every class and free function that a public header declares and a .cpp file
// defines: `class TALVXML_API Name {`, `TALVXML_API void Name();`. Inline functions, templates
// and constants defined in the header need nothing. A class with private member functions is
// marked member by member instead (`TALVXML_API long Run();` on each public one): a marked class
// exports all its members, private ones too (on Windows there is no leaving one out).
//
// With GCC and clang on ELF the macro is default visibility, for a static and a shared library
// alike. On Windows it is __declspec(dllexport) while the DLL itself is built (TALVXML_EXPORTS,
// TALVXML_VERIFY_EXPORTS), __declspec(dllimport) for a host of the DLL (TALVXML_SHARED,
// TALVXML_VERIFY_SHARED, which the CMake targets and the pkg-config files of a shared build set),
// and nothing for a static library.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TALVXML_EXPORTS)
#define TALVXML_API __declspec(dllexport)
#elif defined(TALVXML_SHARED)
#define TALVXML_API __declspec(dllimport)
#else
#define TALVXML_API
#endif
#if defined(TALVXML_VERIFY_EXPORTS)
#define TALVXML_VERIFY_API __declspec(dllexport)
#elif defined(TALVXML_VERIFY_SHARED)
#define TALVXML_VERIFY_API __declspec(dllimport)
#else
#define TALVXML_VERIFY_API
#endif
#elif defined(__GNUC__)
#define TALVXML_API __attribute__((visibility("default")))
#define TALVXML_VERIFY_API __attribute__((visibility("default")))
#else
#define TALVXML_API
#define TALVXML_VERIFY_API
#endif
