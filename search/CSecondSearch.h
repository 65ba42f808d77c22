// The second search: every first-search candidate is searched again in a
// small neighbourhood of shifts and positions in the masked images, round
// by round until the best cell stops moving, optionally refined to a tenth
// of a pixel, checked for a moving point source on its stacked cut-out and
// kept as an object with its cut-out Temp/~<ID>-NNN.fts (NNN the
// candidate's number in the first-search list, "%03d": 1000 and beyond
// take more digits).
//
//   CSecondSearch(project).Do(progress, mainFrame);
//
// One candidate's measurement (Measure; docs/search-accuracy.md gives the
// figures), in order:
// - Sample (CellGrid.h). Both searches read every masked image through a
//   small Gaussian at the point where the cell's motion puts the search
//   point in it, in the frame in which the images are aligned exactly
//   (the masked images are cropped at whole pixels; each image's
//   sub-pixel remainder is added back, as SearchToImagef does). Along the
//   candidate's track the masked images carry the light that the mask
//   step's median took from the body, given back (TrackBackground: from
//   the project's images, the star mask and a median of only the images
//   in which the body lies elsewhere), along the track as fitted from the
//   candidate, then from the whole-pixel result (whose rounds run again
//   on it), last from the result, for the cut-out. Hot pixels and hits
//   are blank there.
// - Fit the track. Cells are compared by the mean of the values the sigma
//   clipping keeps less the highest of them (a cosmic ray in one image
//   cannot carry a track); the sub-pixel search goes on from its best cell
//   while that lies on the edge of its grid, then ends with a round of
//   three tenths about it compared by the plain mean. The peak reported is
//   the clipped median of the images' own values at the chosen cell.
// - Test that it moves. A track that moves less than three quarters of a
//   star width over the series against the stars cannot be told from a
//   star; one that stays on the detector is a hot pixel where a sharp pixel
//   of the detector lies on it, or where it moves against the stars by less
//   than half again as much (TrackBackground::MovesEnough). A whole-pixel
//   result not clear of the limit by a pixel is refined for this test.
// - Test that it stands out on its cut-out (stacked along the result's
//   motion, centred on its position) over the sky about it: by the first
//   search's threshold at its centre with its light in more than half of
//   the images, or by six tenths of it as a fitted star image with its
//   light in every image, on a flat sky; then by its extent and count. It
//   is counted, and its cut-out saved, against the background the mask
//   step's median would have had without the body.
// - Keep it once. Candidates of one body often end their first rounds on
//   the same cell, from where their measurements are the same: the body is
//   measured from the first of them only. Results of one body found from
//   different cells (tracks within 2 pixels in any image) are merged into
//   the one whose own cell scores highest, not the one of the highest peak;
//   the objects stay in peak order, and each kept object sends one log
//   line.
//
// The candidates are measured on the first search's threads
// (CFirstSearch::SetThreadCount); the calling thread takes their
// measurements in the candidates' order, sends their lines, saves their
// cut-outs and keeps their objects, so that what is written does not depend
// on the number of threads, and answers the user's cancel within a
// fraction of a second. Without the project's images and Temp/mask.fts the
// masked images are read as they are, and the log says so; with them, an
// image that cannot be read (or is missing), or that is not the one its
// masked image was made of, or that changes while it is read, fails the
// search (Failed).
//
// The masked images must be loaded whole. The parameters are copied into
// module variables when the search starts: one second search at a time,
// started from the user-interface thread. Before it starts, the cut-outs
// of an earlier run (Temp/<ID>-NNN.fts and Temp/~<ID>-NNN.fts) are deleted;
// the cut-outs of objects removed at the end (duplicates, beyond 999) are
// deleted too.
//
// The step's files are replaced as one (BeginSave): the earlier run's
// cut-outs, result.txt, result_pos.txt and the project file stay whole
// until the new ones are all written, so that a kill at any moment leaves
// the earlier run's files or the new ones, never objects without their
// cut-outs.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"
#include "TrackBackground.h"

#include <map>
#include <memory>
#include <vector>

class CAtomicGroup;
class CDlgProgress;
class COmbImage;
class CWnd;
class CZelFile;

class CSecondSearch {
public:
    explicit CSecondSearch(CZelFile& project) : m_project(project) {}
    explicit CSecondSearch(CZelFile* project) : m_project(*project) {}
    CSecondSearch(const CSecondSearch& other) = default;
    virtual ~CSecondSearch() = default;

