// Position adjust step: follows one reference star from image to image of
// a search project and records its position in every image, from which
// the later steps take the offsets between the images:
//
//   CPositionAdjust(project).AutoSelect(firstImage);   // optional proposal
//   CPositionAdjust(project).Do(progress, notify);
//
// StdPt and SearchPixel ([PositionAdjust]) are module state while the step
// runs: one position adjust at a time.
#pragma once

class CDlgProgress;
class COmbImage;
class CWnd;
class CZelFile;

class CPositionAdjust {
public:
    explicit CPositionAdjust(CZelFile& project) : m_project(project) {}
    explicit CPositionAdjust(CZelFile* project) : m_project(*project) {}
    CPositionAdjust(const CPositionAdjust& other) = default;
    virtual ~CPositionAdjust() = default;

    // From StdPt on, in list order: each image (read from the Image folder
    // when it is not loaded) is measured by its centre of gravity in a box
    // of SearchPixel around the point found in the image before (truncated),
    // rounded up to a hundredth; that point becomes the image's reference
    // point 0 and, once every image is measured, its position in the list.
    // A box without any star (the centre of gravity falls back to the box's
    // centre) keeps the box's centre and sends the log line
    // "reference star lost: Image=<file>, Pos=(x, y)" tagged "ADJ" to the
    // main window.
    // Every image after the first is checked against the stars the matching
    // step paired (matching_res.txt; isolated ones, measured in the first
    // image): their mean offset (of those that agree with the median) puts
    // the reference star where it should be. A point found more than a
    // tenth of a pixel and more than three standard errors of that offset
    // from there on either axis (its box drawn onto a
    // neighbour of the reference star, the next box further onto it) is
    // replaced by that place, rounded up to a hundredth, and the next box
    // is centred on it; the log line "reference star corrected: Image=<file>,
    // Pos=(x, y), Found=(x, y)" tagged "ADJ" gives the place and the point
    // the box gave. An image whose stars give no offset (fewer than three
    // agree, or no more than half of those measured) keeps its point with
    // the line "reference star not checked: Image=<file>, Pos=(x, y)".
    // Without matching_res.txt nothing is checked.
    // 1 on success; 0 without images, when an image cannot be read or on
    // cancel (the list positions unchanged, the images loaded so far stay
    // loaded). notify is not used.
    int Do(CDlgProgress* progress, CWnd* notify);
    // Proposes the reference star on the first image from matching_res.txt:
    // the first paired star in the image's central half whose diameter lies
    // between the median m of those stars' diameters and m + 1 and whose
    // centre of gravity (same box as Do) lies within a pixel of its listed
    // position becomes the image's reference point 0 at that listed
    // position. 1 when one is found; 0 (nothing changed) when the file is
    // missing or no star passes.
    int AutoSelect(COmbImage* image);

private:
    friend class PositionAdjustTestAccess;

    void GetParam();
    void SetParam();
    // v rounded up to the next hundredth (ceil(v * 100) * 0.01), a value
    // within rounding noise of a hundredth kept on it.
    static double CeilHundredth(double v);

    CZelFile& m_project;
};
