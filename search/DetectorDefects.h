// The detector's defects in a series of images: its hot pixels, and the
// hits of each image.
//
// - Hot pixels: a pixel of the detector that stands sharp above its
//   neighbours in the median of the images in their own frame (where the
//   stars, carried by the pointing's drift, are smeared and the bodies are
//   gone): above the brightest of its eight neighbours by five deviations
//   of that median (or of the pixels two away, where they spread more), and
//   by 0.85 of its height above the sky around it (the median of the
//   pixels two away; a star's centre pixel, even of an undersampled star,
//   stands above its neighbours by less). A sharp pixel is as sharp by
//   three deviations: a track that stays on the detector is a hot pixel
//   where one lies on it. The mask step's median is made in the stars'
//   frame: it does not hold a hot pixel that the pointing carries a pixel
//   or more over the series, and the masked images keep it.
// - Hits: a pixel of one image that stands sharper above its neighbours
//   than any star image of the measured width can (a cosmic ray, a hot
//   pixel): above the mean of its four neighbours that are no hit by six
//   deviations of that difference, and by a share of its height above the
//   sky that no star image reaches (halfway from the most a star's centre
//   pixel does, for stars of 0.8 of the measured width, to all of it). A
//   streak's inner pixels stand sharp once its ends are known: beside a
//   hit the brightest neighbour is left out as well, round after round.
//   The masked images keep a hit of one image, which the median does not
//   hold; beside a track it would draw the searches off the body.
//
// The images are read a band of rows at a time (SeriesImages), on the
// pool's threads: the same pixels with one thread or many. No Qt.
#pragma once

#include <cstddef>
#include <vector>

class CWorkPool;
class SeriesImages;

class DetectorDefects {
public:
    // Finds the defects of the images, whose stars are fwhm wide. False
    // when an image could not be read again.
    bool Find(const SeriesImages& images, double fwhm, CWorkPool& pool);
    void Clear();

    bool Hot(int x, int y) const;
    // Whether a sharp pixel lies within reach of (x, y) (an image's own
    // frame).
    bool SharpWithin(double x, double y, double reach) const;
    // Whether the pixel (x, y) of image i's own frame is a hit.
    bool Hit(std::size_t image, int x, int y) const;
    // Whether a value read at (x, y) of an image's own frame, bilinear,
    // takes anything from a hot pixel or from a hit of that image.
    bool NearHot(std::size_t image, double x, double y) const;

private:
    // Of images of whole numbers, each image's deviation of a pixel from
    // its horizontal neighbours comes with the detector's median, read
    // together (into neighbours; left empty otherwise).
    template <typename T>
    bool FindHotPixels(const SeriesImages& images, CWorkPool& pool, std::vector<double>* neighbours);
    bool FindHits(const SeriesImages& images, double fwhm, CWorkPool& pool, const std::vector<double>& neighbours);
    // The hits of image i, given the share of its height above the sky by
    // which a hit stands above its neighbours, and that deviation (counted
    // from the image when below 0).
    bool FindHitsOf(const SeriesImages& images, std::size_t i, double share, double neighbours);

    int m_width = 0;
    int m_height = 0;
    // The sharp pixels and, of these, the hot ones, as ascending pixel
    // indices.
    std::vector<std::size_t> m_sharp;
    std::vector<std::size_t> m_hot;
    // Hits of each image, as ascending pixel indices.
    std::vector<std::vector<std::size_t>> m_hits;
};
