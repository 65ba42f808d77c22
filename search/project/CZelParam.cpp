/*
 * Holds the settings of a search project: moves them between memory and the project file, copies
 * them, recognises the file's kind and turns a pixel shift into a motion on the sky. Reading and
 * writing share one path, Update, whose save argument picks the direction, so section, key, format
 * and default of a setting stand in one place. After reading, IsValidFile judges the identity
 * strings that Update has loaded. The motion methods depend on the observation times, pixel scales
 * and position angle being set.
 */
#include "CZelParam.h"

#include "CLocale.h"
#include "ZelProfile.h"

#include <cmath>

// The section name comes from the caller, and the direction from save. The value before each
// member is the key's default, and the format strings set the precision kept in the file: with
// "%.1f" a sigma of 2.75 comes back with one decimal only. Renaming a key cuts off the values
// stored under the old name.
void CZelFirstSearch::Update(const CString& file, const CString& section, int save)
{
    const char* f = file;
    const char* s = section;
    UpdateProfileSize(f, s, "Min", CSize(-20, -10), m_Min, save);
    UpdateProfileSize(f, s, "Max", CSize(-20, -10), m_Max, save);
    UpdateProfileInt(f, s, "Step", 5, m_Step, save);
    UpdateProfileDouble(f, s, "MedianSigma", "%.1f", 3.0, m_MedianSigma, save);
    UpdateProfileInt(f, s, "Threshold", 100, m_Threshold, save);
    UpdateProfileDouble(f, s, "SkySigma", "%.1f", 6.0, m_SkySigma, save);
    UpdateProfileInt(f, s, "RejectScope", 20, m_RejectScope, save);
    UpdateProfileBool(f, s, "RepeatSigmaClipping", 1, m_bRepeatSigmaClipping, save);
    UpdateProfileDouble(f, s, "MinRa", "%5.1f", 10.0, m_MinRa, save);
    UpdateProfileDouble(f, s, "MaxRa", "%5.1f", 10.0, m_MaxRa, save);
    UpdateProfileDouble(f, s, "MinDc", "%5.1f", 5.0, m_MinDc, save);
    UpdateProfileDouble(f, s, "MaxDc", "%5.1f", 5.0, m_MaxDc, save);
    UpdateProfileBool(f, s, "UseMotion", 1, m_bUseMotion, save);
    UpdateProfileInt(f, s, "SearchTargetType", -1, m_SearchTargetType, save);
    UpdateProfileBool(f, s, "SearchAround", 0, m_bSearchAround, save);
    UpdateProfileBool(f, s, "ReadPartImage", 0, m_bReadPartImage, save);
}

// Step also exists in the first search, with a default of 5 instead of 1; only the section name
// keeps the two apart, so both objects must not share a section.
void CZelSecondSearch::Update(const CString& file, const CString& section, int save)
{
    const char* f = file;
    const char* s = section;
    UpdateProfileInt(f, s, "Scope", 3, m_Scope, save);
    UpdateProfileInt(f, s, "Step", 1, m_Step, save);
    UpdateProfileInt(f, s, "ViewMag", -1, m_ViewMag, save);
    UpdateProfileDouble(f, s, "RejectExtent", "%.2f", 4.0, m_RejectExtent, save);
    UpdateProfileBool(f, s, "HighPrec", 0, m_bHighPrec, save);
}

// The starting point matches the default that Update uses for StdPt, so a new object and a file
// without that key agree.
CZelParam::CZelParam() : m_StdPt(-1, -1) {}

// Default construction comes first because the assignment leaves the three [File] strings alone.
// The copy therefore has the strings of a new object, and IsValidFile on it says nothing about the
// source.
CZelParam::CZelParam(const CZelParam& other) : CZelParam()
{
    *this = other;
}

