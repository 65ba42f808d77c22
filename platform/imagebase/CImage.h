// The image base: an image of FITS-style bits per pixel (8, 16, 32, -32 or
// -64) in one to three planes, held in one contiguous pixel store, with its
// per-plane display levels, the data of the file it came from and its FITS
// header.
//
// Pixel (x, y, plane) lies at byte ((height * plane + y) * width + x) *
// |bits| / 8 of the store; rows are contiguous and their addresses stay put
// while the image keeps its shape. Raw values are stored as: -64 double,
// -32 float, 8 unsigned byte, 16 and 32 integers signed or unsigned by the
// signed flag. A physical value is raw * BSCALE + BZERO.
//
// Lack of memory throws std::bad_alloc from the constructors and CopyImage;
// the other members that allocate catch it and return 0, leaving the image
// as it was.
#pragma once

#include "Bitmap.h"
#include "CFitsHeader.h"
#include "CObject.h"
#include "CString.h"
#include "CVmImage.h"
#include "Win32Types.h"

#include <cstddef>
#include <memory>

class CImage : public CObject {
public:
    static constexpr int kMaxPlanes = 3;

    // Conversion modes of ChangeBits for integer targets: values outside
    // the target's range are clipped, or the whole data is compressed into
    // it (BSCALE, BZERO and the levels follow, so physical values and the
    // display stay as they were).
    static constexpr int kChangeBitsClip = 0;
    static constexpr int kChangeBitsCompress = 3;

    // An empty image (no pixels, no planes).
    CImage();
    // A new image of that shape, pixels 0, display level 0..255 on every
    // plane. The window and text are accepted for the callers' progress
    // report; the base's own work is short and reports nothing. A shape
    // without pixels (width, height or planes below 1, planes above 3, or
    // bits other than the five) gives an empty image.
    CImage(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned,
           HWND wnd = nullptr, const char* text = nullptr);
    CImage(const CImage& other, HWND wnd = nullptr, const char* text = nullptr);
    CImage& operator=(const CImage& other);
    ~CImage() override;

    // This image becomes a copy of other: pixels, shape, levels, file data
    // and header. Returns this.
    CImage* CopyImage(const CImage& other, HWND wnd = nullptr, const char* text = nullptr);
    // Other's shape and everything but its pixels, with new pixels (0);
    // nonzero on success.
    int Create(const CImage& other, HWND wnd = nullptr, const char* text = nullptr);
    // A new pixel store of that shape; levels and file data stay. Nonzero on
    // success.
    int Create(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned,
               HWND wnd = nullptr, const char* text = nullptr);
    // The same with a pixel store whose values are not set, for a reader
    // that writes every pixel before anything reads one.
    int CreateUnset(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned);
    // Exchanges everything with other.
    void Swap(CImage* other);

    // Converts the raw values to another depth (see the modes above; any
    // mode other than compress clips). Values are rounded half away from
    // zero; NaN becomes 0. The signed flag is taken as given for 16 and 32
    // bits; 8 bits are always unsigned and the floating depths signed.
    int ChangeBits(int bits, int isSigned, int mode, HWND wnd = nullptr, const char* text = nullptr);
    // The same, filling this image from src (src may be this image).
    int ChangeBits(const CImage* src, int bits, int isSigned, int mode, HWND wnd = nullptr,
                   const char* text = nullptr);
    // 1 to 3 planes. Kept planes keep their pixels and levels; a new plane
    // takes the pixels and level of plane 0.
    int ChangePlanes(int planes, HWND wnd = nullptr, const char* text = nullptr);
    // New width and height; the part both sizes share keeps its pixels, the
    // rest is 0.
    int ChangeSize(int width, int height, HWND wnd = nullptr, const char* text = nullptr);
    // The same, the new image's pixel (0, 0) being the old one's (left, top)
    // (both at least 0): a cut-out of the image without a copy of it.
    int ChangeSizeFrom(int left, int top, int width, int height, HWND wnd = nullptr, const char* text = nullptr);
    // Takes the pixels of a packed DIB (bit counts 8, 24 and 32, no
    // compression): an 8-bit DIB with a grey colour table gives one plane,
    // any other three planes (red, green, blue), each an unsigned byte with
    // level 0..255. The DIB stays the caller's. Nonzero on success.
    int AttachDIB(HDIB dib);

    // Display level of a plane: range = maximum - minimum.
    void SetLevel(int plane, double minimum, double maximum);
    // Smallest and largest raw value of a plane (NaN left out); nonzero
    // when the plane holds any number, else both 0.
    int GetMinMax(int plane, double* minimum, double* maximum) const;
    // Nonzero when every plane's minima[p] and maxima[p] fit the raw range
    // of the depth (floating depths: always).
    int IsBitsChangeableRaw(int bits, const double* minima, const double* maxima, int isSigned) const;

    // Releases the pixels and forgets everything: a new empty image.
    void Empty();
    BOOL IsEmpty() const { return store_ ? FALSE : TRUE; }

