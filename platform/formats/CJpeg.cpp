#include "CJpeg.h"

#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "OutsideFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the phase that called libjpeg. Only plain data lives in
// the frames between, so nothing is skipped that needs destroying.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated;
};

void ErrorExit(j_common_ptr cinfo)
{
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    // A warning that the data ended early: libjpeg would go on with grey.
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) {
        err->truncated = true;
    }
}

void OutputMessage(j_common_ptr)
{
}

struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::FILE* file = nullptr;
    bool created = false;
};

// Opens the file and reads its header; false on a libjpeg error.
bool ReadJpegHeader(JpegReader* r)
{
    r->cinfo.err = jpeg_std_error(&r->err.mgr);
    r->err.mgr.error_exit = ErrorExit;
    r->err.mgr.emit_message = EmitMessage;
    r->err.mgr.output_message = OutputMessage;
    r->err.truncated = false;
    if (setjmp(r->err.jump)) {
        return false;
    }
    jpeg_create_decompress(&r->cinfo);
    r->created = true;
    jpeg_stdio_src(&r->cinfo, r->file);
    jpeg_read_header(&r->cinfo, TRUE);
    return !r->err.truncated;
}

bool StartJpeg(JpegReader* r)
{
    if (setjmp(r->err.jump)) {
        return false;
    }
    r->cinfo.out_color_space = r->cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&r->cinfo);
    return r->cinfo.output_components == (r->cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3);
}

// Decodes every row into the image; 0 on success, else a FileioResult.
int DecodeRows(JpegReader* r, CImage* image, CFormatProgress* progress)
{
    if (setjmp(r->err.jump)) {
        return FIO_BAD_FORMAT;
    }
    const int width = static_cast<int>(r->cinfo.output_width);
    const int planes = r->cinfo.output_components;
    JSAMPARRAY buffer = (*r->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r->cinfo), JPOOL_IMAGE,
                                                       static_cast<JDIMENSION>(width * planes), 1);
    while (r->cinfo.output_scanline < r->cinfo.output_height) {
        const int y = static_cast<int>(r->cinfo.output_scanline);
        jpeg_read_scanlines(&r->cinfo, buffer, 1);
        if (r->err.truncated) {
            return FIO_TRUNCATED;
        }
        for (int p = 0; p < planes; ++p) {
            auto* out = static_cast<JSAMPLE*>(image->GetImageAdr(0, y, p, 0));
            for (int x = 0; x < width; ++x) {
                out[x] = buffer[0][x * planes + p];
            }
        }
        if (!progress->Step()) {
            return FIO_CANCELED;
        }
    }
    jpeg_finish_decompress(&r->cinfo);
    return FIO_OK;
}

class CJpegSession {
public:
    CJpegSession() { std::memset(&reader_.cinfo, 0, sizeof reader_.cinfo); }
    ~CJpegSession()
    {
        if (reader_.created) {
            jpeg_destroy_decompress(&reader_.cinfo);
        }
        if (reader_.file) {
            std::fclose(reader_.file);
        }
    }
    CJpegSession(const CJpegSession&) = delete;
    CJpegSession& operator=(const CJpegSession&) = delete;

    // Opens the file and reads the header. A FileioResult code.
    int Open(const char* path)
    {
        if (!path || !*path) {
            return FIO_NOT_FOUND;
        }
        struct stat st {};
        if (::stat(path, &st) != 0) {
            return FIO_NOT_FOUND;
        }
        if (!S_ISREG(st.st_mode)) {
            return FIO_OPEN_ERROR;
        }
        reader_.file = outside_file::OpenStream(path);
        if (!reader_.file) {
            return FIO_OPEN_ERROR;
        }
        if (!ReadJpegHeader(&reader_)) {
            return reader_.err.truncated ? FIO_TRUNCATED : FIO_BAD_FORMAT;
        }
        if (reader_.cinfo.image_width < 1 || reader_.cinfo.image_height < 1) {
            return FIO_BAD_FORMAT;
        }
        if (reader_.cinfo.num_components != 1 && reader_.cinfo.num_components != 3) {
            return FIO_UNSUPPORTED;  // CMYK and other colour spaces
        }
        return FIO_OK;
    }
    JpegReader* Reader() { return &reader_; }

private:
    JpegReader reader_;
};

void SetFileData(CImage* image, const char* path, int planes)
{
    image->SetOrgFileName(path);
    image->SetOrgFileFormat("JPEG");
    image->SetOrgBitsPixel(8);
    image->SetOrgPlanes(planes);
    image->SetSaveableFormat(0);
    image->SetSaveableFile(0);
}

}  // namespace

int CJpeg::Read(CImage* image, const char* path, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    CJpegSession session;
    int code = session.Open(path);
    if (code != FIO_OK) {
        return code;
    }
    JpegReader* r = session.Reader();
    if (!StartJpeg(r)) {
        return FIO_BAD_FORMAT;
    }
    const int planes = r->cinfo.output_components;
    // A JPEG packs at most a few thousand pixels' bytes into one byte; a
    // header that claims more is damaged, and is refused before memory is
    // taken for it.
    struct stat st {};
    const double pixelBytes = static_cast<double>(r->cinfo.output_width) * r->cinfo.output_height * planes;
    if (::stat(path, &st) == 0 && pixelBytes > 4096.0 * static_cast<double>(st.st_size) + 1048576.0) {
        return FIO_BAD_FORMAT;
    }
    CImage result;
    if (!result.Create(8, static_cast<int>(r->cinfo.output_width), static_cast<int>(r->cinfo.output_height), planes,
                       1.0, 0.0, 0)) {
        return FIO_NO_MEMORY;
    }
    CFormatProgress progress(wnd, text, r->cinfo.output_height);
    code = DecodeRows(r, &result, &progress);
    if (code != FIO_OK) {
        return code;
    }
    SetFileData(&result, path, planes);
    image->Swap(&result);
    return FIO_OK;
}

int CJpeg::ReadHeader(CImage* image, const char* path, int* components, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    CJpegSession session;
    const int code = session.Open(path);
    if (code != FIO_OK) {
        return code;
    }
    const jpeg_decompress_struct& cinfo = session.Reader()->cinfo;
    const int planes = cinfo.num_components == 1 ? 1 : 3;
    if (components) {
        *components = cinfo.num_components;
    }
    CImage result;
    result.SetHeaderShape(8, static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), planes, 0);
    SetFileData(&result, path, planes);
    image->Swap(&result);
    return FIO_OK;
}
