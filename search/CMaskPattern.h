// Mask pattern step: removes the fixed stars from every loaded project
// image before the first search.
//
// Called in this order on a project whose images are loaded and hold their
// reference-star positions:
//   CMaskPattern(project).SkyFlatAllImage(progress);      (optional)
//   CMaskPattern(project).MakeMedianImage(&median, progress);
//   CMaskPattern(project).MakeMaskPattern(median, maskValue, skyFlat, &mask, progress);
//   CMaskPattern(project).Do(median, mask, progress, notify);
//
// The offsets of image i are dx_i = x_i - x_0, dy_i = y_i - y_0 of the
// reference-star positions. Files written (FITS, the depth of the file the
// image came from): Temp/median.fts, Temp/skyflat.fts, Temp/mask.fts and
// Mask/_<image file name> per image. Each masked image records the sums
// (ImageValueSum.h) of the image it was made of, of Temp/mask.fts and of
// Temp/skyflat.fts when the mask was made with it, each as its file was
// written: the mask and the flat that MakeMaskPattern and MakeSkyFlatImage
// give carry their files' sums in their headers in memory for Do.
//
// Do changes the loaded images in place (median subtracted, stars blanked,
// cropped to the area all images share, sky level added back) and marks
// the project's images as masked, so that CZelFile::WriteAllImage refuses
// to write them over the originals; read them again before using them as
// plain images.
//
// Refused with a message, before anything is changed: no loaded image,
// images (or median and mask) of different sizes, and offsets so large that
// the masked images would be narrower or lower than 2 pixels.
//
// The mask image size is module state: one mask step runs at a time.
#pragma once

#include "CfPoint.h"

class CDlgProgress;
class COmbImage;
class CWnd;
class CZelFile;

class CMaskPattern {
public:
    explicit CMaskPattern(CZelFile& project) : m_project(project) {}
    explicit CMaskPattern(CZelFile* project) : m_project(*project) {}
    CMaskPattern(const CMaskPattern& other) = default;
    virtual ~CMaskPattern() = default;

    // Levels the gradients of every loaded image with its sky flat (window
    // SkyFlatWindow of its FWHM at its reference star). A cancel releases
    // every loaded image and returns 0.
    int SkyFlatAllImage(CDlgProgress* progress);
    // *out := a new median of the images after the reference image, each
    // moved onto the reference image's frame (owned by the caller), written
    // as Temp/median.fts; pixels that none of those images covers take the
    // reference image's values. 0 and *out null on refusal, cancel or a
    // failed write.
    int MakeMedianImage(COmbImage** out, CDlgProgress* progress);
    // *out := the sky flat of the median, written as Temp/skyflat.fts.
    int MakeSkyFlatImage(COmbImage* median, COmbImage** out, CDlgProgress* progress);
    // *out := a new mask (1 where the median, levelled first when skyFlat
    // is nonzero, is at or below maskValue, else 0), written as
    // Temp/mask.fts. 0 and *out null on failure or cancel.
    int MakeMaskPattern(COmbImage* median, int maskValue, int skyFlat, COmbImage** out, CDlgProgress* progress);
    // The masked images and the project's mask-image list; 1 on success.
    // notify is not used.
    int Do(COmbImage* median, COmbImage* mask, CDlgProgress* progress, CWnd* notify);

    // The sky-flat window for a FWHM: round(3 * fwhm), clamped to 10..50.
    static int SkyFlatWindow(double fwhm);
    // Levels the gradients of one image with its sky flat, the window
    // SkyFlatWindow of its FWHM at star (its reference star), as
    // SkyFlatAllImage levels every image.
    static void LevelWithSkyFlat(COmbImage* image, const CfPoint& star);

private:
    void GetParam() {}
    void SetParam();
    // Every image loaded and of image 0's size (and so, when not null, the
    // other image); else the user is told and 0.
    int CheckImages(const COmbImage* other) const;
    int SkyFlatWindowOf(int i) const;

    CZelFile& m_project;
};

// Dark and flat calibration of the project images is done by its dialog;
// the step itself does nothing.
class CDarkFlat {
public:
    explicit CDarkFlat(CZelFile& project) : m_project(project) {}
    explicit CDarkFlat(CZelFile* project) : m_project(*project) {}
    CDarkFlat(const CDarkFlat& other) = default;
    virtual ~CDarkFlat() = default;

    // Returns 1.
    int Do(CDlgProgress* progress, CWnd* notify);

private:
    CZelFile& m_project;
};
