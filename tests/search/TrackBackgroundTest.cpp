// The background a body's track is given back against, on fields of the
// synthetic generator run through the real steps to the masked images.
#include "COmbImageIO.h"
#include "CZelFile.h"
#include "CZelImage.h"
#include "ImageValueSum.h"
#include "MessageBox.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "TrackBackground.h"
#include "ZelFileOps.h"
#include "ZelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Place {
    double x = 0.0;
    double y = 0.0;
};

// A place for a track of the given length along x whose cells lie at least
// clear pixels from every star the mask step could blank (brighter than
// the faintest of the field by a magnitude and a half) and from the tracks
// already taken; false when none.
bool BareTrack(const fixtures::SearchField& field, double length, double clear, const std::vector<Place>& taken,
               Place* place)
{
    const fixtures::SearchFieldOptions& o = field.options;
    for (double ty = clear + 4.0; ty < o.height - clear - 4.0; ty += 3.0) {
        for (double tx = clear + 4.0; tx + length < o.width - clear - 4.0; tx += 3.0) {
            bool bare = true;
            for (const Place& t : taken) {
                if (std::fabs(ty - t.y) < clear && std::fabs(tx - t.x) < length + clear) {
                    bare = false;
                    break;
                }
            }
            for (const fixtures::SkyStar& s : field.stars) {
                if (s.mag > o.faintest - 1.5) {
                    continue;
                }
                double sx = 0.0, sy = 0.0;
                field.SkyToIndex(0, s.ra, s.dec, &sx, &sy);
                const double dx = sx < tx ? tx - sx : (sx > tx + length ? sx - tx - length : 0.0);
                if (std::hypot(dx, sy - ty) < clear) {
                    bare = false;
                    break;
                }
            }
            if (bare) {
                *place = {tx, ty};
                return true;
            }
        }
    }
    return false;
}

// The real steps from the matching to the masked images, read back.
void ToMaskedImages(fixtures::SearchChain* chain)
{
    ASSERT_TRUE(chain->Ready());
    chain->MatchingPage();
    ASSERT_EQ(chain->DoMatchingStep(), 1);
    ASSERT_EQ(chain->PositionAdjustPage(), 1);
    ASSERT_EQ(chain->DoPositionAdjustStep(), 1);
    double hint = -1.0;
    ASSERT_EQ(chain->SkyLevelPage(&hint), 1);
    ASSERT_EQ(chain->DoSkyAdjustStep(), 1);
    ASSERT_EQ(chain->DoMaskPatternStep(), 1);
    ASSERT_EQ(chain->project.ReadAllMaskImage(nullptr), 1);
}

class TrackBackgroundOnBareSky : public ZelTest, public ::testing::WithParamInterface<int> {};

