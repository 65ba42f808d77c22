// One identification result (an orbit and the observations it explains)
// and the list of results of a run.
#pragma once

#include "CArray.h"
#include "CCometElm.h"
#include "CMPCObs.h"
#include "CObject.h"
#include "CString.h"

class CElmObs : public CObject {
public:
    CElmObs() = default;
    CElmObs(const CElmObs&) = delete;
    CElmObs& operator=(const CElmObs&) = delete;
    ~CElmObs() override = default;  // the observation array deletes its copies

    CString m_strName;            // the object's name, empty until the user names it
    CMPCObsArray m_Obs;           // copies of the observations the orbit explains
    CCometElm m_Elm;              // the orbit, its type and the designations it links
    double m_dMeanResidual = -1.0;  // arcseconds; -1 until set

    // How the orbit was found: fitted by least squares to every
    // observation; a three-observation trial that least squares could not
    // improve; or the distance scan's orbit, which rests on an assumed
    // distance of the last observation and is never improved.
    static constexpr int kFitted = 0;
    static constexpr int kTrialOnly = 1;
    static constexpr int kAssumedDistance = 2;
    int m_nFit = kFitted;
    // The orbit that fits the lines of a short arc best is unbound: the
    // result (a hyperbola where no ellipse fits within the lines' noise,
    // else the ellipse kept) is marked, since a few nights rarely tell a
    // comet from a minor planet.
    bool m_bUnboundFitsBest = false;
    // The result shares a detection (an object of a search) with a result
    // that fits its lines better: at most one of the two is one body.
    bool m_bSharesDetection = false;
};

// Results in the order in which their combinations were enumerated. The
// array owns its elements: its destructor and DeleteAll delete them.
class CElmObsArray : public CArray<CElmObs*> {
public:
    CElmObsArray() = default;
    CElmObsArray(const CElmObsArray&) = delete;
    CElmObsArray& operator=(const CElmObsArray&) = delete;
    ~CElmObsArray() override { DeleteAll(); }

    void DeleteAll()
    {
        for (CElmObs* e : *this) {
            delete e;
        }
        RemoveAll();
    }
};
