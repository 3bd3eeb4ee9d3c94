// The mark that puts a declaration in the library's public interface. The
// library is built with hidden symbols, so only what carries this mark is
// visible to a program linking the shared library.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define ZANDREL_EXPORT __attribute__((visibility("default")))
#else
#define ZANDREL_EXPORT
#endif