// Over bare sky a track holds no light, and none may be given back to the
// count: the values along it must average as the masked images' own do.
// The mask step's median takes the upper of the two middle values of an
// even number of later images; a background taken over the images far from
// the track by another rule stands above or below it by a fifth to a third
// of the noise, and every body counted against it comes out that much faint
// or bright over its whole image (a tenth of a magnitude and more for faint
// bodies). Six images leave an even number of far images where one image
// covers a cell; five and seven make the mask step's median itself the
// upper one.
TEST_P(TrackBackgroundOnBareSky, GivesBackNoLight)
{
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 7, &options));
    options.images = GetParam();
    options.bodies.clear();
    options.maxDrift = 0.0;  // the mask frame is the first image's
    const fixtures::SearchField field = fixtures::MakeSearchField(options);
    fixtures::SearchChain chain(field, dir.path().string());
    ASSERT_NO_FATAL_FAILURE(ToMaskedImages(&chain));
    CZelFile& project = chain.project;
    TrackBackground background(project);
    ASSERT_EQ(background.Load(nullptr), 1);

    // Tracks far faster than a star width per image: each covered cell is
    // covered by one image.
    const int n = project.m_Image.GetSize();
    const double length = 7.0 * (n - 1);
    const double fwhm = background.Fwhm();
    double sum = 0.0;
    double cells = 0.0;
    std::vector<Place> taken;
    Place place;
    while (taken.size() < 6 && BareTrack(field, length, 14.0, taken, &place)) {
        taken.push_back(place);
        const double x = place.x;
        const double y = place.y;
        std::vector<TrackPatch> patches;
        background.Restore(CfPoint(x, y), CfSize(length, 0.0), &patches, TrackBackground::Background::kCount);
        ASSERT_EQ(static_cast<int>(patches.size()), n);
        std::vector<double> at(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            double t = 0.0;
            project.m_Image.GetTimeFraction(k, &t);
            at[static_cast<size_t>(k)] = x + length * t;
        }
        for (int k = 0; k < n; ++k) {
            const TrackPatch& patch = patches[static_cast<size_t>(k)];
            ASSERT_FALSE(patch.values.empty()) << k;
            const COmbImage* masked = project.m_MaskImage[k].m_pImage;
            for (int v = patch.top; v < patch.top + patch.height; ++v) {
                for (int u = patch.left; u < patch.left + patch.width; ++u) {
                    double nearest = 1e9;
                    for (const double bx : at) {
                        nearest = std::min(nearest, std::hypot(u - bx, v - y));
                    }
                    const double given = patch.At(u, v) - masked->GetPixelGrayRaw(u, v, 0);
                    if (nearest > fwhm + 1.5) {
                        // Cells no image's body covers are the masked images'.
                        EXPECT_EQ(given, 0.0) << k << " " << u << " " << v;
                    } else if (nearest < fwhm - 0.5) {
                        sum += given;
                        cells += 1.0;
                    }
                }
            }
        }
    }
    ASSERT_EQ(taken.size(), 6u) << "bare sky for the tracks";
    ASSERT_GT(cells, 0.0);
    const double noise = project.m_Param.m_SkyStddev;
    ASSERT_GT(noise, 0.0);
    // About eighty independent backgrounds per track, each half a noise
    // deviation uncertain: their mean over six tracks is known to some
    // three hundredths of the noise.
    EXPECT_LT(std::fabs(sum / cells), 0.1 * noise) << "mean light given back " << sum / cells << " of noise "
                                                    << noise;
}

INSTANTIATE_TEST_SUITE_P(Images, TrackBackgroundOnBareSky, ::testing::Values(5, 6, 7));

class TrackBackgroundHits : public ZelTest, public ::testing::WithParamInterface<double> {};

