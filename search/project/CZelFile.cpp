/*
 * Moves a search project between memory and its INI project file, writes and reads its result
 * files, and works out the disk room and the default settings that follow from its numbers.
 * Loading and saving share one path, Update with a save flag, so the parameters and both image
 * lists use the same keys in either direction. A write opens a CZelProfileSave first, makes its
 * profile calls while that batch is open, and reaches the disk at Commit. m_Path must be set
 * before Update runs, and the folder and result names are derived from it. Loaded images hang on
 * the list entries, so they are released before a list is emptied or reread.
 */
#include "CZelFile.h"

#include "AtomicGroup.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CZelNames.h"
#include "DiskSpace.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "SearchResource.h"
#include "SecondSearchFiles.h"
#include "ZelFileOps.h"
#include "ZelProfile.h"
#include "ZelRound.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Both sections use the same entry keys (EntryKey), so only the section name tells the two lists
// apart in the file.
constexpr const char* kImageSection = "Image";
constexpr const char* kMaskImageSection = "MaskImage";

// The longest span of a project's images that the astrometry interval is
// worked out for, in days.
constexpr double kMaxSeriesDays = 366.0;

// Turns a zero-based index into a one-based key: 0 gives "Image001" and 11 gives "Image012". Three
// digits are a minimum, so index 999 gives "Image1000". WriteResultPos uses the same keys for its
// lines.
CString EntryKey(int index)
{
    CString key;
    key.Format("Image%03d", index + 1);
    return key;
}

int ListCount(const CString& file, const char* section)
{
    // The prefix must stay the one EntryKey puts before its numbers.
    return ReadProfileListCount(file, section, "Image");
}

}  // namespace

// --- Life and state ---------------------------------------------------------------------

CZelFile::CZelFile() = default;

CZelFile::CZelFile(const CZelFile& other) : CZelFile()
{
    *this = other;
}

// Both image lists and m_bImageMasked are left out on purpose. Each project releases the images
// its own entries point to, so entries shared by two projects would be released twice, and the
// flag describes loaded images that do not come along.
CZelFile& CZelFile::operator=(const CZelFile& other)
{
    if (this == &other) {
        return *this;
    }
    m_Param = other.m_Param;
    m_FirstResult = other.m_FirstResult;
    m_SecondResult = other.m_SecondResult;
    m_Path = other.m_Path;
    m_bModified = other.m_bModified;
    return *this;
}

CZelFile::~CZelFile()
{
    m_Image.ReleaseAll();
    m_MaskImage.ReleaseAll();
}

// --- Files of the project -----------------------------------------------------------------

int CZelFile::Open(const CString& path)
{
    // Runs before the existence check and the reads, because finishing an interrupted replacement
    // can change the files they look at.
    second_search_files::Recover(path);
    if (!COmbImageIO::IsFileExist(path)) {
        return 0;
    }
    // Read into a probe first, so a refused project leaves this one as it
    // was.
    {
        CZelFile probe;
        probe.m_Path = path;
        probe.Update(0);
        if (probe.m_Param.IsValidFile() && !probe.CheckNames()) {
            return 0;
        }
    }
    // The file is read a second time instead of assigning the probe, since assignment would leave
    // the probe's image lists behind. The result lists are not touched here; ReadResult fills
    // them.
    m_Path = path;
    Update(0);
    return 1;
}

int CZelFile::New(const CString& path, const CString& id, const CString& note)
{
    if (!CZelNames::CheckId(id)) {
        return 0;
    }
    // The fresh project is made in memory on a copy and written in one
    // step; only then does this project take it.
    {
        // A project file that cannot be written is told, naming it.
        CZelProfileSave batch(path);
        // Emptied before fresh.Update(0), so that the read finds no keys of an older project and
        // the defaults stand.
        batch.Clear();
        CZelFile fresh;
        fresh.m_Path = path;
        fresh.Update(0);
        fresh.m_Param.m_ID = id;
        fresh.m_Param.m_Note = note;
        fresh.Update(1);
        if (!batch.Commit()) {
            return 0;
        }
    }
    // Reached only after the commit, so a failed write leaves this project as it was. Reading back
    // also releases the images loaded for the project held before.
    m_Path = path;
    Update(0);
    m_FirstResult.RemoveAll();
    m_SecondResult.RemoveAll();
    return 1;
}

int CZelFile::Update(int save)
{
    if (m_Path.IsEmpty()) {
        return 0;
    }
    // The file is read once and written once, whole.
    CZelProfileSave file(m_Path);
    m_Param.Update(m_Path, save);
    UpdateImageList(save);
    UpdateMaskImageList(save);
    // A read ends without Commit, so the batch opened above leaves the file untouched.
    return save ? file.Commit() : 1;
}