    // Shape.
    int GetBitsPixel() const { return bitsPixel_; }
    int IsSigned() const { return signed_; }
    int GetDimension() const { return dimension_; }
    BOOL IsColor() const { return dimension_ > 2 ? TRUE : FALSE; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetPlanes() const { return planes_; }
    // Sets the planes and the dimension with them (for an image read
    // without pixels); a pixel store that no longer fits is released.
    void SetPlanes(int planes);
    // The whole shape of an image read without pixels (a header read); any
    // pixel store is released. Bits other than the five leave the image
    // empty.
    void SetHeaderShape(int bits, int width, int height, int planes, int isSigned);
    int GetBytesPixel() const { return (bitsPixel_ < 0 ? -bitsPixel_ : bitsPixel_) / 8; }
    std::size_t GetImageSize() const
    {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
               static_cast<std::size_t>(planes_) * static_cast<std::size_t>(GetBytesPixel());
    }
    double GetBScale() const { return bscale_; }
    double GetBZero() const { return bzero_; }
    void SetBScale(double v) { bscale_ = v; }
    void SetBZero(double v) { bzero_ = v; }

    // Levels.
    double GetLevelMin(int plane) const { return levelMin_[plane]; }
    double GetLevelMax(int plane) const { return levelMax_[plane]; }
    double GetLevelRange(int plane) const { return levelRange_[plane]; }
    const double* GetLevelMinArray() const { return levelMin_; }
    const double* GetLevelMaxArray() const { return levelMax_; }
    const double* GetLevelRangeArray() const { return levelRange_; }

    // Flags and file data.
    int HasOwnLevel() const { return ownLevel_; }
    void SetOwnLevel(int v) { ownLevel_ = v; }
    int IsSaveableFormat() const { return saveableFormat_; }
    void SetSaveableFormat(int v) { saveableFormat_ = v; }
    int IsSaveableFile() const { return saveableFile_; }
    void SetSaveableFile(int v) { saveableFile_ = v; }
    const CString& GetOrgFileName() const { return orgFileName_; }
    void SetOrgFileName(const char* v) { orgFileName_ = v; }
    const CString& GetOrgFileFormat() const { return orgFileFormat_; }
    void SetOrgFileFormat(const char* v) { orgFileFormat_ = v; }
    int GetOrgBitsPixel() const { return orgBitsPixel_; }
    void SetOrgBitsPixel(int v) { orgBitsPixel_ = v; }
    int GetOrgPlanes() const { return orgPlanes_; }
    void SetOrgPlanes(int v) { orgPlanes_ = v; }
    const CString& GetCameraMaker() const { return cameraMaker_; }
    void SetCameraMaker(const char* v) { cameraMaker_ = v; }
    const CString& GetCameraModel() const { return cameraModel_; }
    void SetCameraModel(const char* v) { cameraModel_ = v; }
    const CString& GetShutterSpeed() const { return shutterSpeed_; }
    void SetShutterSpeed(const char* v) { shutterSpeed_ = v; }
    const CString& GetFNumber() const { return fNumber_; }
    void SetFNumber(const char* v) { fNumber_ = v; }
    CFitsHeader& GetFitsHeader() { return header_; }
    const CFitsHeader& GetFitsHeader() const { return header_; }

    // Pixel addresses. flags: 1 read, 2 keep locked (then *lock receives the
    // token for Unlock). Null when the image has no pixels; coordinates are
    // not checked.
    CVmImage* GetVmImage() const { return store_.get(); }
    void* GetImageAdr(int x, int y, int plane, int flags = 1, VMLOCK* lock = nullptr) const
    {
        if (!store_) {
            return nullptr;
        }
        return store_->GetImageAdr(PixelOffset(x, y, plane), flags & 1, (flags & 2) ? 1 : 0, lock);
    }
    void Unlock(VMLOCK lock) const
    {
        if (store_) {
            store_->Unlock(lock);
        }
    }
    void* GetNextAdr(void* adr) const { return static_cast<BYTE*>(adr) + GetBytesPixel(); }
    void* GetPrevAdr(void* adr) const { return static_cast<BYTE*>(adr) - GetBytesPixel(); }
    std::size_t PixelOffset(int x, int y, int plane) const
    {
        return ((static_cast<std::size_t>(height_) * static_cast<std::size_t>(plane) + static_cast<std::size_t>(y)) *
                    static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)) *
               static_cast<std::size_t>(GetBytesPixel());
    }
    // Physical value raw * BSCALE + BZERO of a pixel; 0 for other depths.
    double GetPixel(int x, int y, int plane) const;
    // The raw value as a double.
    double GetRawPixel(int x, int y, int plane) const;

private:
    struct Shape {
        int bits;
        int width;
        int height;
        int planes;
        int isSigned;
    };
    static bool IsValidShape(const Shape& s);
    static std::size_t StoreSize(const Shape& s);  // throws std::bad_alloc when it overflows
    void SetShape(const Shape& s);
    int CreateStore(const Shape& s, double bscale, double bzero, bool zeroed);
    void CopyAttributes(const CImage& other);  // everything but the store
    void ResetToEmpty();

    int bitsPixel_ = -32;
    int signed_ = 1;
    int dimension_ = 2;
    int width_ = 0;
    int height_ = 0;
    int planes_ = 0;
    double bscale_ = 1.0;
    double bzero_ = 0.0;
    std::unique_ptr<CVmImage> store_;
    double levelMin_[kMaxPlanes] = {0.0, 0.0, 0.0};
    double levelMax_[kMaxPlanes] = {255.0, 255.0, 255.0};
    double levelRange_[kMaxPlanes] = {255.0, 255.0, 255.0};
    int ownLevel_ = 0;
    int saveableFormat_ = 0;
    int saveableFile_ = 0;
    CString orgFileName_;
    CString orgFileFormat_;
    int orgBitsPixel_ = 0;
    int orgPlanes_ = 0;
    CString cameraMaker_;
    CString cameraModel_;
    CString shutterSpeed_;
    CString fNumber_;
    CFitsHeader header_;
};
