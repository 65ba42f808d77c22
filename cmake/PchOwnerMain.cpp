// The program that owns the tests' precompiled headers
// (cmake/Precompiled.cmake): never run.
int main() { return 0; }