void CZelFile::TakeStoredValues()
{
    if (m_Path.IsEmpty()) {
        return;
    }
    // Written in memory only (the batch is dropped, the file untouched) and
    // read back: the numbers as the file would hold them, which the next
    // open reads. Texts stay as they are (a file's values lose their
    // blanks), and so do the entries' file names.
    CZelProfileSave file(m_Path);
    m_Param.Update(m_Path, 1);
    UpdateImageList(1);
    UpdateMaskImageList(1);
    // Starts as a copy, so a member that the read does not touch keeps its present value.
    CZelParam stored = m_Param;
    stored.Update(m_Path, 0);
    stored.m_ID = m_Param.m_ID;
    stored.m_Note = m_Param.m_Note;
    stored.m_CatalogueName = m_Param.m_CatalogueName;
    m_Param = stored;
    // The entries are patched one by one. UpdateImageList(0) would release the loaded images and
    // replace the file names too.
    for (int i = 0; i < m_Image.GetSize(); ++i) {
        CZelImageItem item;
        item.UpdateValue(m_Path, kImageSection, EntryKey(i), 0);
        m_Image[i].m_Jd = item.m_Jd;
        m_Image[i].m_Position = item.m_Position;
    }
    for (int i = 0; i < m_MaskImage.GetSize(); ++i) {
        CZelMaskImageItem item;
        item.UpdateValue(m_Path, kMaskImageSection, EntryKey(i), 0);
        m_MaskImage[i].m_SkyMedian = item.m_SkyMedian;
        m_MaskImage[i].m_SkyStddev = item.m_SkyStddev;
    }
}

void CZelFile::UpdateImageList(int save)
{
    if (save) {
        // Without this a list that became shorter would leave old entries behind: going from five
        // images to three would keep Image004 and Image005.
        DeleteProfileSection(m_Path, kImageSection);
        int count = m_Image.GetSize();
        UpdateProfileInt(m_Path, kImageSection, "Count", 0, count, 1);
        for (int i = 0; i < m_Image.GetSize(); ++i) {
            m_Image.ElementAt(i).UpdateValue(m_Path, kImageSection, EntryKey(i), 1);
        }
        return;
    }
    // The images go before the entries, because RemoveAll drops the pointers without deleting what
    // they point to. The masked flag describes those images and is cleared with them.
    m_Image.ReleaseAll();
    m_bImageMasked = 0;
    m_Image.RemoveAll();
    m_Image.SetSize(ListCount(m_Path, kImageSection));
    for (int i = 0; i < m_Image.GetSize(); ++i) {
        m_Image.ElementAt(i).UpdateValue(m_Path, kImageSection, EntryKey(i), 0);
    }
}

void CZelFile::UpdateMaskImageList(int save)
{
    if (save) {
        DeleteProfileSection(m_Path, kMaskImageSection);
        int count = m_MaskImage.GetSize();
        UpdateProfileInt(m_Path, kMaskImageSection, "Count", 0, count, 1);
        for (int i = 0; i < m_MaskImage.GetSize(); ++i) {
            m_MaskImage.ElementAt(i).UpdateValue(m_Path, kMaskImageSection, EntryKey(i), 1);
        }
        return;
    }
    // Also empties the part positions, which belong to the entries about to be replaced.
    RemoveAllMaskImage();
    m_MaskImage.RemoveAll();
    m_MaskImage.SetSize(ListCount(m_Path, kMaskImageSection));
    for (int i = 0; i < m_MaskImage.GetSize(); ++i) {
        m_MaskImage.ElementAt(i).UpdateValue(m_Path, kMaskImageSection, EntryKey(i), 0);
    }
}

int CZelFile::CheckNames() const
{
    if (!CZelNames::CheckId(m_Param.m_ID)) {
        return 0;
    }
    for (const CZelImageItem& e : m_Image) {
        if (!CZelNames::CheckFileName(e.m_FileName)) {
            return 0;
        }
    }
    for (const CZelMaskImageItem& e : m_MaskImage) {
        if (!CZelNames::CheckFileName(e.m_FileName)) {
            return 0;
        }
    }
    return 1;
}

int CZelFile::Close()
{
    RemoveAllImage();
    RemoveAllMaskImage();
    m_Image.RemoveAll();
    m_MaskImage.RemoveAll();
    m_FirstResult.RemoveAll();
    m_SecondResult.RemoveAll();
    m_Path.Empty();
    m_bModified = 0;
    return 1;
}

// --- Names -----------------------------------------------------------------------------------

CString CZelFile::GetFileName() const
{
    return COmbImageIO::GetFileName(m_Path);
}

CString CZelFile::GetPathName() const
{
    return COmbImageIO::GetPathName(m_Path);
}

CString CZelFile::GetImagePathName() const
{
    return ZelJoinPath(GetPathName(), "Image");
}

