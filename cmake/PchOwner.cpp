// The translation unit of the targets that own the shared precompiled
// headers (cmake/Precompiled.cmake): it compiles nothing of its own.
