// The first search: every masked image is moved back along each motion of
// a grid and the moved images are stacked pixel by pixel; a pixel whose
// sigma-clipped median stands above the reference background by more than
// the threshold is a candidate. Candidates of neighbouring motions that are
// the same body are merged at the end, at most 9999 are kept, and they go
// to the project's first-search results and result.txt.
//
// A step class bound to the project it searches:
//   CFirstSearch(project).Do(progress, mainFrame, showLimitMessage);
// It adds no data to the project. The parameters are copied into module
// variables when a search starts, so one first search runs at a time, on
// the user-interface thread. The stacking itself may run on several
// threads; candidates, log lines and progress are committed in the order
// of a search on one thread, so the results do not depend on the count.
#pragma once

#include "CRect.h"
#include "CZelResult.h"

class CDlgProgress;
class CWnd;
class CZelFile;

class CFirstSearch {
public:
    explicit CFirstSearch(CZelFile& project) : m_project(project) {}
    explicit CFirstSearch(CZelFile* project) : m_project(*project) {}
    CFirstSearch(const CFirstSearch& other) = default;
    virtual ~CFirstSearch() = default;

    // The whole search: 1 when it ran to the end; 0 when it was cancelled or
    // failed (the candidates of the motions finished before are merged and
    // written all the same) or when the grid is refused (message 13102,
    // nothing changed), or masked images stand beside an image list that is
    // no time series (CZelImage::RefuseNoTimeSeries, nothing changed).
    // notify (the main frame) receives UM_MAIN_PROGRESS and the "1ST" log
    // lines (UM_MAIN_ADD_LOG). showLimitMessage 1 shows
    // message 13003 when the candidates are cut to 9999. progress may be
    // null. Before the search the later steps' results go, saved as one
    // (second_search_files::ClearLaterResults): the second search's objects,
    // cut-outs and result_pos.txt, and the marks of the second search and
    // astrometry. When they cannot be saved (the user told), 0 before the
    // search, the project as it was.
    int Do(CDlgProgress* progress, CWnd* notify, int showLimitMessage);
    // Whether this object's last Do refused to search (the user told)
    // before it changed anything: the project's candidates are those of
    // before.
    bool Refused() const { return m_bRefused; }
    // The number of motions of the grid of the project's parameters; 0 for a
    // grid that is refused (a step below 1, a motion step that is 0, infinite
    // or NaN, a pixel scale of 0 or more motions than an int holds).
    int GetSearchCount() const;

    // Ways of stacking, for the tests and the benchmark: the plain
    // reference, or the fast path (pixels that cannot pass skipped before
    // any sorting, small sorts by network, motions stacked ahead by the
    // threads). Both give the same candidates. The fast path is the
    // default.
    enum Engine { kEngineReference = 0, kEngineFast = 1 };
    static void SetEngine(int engine);
    // Threads of the fast path and of the second search's measurements; 0
    // (the default) for every processor the process may run on
    // (DefaultThreadCount).
    static void SetThreadCount(int threads);
    // The threads that setting gives (at least 1).
    static int ThreadCount();
    // Search-frame pixels of one band of a partial read (default 2^20); for
    // the tests of band changes.
    static void SetPartBandPixels(int pixels);

    // Three-way comparison of the merge: negative when a's sort value is
    // greater (a comes first), positive when smaller, 0 when equal.
    static int CompareSortValUp(const CZelSearchResultItem& a, const CZelSearchResultItem& b);

private:
    friend class FirstSearchTestAccess;

    void GetParam();
    void SetParam() {}
    int SearchProc(int q, CSize shift, CDlgProgress* progress, CWnd* notify);
    // A motion stacked ahead by the fast path's threads: SearchProc commits
    // its rows instead of stacking them.
    struct Stacked;
    int SearchProc(int q, CSize shift, CDlgProgress* progress, CWnd* notify, Stacked* stacked);
    void UniqResult(CZelResult& results, int showLimitMessage, int limit);
    void SearchFinish(int showLimitMessage);

    CZelFile& m_project;
    bool m_bRefused = false;  // the last Do's (Refused)
};
