#include "CReadParam.h"

#include "COmbImageIO.h"

void CReadParam::SetFileTypeDefaulted(int type)
{
    m_nFileType = (type >= IMAGE_FILE_FITS && type <= IMAGE_FILE_BITRAN) ? type : IMAGE_FILE_UNKNOWN;
}

void CReadParam::SetFileTypeDefaulted(const char* path)
{
    SetFileTypeDefaulted(COmbImageIO::GetFileType(path));
}
