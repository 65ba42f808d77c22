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
    // What the lines leave open. The window of the noise holds every orbit
    // that fits the lines as well as they can tell: how far apart its
    // orbits show the body a month after the last line (arcseconds;
    // infinity where the lines are too few to bound it), and whether it
    // holds both ellipses and unbound orbits. Where they part by more than
    // kFreeSpread or it holds both, the lines leave the orbit free, and
    // which orbit of the window is kept is the prior's choice: the best fit,
    // the roundest ellipse of a minor planet's shape, the best-fitting
    // asteroid shape (where the best grazes the Sun), or the parabola.
    static constexpr double kFreeSpread = 1000.0;
    static constexpr int kLeastSquares = 0;
    static constexpr int kRoundest = 1;
    static constexpr int kParabola = 2;
    static constexpr int kAsteroid = 3;
    double m_dSpread = 0.0;
    bool m_bBoundAndUnbound = false;
    int m_nChoice = kLeastSquares;
    bool LeftFree() const { return m_dSpread > kFreeSpread || m_bBoundAndUnbound; }
    // Marked '?' in the result list: not fitted by least squares, or left
    // free by the lines.
    bool Uncertain() const { return m_nFit != kFitted || LeftFree(); }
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