// Copies member by member, so a new setting must be added here as well as in Update; otherwise it
// would be saved correctly but missing from copies.
CZelParam& CZelParam::operator=(const CZelParam& other)
{
    if (this == &other) {
        return *this;
    }
    // Everything but the [File] strings, which say what the file is.
    const CString owner = m_Owner;
    const CString fileId = m_FileID;
    const CString version = m_Version;
    m_ID = other.m_ID;
    m_Note = other.m_Note;
    m_CorrectSec = other.m_CorrectSec;
    m_ObsStartJd = other.m_ObsStartJd;
    m_ObsEndJd = other.m_ObsEndJd;
    m_CenterRA = other.m_CenterRA;
    m_CenterDecl = other.m_CenterDecl;
    m_AngleX = other.m_AngleX;
    m_AngleY = other.m_AngleY;
    m_PositionAngleOfUp = other.m_PositionAngleOfUp;
    m_PixelResX = other.m_PixelResX;
    m_PixelResY = other.m_PixelResY;
    m_bDarkFlat = other.m_bDarkFlat;
    m_Binning = other.m_Binning;
    m_bPositionAdjust = other.m_bPositionAdjust;
    m_StdPt = other.m_StdPt;
    m_SearchPixel = other.m_SearchPixel;
    m_bSkyAdjust = other.m_bSkyAdjust;
    m_SkyRect = other.m_SkyRect;
    m_SkyMedian = other.m_SkyMedian;
    m_SkyStddev = other.m_SkyStddev;
    m_SkyStddevMedian = other.m_SkyStddevMedian;
    m_bMaskPattern = other.m_bMaskPattern;
    m_MaskValue = other.m_MaskValue;
    m_MaskSkySigma = other.m_MaskSkySigma;
    m_MaskImageSize = other.m_MaskImageSize;
    m_bMaskMedianSkyFlat = other.m_bMaskMedianSkyFlat;
    m_bMaskEachSkyFlat = other.m_bMaskEachSkyFlat;
    m_bFirstSearch = other.m_bFirstSearch;
    m_FirstSearch = other.m_FirstSearch;
    m_bSecondSearch = other.m_bSecondSearch;
    m_SecondSearch = other.m_SecondSearch;
    m_bAstrometry = other.m_bAstrometry;
    m_bMeasureFirstLast = other.m_bMeasureFirstLast;
    m_AstrometryArc = other.m_AstrometryArc;
    m_bMatching = other.m_bMatching;
    m_MatchingLimitingMag = other.m_MatchingLimitingMag;
    m_Catalogue = other.m_Catalogue;
    m_CatalogueName = other.m_CatalogueName;
    m_StarCountToRemove = other.m_StarCountToRemove;
    m_StarCountToRejectInAstrometry = other.m_StarCountToRejectInAstrometry;
    m_bDistortion = other.m_bDistortion;
    m_MaxResidual = other.m_MaxResidual;
    m_AstrometricErrorRa = other.m_AstrometricErrorRa;
    m_AstrometricErrorDc = other.m_AstrometricErrorDc;
    m_ComparisonStar = other.m_ComparisonStar;
    m_bOrbit = other.m_bOrbit;
    m_Owner = owner;
    m_FileID = fileId;
    m_Version = version;
    return *this;
}