CString CZelFile::GetMaskPathName() const
{
    return ZelJoinPath(GetPathName(), "Mask");
}

CString CZelFile::GetTempPathName() const
{
    return ZelJoinPath(GetPathName(), "Temp");
}

CString CZelFile::GetLogFileName() const
{
    // SetExtension changes its argument, so it works on a copy and m_Path keeps the project file's
    // name.
    CString path = m_Path;
    COmbImageIO::SetExtension(path, "log");
    return path;
}

CString CZelFile::GetResultFileName() const
{
    return ZelJoinPath(GetPathName(), "result.txt");
}

CString CZelFile::GetResultPosFileName() const
{
    return ZelJoinPath(GetPathName(), "result_pos.txt");
}

CString CZelFile::GetObsFileName() const
{
    return ZelJoinPath(GetPathName(), "obs.txt");
}

CString CZelFile::GetMatchingInfoFileName() const
{
    return ZelJoinPath(GetPathName(), "matching_info.txt");
}

CString CZelFile::GetMatchingResFileName() const
{
    return ZelJoinPath(GetPathName(), "matching_res.txt");
}

// --- Results -------------------------------------------------------------------------------

int CZelFile::ReadResult()
{
    if (!IsOpened()) {
        return 0;
    }
    const CString file = GetResultFileName();
    CPrivateProfileBatch batch(file.str());
    m_FirstResult.Update(file, "FirstSearch", 0);
    m_SecondResult.Update(file, "SecondSearch", 0);
    return 1;
}

int CZelFile::WriteResult()
{
    if (!IsOpened()) {
        return 0;
    }
    const CString file = GetResultFileName();
    CZelProfileSave save(file);
    m_FirstResult.Update(file, "FirstSearch", 1);
    m_SecondResult.Update(file, "SecondSearch", 1);
    return save.Commit();
}

int CZelFile::WriteResultPos()
{
    if (!IsOpened() || m_Image.IsEmpty() || !m_Image.IsTimeSeries()) {
        return 0;
    }
    if (m_SecondResult.IsEmpty()) {
        // No object has a position: an earlier run's file would give the
        // positions of objects that are no more (through the second
        // search's save, when one is open).
        CAtomicGroup::RemoveFile(GetResultPosFileName().str());
        return 0;
    }
    // Written anew as a whole: nothing of the old file is kept.
    const CString file = GetResultPosFileName();
    CZelProfileSave save(file);
    save.Clear();
    for (int i = 0; i < m_SecondResult.GetSize(); ++i) {
        const CZelSearchResultItem& object = m_SecondResult[i];
        CString section;
        // Numbered from 1: the third object of ID "ABC" gets the section "ABC-003". RenamePosTxt
        // relies on this form, as it replaces what stands before the first "-".
        section.Format("%s-%03d", m_Param.m_ID.GetString(), i + 1);
        int count = m_Image.GetSize();
        UpdateProfileInt(file, section, "Count", 0, count, 1);
        int q = 0;
        CfSize abs;
        // Splits the signed motion into a quadrant and absolute components, the form
        // SearchToImagef takes. The motion is the same for every image, so once per object is
        // enough.
        CZelMaskImage::ShiftXYToQuadrantf(object.m_Shift, &q, &abs);
        for (int j = 0; j < m_Image.GetSize(); ++j) {
            const CZelImageItem& image = m_Image[j];
            // SearchToImagef converts the point in place, so each image must start again from the
            // object's search-frame position.
            CfPoint p = object.m_Pos;
            m_Image.SearchToImagef(j, q, abs, &p);
            CString value;
            value.Format("%s, %s, %.2f, %.2f", image.m_FileName.GetString(), ZelJdText(image.m_Jd).GetString(), p.fx,
                         p.fy);
            WritePrivateProfileString(section, EntryKey(j), value, file);
        }
    }
    return save.Commit();
}

// --- Disk space -----------------------------------------------------------------------------

ULONGLONG CZelFile::CalcImageFileSize(int width, int height)
{
    // A negative size counts as 0, and widening before the product keeps large images from
    // overflowing an int.
    const ULONGLONG w = width > 0 ? static_cast<ULONGLONG>(width) : 0;
    const ULONGLONG h = height > 0 ? static_cast<ULONGLONG>(height) : 0;
    // Rounds up to whole units of 32768 bytes, with at least one unit. For 1024 x 1024, 2097152 +
    // 2879 = 2100031 holds 64 full units, so the result is 65 * 32768 = 2129920.
    return ((2 * w * h + 2879) / 32768 + 1) * 32768;
}