    // Runs on the project's numbers in the precision its file holds them
    // (CZelFile::TakeStoredValues; the project's own are back when it
    // returns), so the same candidates give the same objects before and
    // after the project is opened again.
    // 1 when every candidate was processed; 0 on cancel, when a cut-out
    // could not be made (the objects found so far are written all the
    // same), or when the parameters or images are refused (Scope below 1,
    // Step below 1, masked images not loaded or smaller than 2 x 2, an
    // image list that is no time series; the user is told, nothing
    // changed), or on a failure (Failed: nothing
    // written). notify (the main frame) receives
    // UM_MAIN_PROGRESS and the "2ND" log lines. progress may be null.
    int Do(CDlgProgress* progress, CWnd* notify);
    // Whether the last Do ended on a failure: a run refused before it
    // started (the scope, the masked images not read, a mask too small,
    // images out of time order, no Temp folder of its own), an image that
    // could not be read, or one that is not (or no longer) the one its
    // masked image was made of. The user was told once, naming the file; the objects are
    // those from before the run, and nothing of the run may be saved (the
    // caller drops the save's group, BeginSave). A cancel is no failure.
    static bool Failed();

    // Side of the cut-outs (even) for a pixel scale in arcseconds: 96 when
    // either scale is 0.01 or less, else 2 * trunc(64 / (x + y)) between 24
    // and 96.
    static int CutOutSize(double pixelResX, double pixelResY);
    // Bilinear value of a one-plane float image at (x, y); x at or beyond
    // width - 1 reads between the last two columns (likewise y).
    static double Bilinear(const COmbImage& image, double x, double y);

    // The second search's files, replaced as one (CAtomicGroup,
    // SecondSearchFiles.h): the project file, result.txt, result_pos.txt
    // and the cut-outs (Temp/<ID>-NNN.fts and Temp/~<ID>-NNN.fts, NNN of
    // any number). Opened on the calling
    // thread before Do; from then on every save, removal and renaming of
    // those files on that thread (Do's, NumberCutOuts', the caller's) is
    // held back until EndSave carries them out together. A kill before that
    // leaves the old files; one while it runs leaves a journal that the
    // project's next Open (CZelFile::Open) carries out to its end. Dropped
    // without EndSave, nothing changes. A write of those files that fails
    // fails the save (Do then stops). Null, after telling the user, when
    // another program is saving the project: the step must not run.
    static std::unique_ptr<CAtomicGroup> BeginSave(const CZelFile& project);
    // 1 when done; 0 after telling the user once, naming the file and what
    // went wrong, when a file could not be written or replaced (the old
    // files stay, or the next Open finishes the replacement).
    static int EndSave(CAtomicGroup& group);
    // Numbers the objects' cut-outs in list order: Temp/~<ID>-NNN.fts (NNN
    // the object's number) becomes Temp/<ID>-MMM.fts (MMM its place in the
    // list, from 1), in place of any file of that name, and the object
    // takes the number MMM.
    static void NumberCutOuts(CZelFile& project);

private:
    friend class SecondSearchTestAccess;
    // What the measurements on worker threads share with each other and
    // with the calling thread (the user's cancel, the neighbourhood search's
    // percentage, where candidates ended their first rounds), and what one
    // candidate's measurement gives.
    struct Shared;
    struct Measurement;

    void GetParam();
    void SetParam() {}
    // The searches read the masked images with the values of patches (the
    // track's light given back) where those hold them.
    // *worse: the best cell scores lower than the cell the search started
    // from (which a Step above 1 leaves out of the grid).
    int SearchProc(int* q, CSize* shift, CPoint* pos, int* peak, bool* worse, const std::vector<TrackPatch>& patches,
                   Shared& shared) const;
    // *onEdge: the best cell lies on the edge of the grid (the search can go
    // on from there). polish: a grid of three tenths about the point whose
    // cells are compared by their mean, else the whole grid compared by
    // their mean less the highest value.
    int SearchProcf(int* q, CfSize* shift, CfPoint* pos, int* peak, bool* onEdge, bool polish,
                    const std::vector<TrackPatch>& patches, Shared& shared) const;
    // Measures first-search candidate n alone, from its rounds to its
    // object; reads only what no other measurement changes, so it runs on
    // any thread.
    void Measure(int n, const TrackBackground& background, Shared& shared, Measurement* out) const;
    // Sorts and merges the results and writes them; then, to notify, the
    // log line of each object kept (lines, by number), in the list's order.
    // scores: each result's score (TrackScore) measured with its own light
    // given back, by its number; the merge reads the masked images as they
    // are for a result not there.
    void SearchFinish(const std::map<int, double>& scores = {}, const std::map<int, CString>& lines = {},
                      CWnd* notify = nullptr);
    CString CutOutName(int number, bool work) const;

    CZelFile& m_project;
};