// Cosmic-ray streaks planted on bare sky of the crowded field (bright and
// saturated stars, seeing that changes from image to image, shot noise, a
// sky gradient) are hits in their own image and no other, and no pixel of
// a star is, whatever the stars' width. Stars a pixel and a half wide stand
// nearly as sharp as a streak of two pixels along an axis: there only what
// stands alone, a single pixel or a diagonal, must be found.
TEST_P(TrackBackgroundHits, RaysAreFoundAndStarsAreNot)
{
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("crowded", 3, &options));
    options.fwhm = GetParam();
    options.bodies.clear();
    fixtures::SearchField field = fixtures::MakeSearchField(options);
    // Streaks of one to four pixels at several angles, each in one image,
    // on sky a dozen pixels from every star the mask step could blank.
    struct Planted {
        int frame;
        std::vector<std::pair<int, int>> pixels;
    };
    std::vector<Planted> planted;
    std::vector<Place> taken;
    const double angles[] = {0.0, 0.5236, 0.7854, 1.5708, 2.356, 3.665};
    for (int r = 0; r < 12; ++r) {
        Place place;
        if (!BareTrack(field, 4.0, 12.0, taken, &place)) {
            break;
        }
        taken.push_back(place);
        fixtures::SearchFrame::Ray ray;
        ray.x = place.x + 0.5;
        ray.y = place.y + 0.5;
        ray.angle = angles[r % 6];
        ray.length = 1 + r % 4;
        ray.brightness = 300.0 + 300.0 * r;
        const int frame = 1 + r % (static_cast<int>(field.frames.size()) - 1);
        field.frames[static_cast<size_t>(frame)].rays.push_back(ray);
        Planted p{frame, {}};
        for (int k = 0; k < ray.length; ++k) {
            p.pixels.emplace_back(static_cast<int>(std::floor(ray.x + k * std::cos(ray.angle))),
                                  static_cast<int>(std::floor(ray.y + k * std::sin(ray.angle))));
        }
        planted.push_back(p);
    }
    ASSERT_EQ(planted.size(), 12u) << "bare sky for the streaks";

    fixtures::SearchChain chain(field, dir.path().string());
    ASSERT_NO_FATAL_FAILURE(ToMaskedImages(&chain));
    CZelFile& project = chain.project;
    TrackBackground background(project);
    ASSERT_EQ(background.Load(nullptr), 1);

    const bool narrow = options.fwhm < 2.0;
    for (const Planted& p : planted) {
        const bool alone = p.pixels.size() == 1 || (p.pixels.size() == 2 && p.pixels[0].first != p.pixels[1].first &&
                                                     p.pixels[0].second != p.pixels[1].second);
        if (narrow && !alone) {
            continue;
        }
        for (const auto& [x, y] : p.pixels) {
            for (size_t k = 0; k < field.frames.size(); ++k) {
                EXPECT_EQ(background.Hit(k, x, y), static_cast<int>(k) == p.frame)
                    << "streak of " << p.pixels.size() << " in image " << p.frame << " at " << x << " " << y
                    << ", image " << k;
            }
        }
    }
    // Every pixel within two widths of a star, in every image.
    int starPixels = 0;
    int starHits = 0;
    const int reach = static_cast<int>(std::ceil(2.0 * options.fwhm));
    for (size_t k = 0; k < field.frames.size(); ++k) {
        for (const fixtures::SkyStar& s : field.stars) {
            double sx = 0.0, sy = 0.0;
            field.SkyToIndex(static_cast<int>(k), s.ra, s.dec, &sx, &sy);
            const int cx = static_cast<int>(std::lround(sx));
            const int cy = static_cast<int>(std::lround(sy));
            for (int y = cy - reach; y <= cy + reach; ++y) {
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    if (x < 0 || y < 0 || x >= options.width || y >= options.height) {
                        continue;
                    }
                    const bool ray = std::any_of(planted.begin(), planted.end(), [&](const Planted& p) {
                        return std::find(p.pixels.begin(), p.pixels.end(), std::make_pair(x, y)) != p.pixels.end();
                    });
                    if (ray) {
                        continue;
                    }
                    ++starPixels;
                    if (background.Hit(k, x, y)) {
                        ++starHits;
                        ADD_FAILURE() << "star of magnitude " << s.mag << " at " << sx << " " << sy << ": pixel " << x
                                      << " " << y << " of image " << k;
                    }
                }
            }
        }
    }
    EXPECT_GT(starPixels, 10000);
    EXPECT_EQ(starHits, 0);

    // The same images stored as floats half a count up (a camera that does
    // not write whole counts) are held and searched as floats: the same
    // hits, pixel for pixel.
    for (int k = 0; k < project.m_Image.GetSize(); ++k) {
        const CString path = ZelJoinPath(project.GetImagePathName(), project.m_Image[k].m_FileName);
        COmbImage* read = nullptr;
        ASSERT_EQ(ZelReadEntryImage(read, path, nullptr), 1);
        std::unique_ptr<COmbImage> image(read);
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                image->SetPixelGrayRaw(x, y, image->GetPixelGrayRaw(x, y, 0) + 0.5f, 0);
            }
        }
        image->SetOrgBitsPixel(-32);
        ASSERT_EQ(COmbImageIO::WriteImageFile(image.get(), path, 0), 1);
    }
    // The images changed on purpose: their masked images are taken as made
    // before the mask step recorded which images they were made of.
    for (int k = 0; k < project.m_MaskImage.GetSize(); ++k) {
        SetSourceSum(&project.m_MaskImage[k].m_pImage->GetFitsHeader(), false, 0);
    }
    TrackBackground floats(project);
    ASSERT_EQ(floats.Load(nullptr), 1);
    int differing = 0;
    for (size_t k = 0; k < field.frames.size(); ++k) {
        for (int y = 0; y < options.height; ++y) {
            for (int x = 0; x < options.width; ++x) {
                differing += floats.Hit(k, x, y) != background.Hit(k, x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(StarWidths, TrackBackgroundHits, ::testing::Values(1.8, 2.5, 3.5));

}  // namespace
