// Where the identification driver shows the results of a run: the result
// dialog in the program, anything else (or nothing) where no one looks, so
// the driver runs headless.
#pragma once

class CElmObsArray;
class CJobInfo;
class CWnd;

class CIdentifyResultView {
public:
    virtual ~CIdentifyResultView() = default;

    // Shows the results modally and returns how the user closed the view
    // (IDOK or IDCANCEL; the driver's result does not depend on it). The
    // job and the results belong to the driver and live for the call; the
    // view may change the results' types and the band letters of their
    // observations, and the job's next personal number. searchCount is the
    // number of observation files of the run.
    virtual int ShowResults(CWnd* parent, CJobInfo& job, CElmObsArray& results, int searchCount) = 0;
};