// Reads or writes all settings. When reading, the result is 1 whatever the file contains, so the
// caller has to ask IsValidFile whether it was a project file; when saving, the result is that of
// the commit.
int CZelParam::Update(const CString& file, int save)
{
    const char* f = file;
    // One read or one write of the file, whole.
    CZelProfileSave batch(f);
    // The identity is set afresh before each save, whatever was loaded earlier, so that the
    // written file meets the conditions of IsValidFile. These strings and that test must change
    // together.
    if (save) {
        m_Owner = "Varkolin";
        m_FileID = "SearchIDFile";
        m_Version = "1.0";
    }
    UpdateProfileString(f, "File", "Owner", "", m_Owner, save);
    UpdateProfileString(f, "File", "ID", "", m_FileID, save);
    UpdateProfileString(f, "File", "Version", "", m_Version, save);

    UpdateProfileString(f, "General", "ID", "", m_ID, save);
    UpdateProfileString(f, "General", "Note", "", m_Note, save);
    UpdateProfileDouble(f, "General", "CorrectSec", "%.1f", 0.0, m_CorrectSec, save);
    // The "%f" format keeps six decimals of a day, a step of about 0.09 seconds, which limits how
    // exactly the time span used by ShiftToMotionf survives a save.
    UpdateProfileDouble(f, "General", "ObsStartJd", "%f", 0.0, m_ObsStartJd, save);
    UpdateProfileDouble(f, "General", "ObsEndJd", "%f", 0.0, m_ObsEndJd, save);

    UpdateProfileDouble(f, "View", "CenterRA", "%.7f", 0.0, m_CenterRA, save);
    UpdateProfileDouble(f, "View", "CenterDecl", "%.7f", 0.0, m_CenterDecl, save);
    UpdateProfileDouble(f, "View", "AngleX", "%.7f", 0.0, m_AngleX, save);
    UpdateProfileDouble(f, "View", "AngleY", "%.7f", 0.0, m_AngleY, save);
    UpdateProfileDouble(f, "View", "PositionAngleOfUp", "%.2f", -1.0, m_PositionAngleOfUp, save);
    // A real pixel scale cannot be negative, so -1.0 stays recognisable as not set.
    UpdateProfileDouble(f, "View", "PixelResX", "%.2f", -1.0, m_PixelResX, save);
    UpdateProfileDouble(f, "View", "PixelResY", "%.2f", -1.0, m_PixelResY, save);

    // From here on each section opens with a flag that bears the section's own name, so DarkFlat
    // appears once as section and once as key.
    UpdateProfileBool(f, "DarkFlat", "DarkFlat", 0, m_bDarkFlat, save);
    UpdateProfileInt(f, "DarkFlat", "Binning", 1, m_Binning, save);

    UpdateProfileBool(f, "PositionAdjust", "PositionAdjust", 0, m_bPositionAdjust, save);
    UpdateProfilePoint(f, "PositionAdjust", "StdPt", CfPoint(-1, -1), m_StdPt, save);
    UpdateProfileInt(f, "PositionAdjust", "SearchPixel", 0, m_SearchPixel, save);

    UpdateProfileBool(f, "SkyAdjust", "SkyAdjust", 0, m_bSkyAdjust, save);
    UpdateProfileRect(f, "SkyAdjust", "SkyRect", m_SkyRect, save);
    UpdateProfileDouble(f, "SkyAdjust", "SkyMedian", "%.2f", 0.0, m_SkyMedian, save);
    UpdateProfileDouble(f, "SkyAdjust", "SkyStddev", "%.2f", 0.0, m_SkyStddev, save);
    UpdateProfileDouble(f, "SkyAdjust", "SkyStddevMedian", "%.2f", 0.0, m_SkyStddevMedian, save);

    UpdateProfileBool(f, "MaskPattern", "MaskPattern", 0, m_bMaskPattern, save);
    UpdateProfileInt(f, "MaskPattern", "MaskValue", 0, m_MaskValue, save);
    UpdateProfileDouble(f, "MaskPattern", "MaskSkySigma", "%.1f", 5.0, m_MaskSkySigma, save);
    UpdateProfileSize(f, "MaskPattern", "MaskImageSize", CSize(0, 0), m_MaskImageSize, save);
    UpdateProfileBool(f, "MaskPattern", "MaskMedianSkyFlat", 1, m_bMaskMedianSkyFlat, save);
    UpdateProfileBool(f, "MaskPattern", "MaskEachSkyFlat", 0, m_bMaskEachSkyFlat, save);

    UpdateProfileBool(f, "FirstSearch", "FirstSearch", 0, m_bFirstSearch, save);
    // The nested object writes into the same section as the flag above, so none of its keys may be
    // called FirstSearch.
    m_FirstSearch.Update(file, "FirstSearch", save);

    UpdateProfileBool(f, "SecondSearch", "SecondSearch", 0, m_bSecondSearch, save);
    m_SecondSearch.Update(file, "SecondSearch", save);

    UpdateProfileBool(f, "Astrometry", "Astrometry", 0, m_bAstrometry, save);
    UpdateProfileBool(f, "Astrometry", "MeasureFirstLast", 0, m_bMeasureFirstLast, save);
    UpdateProfileInt(f, "Astrometry", "AstrometryArc", 20, m_AstrometryArc, save);

    UpdateProfileBool(f, "Matching", "Matching", 0, m_bMatching, save);
    UpdateProfileDouble(f, "Matching", "MatchingLimitingMag", "%.1f", 15.0, m_MatchingLimitingMag, save);
    UpdateProfileInt(f, "Matching", "Catalogue", 0, m_Catalogue, save);
    UpdateProfileString(f, "Matching", "CatalogueName", "GSC-ACT", m_CatalogueName, save);
    UpdateProfileInt(f, "Matching", "StarCountToRemove", 0, m_StarCountToRemove, save);
    UpdateProfileInt(f, "Matching", "StarCountToRejectInAstrometry", 0, m_StarCountToRejectInAstrometry, save);
    UpdateProfileBool(f, "Matching", "Distortion", 0, m_bDistortion, save);
    UpdateProfileDouble(f, "Matching", "MaxResidual", "%.1f", 2.0, m_MaxResidual, save);
    UpdateProfileDouble(f, "Matching", "AstrometricErrorRa", "%.2f", -1.0, m_AstrometricErrorRa, save);
    UpdateProfileDouble(f, "Matching", "AstrometricErrorDc", "%.2f", -1.0, m_AstrometricErrorDc, save);
    UpdateProfileInt(f, "Matching", "ComparisonStar", -1, m_ComparisonStar, save);

    UpdateProfileBool(f, "Orbit", "Orbit", 0, m_bOrbit, save);
    return save ? batch.Commit() : 1;
}

