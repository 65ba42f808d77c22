#include "FileBytes.h"

#include "FileioMsgBox.h"
#include "OutsideFile.h"

int ReadWholeFile(const char* path, std::string* bytes)
{
    outside_file::Error error = outside_file::Error::kNone;
    if (outside_file::Read(path, outside_file::kNoLimit, *bytes, &error)) {
        return FIO_OK;
    }
    switch (error) {
    case outside_file::Error::kMissing:
        return FIO_NOT_FOUND;
    case outside_file::Error::kNoMemory:
    case outside_file::Error::kTooLarge:
        return FIO_NO_MEMORY;
    case outside_file::Error::kReadError:
        return FIO_READ_ERROR;
    default:
        return FIO_OPEN_ERROR;
    }
}