CString CZelFile::FormatThousands(ULONGLONG value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A comma goes in where the digits still to come form whole groups of three. "1234567"
        // gets one with 6 digits left and one with 3 left, giving "1,234,567"; k > 0 keeps
        // "123456" from starting with a comma.
        if (k > 0 && (digits.size() - k) % 3 == 0) {
            out += ',';
        }
        out += digits[k];
    }
    return CString(out);
}

int CZelFile::IsEnoughDiskSpace(const CString& imageFile, int count) const
{
    COmbImage header;
    CReadParam param;
    param.SetFileTypeDefaulted(imageFile);
    if (!COmbImageIO::ReadHeader(&header, imageFile, &param)) {
        AfxMessageBox(IDS_ZEL_CANNOT_READ_IMAGE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // A negative count is raised to 0 first, as the unsigned conversion would turn it into a huge
    // need.
    const ULONGLONG need =
        CalcImageFileSize(header.GetWidth(), header.GetHeight()) * static_cast<ULONGLONG>(std::max(count, 0));
    const CString volume = GetVolumePathName(GetImagePathName());
    ULONGLONG free = 0;
    if (!GetDiskFreeSpaceEx(volume, &free, nullptr, nullptr)) {
        free = 0;  // a volume that cannot be asked has no room to count on
    }
    if (free >= need) {
        return 1;
    }
    // The drive as Windows names it ("C:"), or the volume's folder.
    CString drive = volume;
    if (drive.GetLength() == 3 && drive[1] == ':') {
        drive = drive.Left(2);
    }
    CString text;
    // The subtraction cannot wrap, since free is below need here. The shift gives whole KB rounded
    // down: 1129920 bytes short shows as "1,103".
    text.Format(IDS_ZEL_DISK_SHORT, drive.GetString(), FormatThousands((need - free) >> 10).GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// --- Defaults ---------------------------------------------------------------------------------

double CZelFile::MeanRes() const
{
    // Callers test the result with > 0.0, which sends zero, negative and NaN resolutions alike to
    // their fixed fallback.
    return (m_Param.m_PixelResX + m_Param.m_PixelResY) / 2.0;
}

int CZelFile::CalcMaskValue(double k) const
{
    return ZelRound(k * m_Param.m_SkyStddev + m_Param.m_SkyMedian);
}

int CZelFile::CalcThreshold(double k) const
{
    return ZelRound(k * m_Param.m_SkyStddevMedian);
}

int CZelFile::CalcStep() const
{
    const double meanRes = MeanRes();
    if (meanRes > 0.0) {
        // The cap is applied before the conversion, so a tiny resolution cannot give a value too
        // large for an int. A mean of 0.6 gives 16.67, so 16; 0.4 gives 25, capped to 20.
        return display_policy::TruncToInt(std::min(10.0 / meanRes, 20.0));
    }
    // Equals the formula at a mean resolution of 2.0. The fallbacks in CalcRejectScope and
    // CalcRejectExtent match their own formulas at that same value, so the three belong together
    // when one is changed.
    return 5;
}

int CZelFile::CalcRejectScope(int step) const
{
    const double meanRes = MeanRes();
    if (meanRes > 0.0) {
        return ZelRound(8.0 * step / meanRes);
    }
    return 4 * step;
}

int CZelFile::CalcScope() const
{
    // Dividing by 2.0 keeps the half for the rounding: a step of 15 gives 7.5, so 8.
    return ZelRound(m_Param.m_FirstSearch.m_Step / 2.0);
}

double CZelFile::CalcRejectExtent() const
{
    const double meanRes = MeanRes();
    if (meanRes > 0.0) {
        // The cap takes effect for mean resolutions below 1.6.
        return std::min(8.0 / meanRes, 5.0);
    }
    return 4.0;
}

int CZelFile::CalcAstrometryArc() const
{
    double span = m_Image.IsEmpty() ? 0.0 : m_Image[m_Image.GetSize() - 1].m_Jd - m_Image[0].m_Jd;
    // A list out of order, without times, or spanning more than a year (no
    // series of one field does) has no interval to offer.
    if (!(span > 0.0) || !(span <= kMaxSeriesDays)) {
        // The negated comparisons above also catch a NaN span, which would pass plain tests for <=
        // 0 or > the limit.
        span = 0.0;
    }
    // The span is in days, so 240 per day is a sixth of its 1440 minutes. A span of 0.1 day is 144
    // minutes and a is 24, which the next step rounds to 20.
    const double a = span * 240.0;
    if (a >= 10.0) {
        return ZelRound(a * 0.1) * 10;
    }
    // The lower bound of 1 gives way to the span itself, so the interval never exceeds it. A span
    // of 0.02 day gives a = 4.8 and the result 5; 0.0005 day is 0.72 minutes, which truncates to
    // 0, and a zero span ends at 0 the same way.
    return std::min(std::max(1, ZelRound(a)), display_policy::TruncToInt(span * 1440.0));
}