// Owner and ID must match exactly, including case. The version is compared as a number, so "1.0"
// and "1.00" both pass while "1.1" does not; 1.0 is exact in binary, which makes the == comparison
// reliable.
int CZelParam::IsValidFile() const
{
    return (m_Owner.Compare("Varkolin") == 0 && m_FileID.Compare("SearchIDFile") == 0 &&
            clocale_io::AtoF(m_Version) == 1.0)
               ? 1
               : 0;
}

// Whole-pixel shifts go through the floating-point version, so both follow one formula.
void CZelParam::ShiftToMotion(CSize shift, double* ra, double* dec) const
{
    ShiftToMotionf(CfSize(static_cast<double>(shift.cx), static_cast<double>(shift.cy)), ra, dec);
}

// Turns a shift over the whole observation into a motion per day. With pixel scales in arcseconds
// the result is in arcminutes per day, and ra is arc on the sky, not divided by the cosine of the
// declination. Either pointer may be null. The start and end times must differ, since their span
// is a divisor.
void CZelParam::ShiftToMotionf(const CfSize& shift, double* ra, double* dec) const
{
    const double span = m_ObsEndJd - m_ObsStartJd;
    // Image y grows downwards, hence the minus sign in dec. At angle 0, a shift of (0, -30) with
    // scale 2.0 over 0.05 days gives y = -60 and dec = 60 / 0.05 / 60 = 20. At angle 90, theta is
    // -90 degrees and the same shift gives ra = 20 and dec practically 0.
    const double theta = -m_PositionAngleOfUp * M_PI / 180.0;
    const double x = shift.fcx * m_PixelResX;
    const double y = shift.fcy * m_PixelResY;
    if (ra) {
        *ra = (y * std::sin(theta) - x * std::cos(theta)) / span / 60.0;
    }
    if (dec) {
        *dec = -(x * std::sin(theta) + y * std::cos(theta)) / span / 60.0;
    }
}
