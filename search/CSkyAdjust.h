// Sky adjust step: brings every image of a search project to one sky
// level, measured in the star-free rectangle SkyRect (first image's frame,
// moved by each image's offset), and writes the levelled images back to
// the Image folder:
//
//   CSkyAdjust(project).Do(progress, notify);
//
// AutoSelect proposes such a rectangle on an image. SkyRect is module state
// while the step runs: one sky adjust at a time.
#pragma once

class CDlgProgress;
class COmbImage;
class CRect;
class CWnd;
class CZelFile;

class CSkyAdjust {
public:
    explicit CSkyAdjust(CZelFile& project) : m_project(project) {}
    explicit CSkyAdjust(CZelFile* project) : m_project(*project) {}
    CSkyAdjust(const CSkyAdjust& other) = default;
    virtual ~CSkyAdjust() = default;

    // Adds (median of the sky levels - the image's sky level) to every
    // loaded image, sets its level by mean, measures the sky deviation of
    // the median combination, writes the images and stores SkyMedian,
    // SkyStddev and SkyStddevMedian. 1 on success; 0 without images, for an
    // empty SkyRect (the user is told), on cancel (images levelled so far
    // stay so in memory, nothing saved, sky values unchanged) or failure.
    // notify is not used.
    int Do(CDlgProgress* progress, CWnd* notify);
    // 1 and *out := a quiet square of side 64, 32 or 16 found about the
    // image's centre; 0 when none is found.
    int AutoSelect(COmbImage* image, CRect* out);

private:
    void GetParam();
    void SetParam();

    CZelFile& m_project;
};
