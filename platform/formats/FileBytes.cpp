#include "FileBytes.h"

#include "FileioMsgBox.h"

#include <fstream>
#include <new>
#include <sys/stat.h>

int ReadWholeFile(const char* path, std::string* bytes)
{
    if (!path || !*path) {
        return FIO_NOT_FOUND;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) {
        return FIO_NOT_FOUND;
    }
    if (S_ISDIR(st.st_mode)) {
        return FIO_OPEN_ERROR;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return FIO_OPEN_ERROR;
    }
    try {
        bytes->assign(static_cast<std::size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
        return FIO_NO_MEMORY;
    }
    in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes->size())) {
        return FIO_READ_ERROR;
    }
    return FIO_OK;
}
