// The parameters of a search project, as kept in its project file. Every
// member is named after its key (m_ and the key; m_b for the yes/no flags),
// and Update reads or writes them section by section in the file's order.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"

// Section [FirstSearch]: the grid of the first search.
class CZelFirstSearch {
public:
    CZelFirstSearch() = default;
    CZelFirstSearch(const CZelFirstSearch&) = default;
    CZelFirstSearch& operator=(const CZelFirstSearch&) = default;
    virtual ~CZelFirstSearch() = default;

    void Update(const CString& file, const CString& section, int save);

    CSize m_Max{100, 100};      // largest shift over the series, pixels
    CSize m_Min{25, 25};        // smallest shift over the series, pixels
    int m_Step = 5;             // grid step, pixels
    double m_MedianSigma = 3.0; // clipping factor
    int m_Threshold = 100;      // detection threshold
    double m_SkySigma = 6.0;
    int m_RejectScope = 20;     // merge radius, pixels
    int m_bRepeatSigmaClipping = 0;
    double m_MinRa = 25.0;      // motions, arcminutes per day
    double m_MaxRa = 25.0;
    double m_MinDc = 25.0;
    double m_MaxDc = 25.0;
    int m_bUseMotion = 1;       // 1 a grid of motions, 0 a grid of shifts
    int m_SearchTargetType = -1;  // -1 none, 1 main-belt object, 2 Kuiper-belt object
    int m_bSearchAround = 0;
    int m_bReadPartImage = 0;
};

// Section [SecondSearch].
class CZelSecondSearch {
public:
    CZelSecondSearch() = default;
    CZelSecondSearch(const CZelSecondSearch&) = default;
    CZelSecondSearch& operator=(const CZelSecondSearch&) = default;
    virtual ~CZelSecondSearch() = default;

    void Update(const CString& file, const CString& section, int save);

    int m_Scope = 3;
    int m_Step = 1;
    int m_ViewMag = -1;
    double m_RejectExtent = 4.0;
    int m_bHighPrec = 0;
};

class CZelParam {
public:
    CZelParam();
    CZelParam(const CZelParam& other);
    // Copies every member but the three [File] strings.
    CZelParam& operator=(const CZelParam& other);
    virtual ~CZelParam() = default;

    // Reads (0) or writes (1) the sections File to Orbit. Writing first sets
    // the [File] strings; nothing is deleted. The file is read once, or
    // written whole in one step: 0 when it cannot be written (the user is
    // told; the old file stays), else 1.
    int Update(const CString& file, int save);
    // 1 when the [File] section names a project file of version 1.0.
    int IsValidFile() const;

    // The motion in arcminutes per day in right ascension and declination
    // that a shift (pixels over the whole series) represents.
    void ShiftToMotion(CSize shift, double* ra, double* dec) const;
    void ShiftToMotionf(const CfSize& shift, double* ra, double* dec) const;

    // [File]
    CString m_Owner;
    CString m_FileID;
    CString m_Version;
    // [General]
    CString m_ID;
    CString m_Note;
    double m_CorrectSec = 0.0;
    double m_ObsStartJd = 0.0;
    double m_ObsEndJd = 0.0;
    // [View]
    double m_CenterRA = 0.0;
    double m_CenterDecl = 0.0;
    double m_AngleX = 0.0;
    double m_AngleY = 0.0;
    double m_PositionAngleOfUp = -1.0;
    double m_PixelResX = -1.0;
    double m_PixelResY = -1.0;
    // [DarkFlat]
    int m_bDarkFlat = 0;
    int m_Binning = 1;
    // [PositionAdjust]
    int m_bPositionAdjust = 0;
    CfPoint m_StdPt;
    int m_SearchPixel = 0;
    // [SkyAdjust]
    int m_bSkyAdjust = 0;
    CRect m_SkyRect;
    double m_SkyMedian = 0.0;
    double m_SkyStddev = 0.0;
    double m_SkyStddevMedian = 0.0;
    // [MaskPattern]
    int m_bMaskPattern = 0;
    int m_MaskValue = 0;
    double m_MaskSkySigma = 5.0;
    CSize m_MaskImageSize;
    int m_bMaskMedianSkyFlat = 1;
    int m_bMaskEachSkyFlat = 0;
    // [FirstSearch]
    int m_bFirstSearch = 0;
    CZelFirstSearch m_FirstSearch;
    // [SecondSearch]
    int m_bSecondSearch = 0;
    CZelSecondSearch m_SecondSearch;
    // [Astrometry]
    int m_bAstrometry = 0;
    int m_bMeasureFirstLast = 0;
    int m_AstrometryArc = 20;
    // [Matching]
    int m_bMatching = 0;
    double m_MatchingLimitingMag = 15.0;
    int m_Catalogue = 0;
    CString m_CatalogueName{"GSC-ACT"};
    int m_StarCountToRemove = 0;
    int m_StarCountToRejectInAstrometry = 0;
    int m_bDistortion = 0;
    double m_MaxResidual = 2.0;
    double m_AstrometricErrorRa = -1.0;
    double m_AstrometricErrorDc = -1.0;
    int m_ComparisonStar = -1;
    // [Orbit]
    int m_bOrbit = 0;
};
