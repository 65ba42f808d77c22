#include "CSecondSearch.h"

#include "CDlgProgress.h"
#include "CImgPhotometry.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CRegistry.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "DisplayPolicy.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchResource.h"
#include "ZelRound.h"
#include "ZelStack.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Parameters of the running second search.
int s_scope = 3;
int s_step = 1;
int s_highPrec = 0;
double s_rejectExtent = 4.0;
int s_cutOutSize = 24;
int s_plainLog = 0;

constexpr int kMaxRounds = 9;
constexpr int kMaxObjects = 999;

HWND HandleOf(CWnd* wnd)
{
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

void AddLog(CWnd* notify, const CString& text)
{
    SendMessage(HandleOf(notify), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("2ND"),
                reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
}

// Pumps the dialog's messages; true when the user has cancelled.
bool Canceled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

bool IsNear(CSize s)
{
    return (s.cx == 0 && std::abs(s.cy) <= 1) || (s.cy == 0 && std::abs(s.cx) <= 1);
}

// Deletes the files of folder named prefix + id + "-" + three digits +
// ".fts", without regard to ASCII case.
void DeleteCutOuts(const CString& folder, const CString& id, const char* prefix)
{
    namespace fs = std::filesystem;
    auto lower = [](std::string s) {
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    const std::string head = lower(std::string(prefix) + id.str() + "-");
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder.str(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = lower(it->path().filename().string());
        if (name.size() == head.size() + 7 && name.compare(0, head.size(), head) == 0 &&
            name.compare(head.size() + 3, 4, ".fts") == 0 && std::isdigit(static_cast<unsigned char>(name[head.size()])) &&
            std::isdigit(static_cast<unsigned char>(name[head.size() + 1])) &&
            std::isdigit(static_cast<unsigned char>(name[head.size() + 2]))) {
            doomed.push_back(it->path());
        }
    }
    for (const auto& p : doomed) {
        fs::remove(p, ec);
    }
}

}  // namespace

int CSecondSearch::CutOutSize(double pixelResX, double pixelResY)
{
    if (!(pixelResX > 0.01) || !(pixelResY > 0.01)) {
        return 96;
    }
    const double sum = pixelResX + pixelResY;
    if (128.0 / sum < 24.0) {
        return 24;
    }
    return std::min(2 * display_policy::TruncToInt(128.0 / (2.0 * sum)), 96);
}

double CSecondSearch::Bilinear(const COmbImage& image, double x, double y)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    int x0 = display_policy::TruncToInt(x);
    int y0 = display_policy::TruncToInt(y);
    if (x >= w - 1) {
        x0 = w - 2;
        x = w - 1;
    }
    if (y >= h - 1) {
        y0 = h - 2;
        y = h - 1;
    }
    const double fx = x - x0;
    const double fy = y - y0;
    auto p = [&](int px, int py) { return static_cast<double>(image.GetPixelGrayRaw(px, py, 0)); };
    if (fx == 0.0 && fy == 0.0) {
        return p(x0, y0);
    }
    return (p(x0 + 1, y0) * fx + p(x0, y0) * (1.0 - fx)) * (1.0 - fy) +
           fy * (p(x0 + 1, y0 + 1) * fx + p(x0, y0 + 1) * (1.0 - fx));
}

void CSecondSearch::GetParam()
{
    const CZelParam& param = m_project.m_Param;
    s_scope = param.m_SecondSearch.m_Scope;
    s_step = param.m_SecondSearch.m_Step;
    s_highPrec = param.m_SecondSearch.m_bHighPrec;
    s_rejectExtent = param.m_SecondSearch.m_RejectExtent;
    s_cutOutSize = CutOutSize(param.m_PixelResX, param.m_PixelResY);
    s_plainLog = param.m_FirstSearch.m_bUseMotion ? 0 : 1;
}

CString CSecondSearch::CutOutName(int number, bool work) const
{
    CString name;
    name.Format("%s%s-%03d.fts", work ? "~" : "", m_project.m_Param.m_ID.str().c_str(), number);
    return ZelJoinPath(m_project.GetTempPathName(), name);
}

int CSecondSearch::ClippedValue(double* work, int n) const
{
    const int kept = ZelSigmaClip(work, n, m_project.m_Param.m_FirstSearch.m_MedianSigma,
                                  m_project.m_Param.m_FirstSearch.m_bRepeatSigmaClipping);
    return kept > 0 ? display_policy::TruncToInt(work[kept / 2]) : 0;
}

int CSecondSearch::CellValue(int q, CSize shift, CPoint pos, double* work) const
{
    const CZelMaskImage& masks = m_project.m_MaskImage;
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    const double sky = m_project.m_Param.m_SkyMedian;
    const int n = masks.GetSize();
    for (int k = 0; k < n; ++k) {
        CPoint p = pos;
        CRect rect;
        if (m_project.m_Image.GetMaskSearchRect(k, q, shift, maskSize, &rect)) {
            p.Offset(rect.left, rect.top);
        }
        const COmbImage* image = masks[k].m_pImage;
        double v = sky;
        // Inside the mask size and inside the image as loaded.
        if (p.x >= 0 && p.y >= 0 && p.x < maskSize.cx && p.y < maskSize.cy && p.x < image->GetWidth() &&
            p.y < image->GetHeight()) {
            const double raw = image->GetPixelGrayRaw(static_cast<int>(p.x), static_cast<int>(p.y), 0) *
                                   image->GetBScale() +
                               image->GetBZero();
            if (raw > 0.0) {
                v = raw;
            }
        }
        work[k] = v;
    }
    return ClippedValue(work, n);
}

int CSecondSearch::CellValuef(int q, const CfSize& shift, const CfPoint& pos, double* work) const
{
    const CZelMaskImage& masks = m_project.m_MaskImage;
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    const double sky = m_project.m_Param.m_SkyMedian;
    const int n = masks.GetSize();
    for (int k = 0; k < n; ++k) {
        CfPoint p = pos;
        m_project.m_Image.SearchToMaskf(k, q, shift, &p);
        const COmbImage* image = masks[k].m_pImage;
        const int ix = display_policy::TruncToInt(p.fx);
        const int iy = display_policy::TruncToInt(p.fy);
        double v = sky;
        if (ix >= 0 && iy >= 0 && ix < maskSize.cx && iy < maskSize.cy && ix < image->GetWidth() &&
            iy < image->GetHeight()) {
            const double raw = Bilinear(*image, p.fx, p.fy);
            if (raw > 0.0) {
                v = raw;
            }
        }
        work[k] = v;
    }
    return ClippedValue(work, n);
}

int CSecondSearch::SearchProc(int* q, CSize* shift, CPoint* pos, int* peak, CDlgProgress* progress, CWnd* notify)
{
    const HWND hwnd = HandleOf(notify);
    std::vector<double> work(static_cast<size_t>(m_project.m_MaskImage.GetSize()));
    std::vector<int> offsets;
    for (int s = -s_scope; s <= s_scope; s += s_step) {
        offsets.push_back(s);
    }
    bool first = true;
    int best = 0;
    int bestSx = 0, bestSy = 0, bestPx = 0, bestPy = 0;
    int lastPercent = -1;
    for (const int sy : offsets) {
        for (const int sx : offsets) {
            int cq = *q;
            CSize cs(shift->cx + sx, shift->cy + sy);
            CZelMaskImage::NormalizeQuadrant(&cq, &cs);
            for (int py = -s_scope; py <= s_scope; ++py) {
                for (int px = -s_scope; px <= s_scope; ++px) {
                    const int v = CellValue(cq, cs, CPoint(pos->x + px, pos->y + py), work.data());
                    if (first || v > best) {
                        first = false;
                        best = v;
                        bestSx = sx;
                        bestSy = sy;
                        bestPx = px;
                        bestPy = py;
                    }
                }
            }
        }
        const int percent = (s_scope + sy) * 100 / (2 * s_scope);
        if (percent != lastPercent) {
            lastPercent = percent;
            SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
            if (progress && m_project.m_FirstResult.GetSize() == 1) {
                progress->SetProgressPos(1, percent);
            }
        }
        if (Canceled(progress)) {
            return 0;
        }
    }
    CSize moved(shift->cx + bestSx, shift->cy + bestSy);
    CZelMaskImage::NormalizeQuadrant(q, &moved);
    *shift = moved;
    pos->Offset(bestPx, bestPy);
    *peak = ZelRound(best - m_project.m_Param.m_SkyMedian);
    return 1;
}

int CSecondSearch::SearchProcf(int* q, CfSize* shift, CfPoint* pos, int* peak, CDlgProgress* progress,
                               CWnd* notify)
{
    const HWND hwnd = HandleOf(notify);
    std::vector<double> work(static_cast<size_t>(m_project.m_MaskImage.GetSize()));
    bool first = true;
    int best = 0;
    int bestSx = 0, bestSy = 0, bestPx = 0, bestPy = 0;
    for (int sy = -7; sy <= 7; ++sy) {
        for (int sx = -7; sx <= 7; ++sx) {
            int cq = *q;
            CfSize cs(shift->fcx + sx * 0.1, shift->fcy + sy * 0.1);
            CZelMaskImage::NormalizeQuadrantf(&cq, &cs);
            for (int py = -14; py <= 14; ++py) {
                for (int px = -14; px <= 14; ++px) {
                    const CfPoint cp(pos->fx + px * 0.1, pos->fy + py * 0.1);
                    const int v = CellValuef(cq, cs, cp, work.data());
                    if (first || v > best) {
                        first = false;
                        best = v;
                        bestSx = sx;
                        bestSy = sy;
                        bestPx = px;
                        bestPy = py;
                    }
                }
            }
        }
        const int percent = (sy + 7) * 100 / 14;
        SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
        if (progress && m_project.m_FirstResult.GetSize() == 1) {
            progress->SetProgressPos(1, percent);
        }
        if (Canceled(progress)) {
            return 0;
        }
    }
    CfSize moved(shift->fcx + bestSx * 0.1, shift->fcy + bestSy * 0.1);
    CZelMaskImage::NormalizeQuadrantf(q, &moved);
    *shift = moved;
    *pos = CfPoint(pos->fx + bestPx * 0.1, pos->fy + bestPy * 0.1);
    *peak = ZelRound(best - m_project.m_Param.m_SkyMedian);
    return 1;
}

int CSecondSearch::Do(CDlgProgress* progress, CWnd* notify)
{
    GetParam();
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    if (s_scope < 1 || s_step < 1) {
        AfxMessageBox(IDS_SECOND_SEARCH_BAD_SCOPE);
        return 0;
    }
    if (!m_project.IsMaskImageReaded()) {
        AfxMessageBox(IDS_ZEL_CANNOT_READ_IMAGE);
        return 0;
    }
    if (maskSize.cx < 2 || maskSize.cy < 2) {
        AfxMessageBox(IDS_ZEL_MASK_TOO_SMALL);
        return 0;
    }
    const HWND hwnd = HandleOf(notify);
    const CString temp = m_project.GetTempPathName();
    DeleteCutOuts(temp, m_project.m_Param.m_ID, "");
    DeleteCutOuts(temp, m_project.m_Param.m_ID, "~");
    m_project.m_SecondResult.RemoveAll();
    SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_START, 0);

    double levelLow = 2.0;
    double levelHigh = 4.0;
    CRegistry::UpdateReg("Dialog\\SecondSearch", "ResultImgLevelLow", 2.0, levelLow, 0);
    CRegistry::UpdateReg("Dialog\\SecondSearch", "ResultImgLevelHigh", 4.0, levelHigh, 0);

    CfSize minOffset, maxOffset;
    m_project.m_Image.GetMinMaxOffset(&minOffset, &maxOffset);
    const int addX = ZelRound(-minOffset.fcx);
    const int addY = ZelRound(-minOffset.fcy);
    const double sky = m_project.m_Param.m_SkyMedian;

    auto finish = [&](int result) {
        SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
        SearchFinish();
        return result;
    };

    const int count = m_project.m_FirstResult.GetSize();
    for (int n = 0; n < count; ++n) {
        if (progress) {
            progress->SetProgressPos(1, MulDiv(n, 100, count));
            CString text;
            text.Format(IDS_SECOND_SEARCH_PROGRESS, n + 1, count);
            progress->SetMessage(text);
        }
        const CZelSearchResultItem candidate = m_project.m_FirstResult[n];
        int q = 0;
        CSize shift;
        CZelMaskImage::ShiftXYToQuadrant(CSize(candidate.m_Shift.cx, candidate.m_Shift.cy), &q, &shift);
        CPoint pos(candidate.m_Pos.x, candidate.m_Pos.y);
        int peak = candidate.m_Peak;
        CSize signedShift;
        for (int round = 0; round < kMaxRounds; ++round) {
            const int q0 = q;
            const CSize shift0 = shift;
            const CPoint pos0 = pos;
            const int peak0 = peak;
            if (!SearchProc(&q, &shift, &pos, &peak, progress, notify)) {
                return finish(0);
            }
            CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
            CPoint firstImage = pos;
            m_project.m_Image.SearchToMask(0, q, shift, maskSize, &firstImage);
            firstImage.Offset(addX, addY);
            CString line;
            if (s_plainLog) {
                line.Format("detected candidate: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy),
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(firstImage.x),
                            static_cast<int>(firstImage.y));
            } else {
                double ra = 0.0, dec = 0.0;
                m_project.m_Param.ShiftToMotion(signedShift, &ra, &dec);
                line.Format("detected candidate: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                            "FirstImage=(%d, %d)",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dec,
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(firstImage.x),
                            static_cast<int>(firstImage.y));
            }
            AddLog(notify, line);
            if (peak < peak0) {
                q = q0;
                shift = shift0;
                pos = pos0;
                peak = peak0;
            }
            CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
            CSize signed0;
            CZelMaskImage::QuadrantToShiftXY(q0, shift0, &signed0);
            if (signedShift == signed0) {
                break;
            }
        }
        if (IsNear(signedShift)) {
            continue;
        }

        CfSize resultShift(signedShift.cx, signedShift.cy);
        CfPoint resultPos(pos.x, pos.y);
        int cutQ = q;
        CSize cutShift = shift;
        CPoint cutPos = pos;
        if (s_highPrec) {
            int qf = 0;
            CfSize absf;
            CZelMaskImage::ShiftXYToQuadrantf(resultShift, &qf, &absf);
            if (!SearchProcf(&qf, &absf, &resultPos, &peak, progress, notify)) {
                return finish(0);
            }
            CZelMaskImage::QuadrantToShiftXYf(qf, absf, &resultShift);
            cutQ = qf;
            cutShift = CSize(absf.cx, absf.cy);
            cutPos = CPoint(resultPos.x, resultPos.y);
        }

        COmbImage* cutOut = nullptr;
        if (!m_project.MakeResultImage(cutQ, cutShift, cutPos, s_cutOutSize, &cutOut, progress) || !cutOut) {
            return finish(0);
        }
        std::unique_ptr<COmbImage> image(cutOut);
        const int c = s_cutOutSize / 2;
        CImgPhotometry photometry(image.get());
        const double extent = photometry.MeasureExtent(c, c, sky);
        if (!(s_rejectExtent < extent && extent + 1e-7 < 9.0)) {
            continue;
        }
        const int objectCount = photometry.MeasureCount(c, c);
        if (!(objectCount > 0)) {
            continue;
        }
        CPrcAutoLevel(image.get()).DoByMean(nullptr, levelLow, levelHigh);
        const CString cutName = CutOutName(n + 1, true);
        if (!COmbImageIO::WriteImageFile(image.get(), cutName, 0)) {
            std::error_code ec;
            std::filesystem::remove(cutName.str(), ec);
            continue;
        }
        if (progress) {
            progress->SetFileName("");
        }
        const int condensation = photometry.MeasureCondensation(c, c, 0);
        image.reset();

        CZelSearchResultItem object = candidate;
        object.m_Number = n + 1;
        object.m_Shift = resultShift;
        object.m_Pos = resultPos;
        object.m_Peak = peak;
        object.m_Extent = extent;
        object.m_Condensation = condensation;
        object.m_Count = objectCount;
        m_project.m_SecondResult.Add(object);

        CString line;
        if (s_highPrec) {
            CfPoint fi = resultPos;
            int qf = 0;
            CfSize absf;
            CZelMaskImage::ShiftXYToQuadrantf(resultShift, &qf, &absf);
            m_project.m_Image.SearchToImagef(0, qf, absf, &fi);
            if (s_plainLog) {
                line.Format("detected object: Shift=(%.1f, %.1f), Pos=(%.1f, %.1f), Peak=%d, FirstImage=(%.1f, %.1f), "
                            "Extent=%.2f",
                            resultShift.fcx, resultShift.fcy, resultPos.fx, resultPos.fy, peak, fi.fx, fi.fy, extent);
            } else {
                double ra = 0.0, dec = 0.0;
                m_project.m_Param.ShiftToMotionf(resultShift, &ra, &dec);
                line.Format("detected object: Shift=(%.1f, %.1f), Motion=(%.1f, %.1f), Pos=(%.1f, %.1f), Peak=%d, "
                            "FirstImage=(%.1f, %.1f), Extent=%.2f",
                            resultShift.fcx, resultShift.fcy, ra, dec, resultPos.fx, resultPos.fy, peak, fi.fx, fi.fy,
                            extent);
            }
        } else {
            CPoint fi = pos;
            m_project.m_Image.SearchToMask(0, q, shift, maskSize, &fi);
            fi.Offset(addX, addY);
            if (s_plainLog) {
                line.Format("detected object: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d), Extent=%.2f",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy),
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(fi.x),
                            static_cast<int>(fi.y), extent);
            } else {
                double ra = 0.0, dec = 0.0;
                m_project.m_Param.ShiftToMotion(signedShift, &ra, &dec);
                line.Format("detected object: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                            "FirstImage=(%d, %d), Extent=%.2f",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dec,
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(fi.x),
                            static_cast<int>(fi.y), extent);
            }
        }
        AddLog(notify, line);
        if (Canceled(progress)) {
            return finish(0);
        }
    }
    return finish(1);
}

void CSecondSearch::SearchFinish()
{
    CZelResult& results = m_project.m_SecondResult;
    if (results.GetSize() > 1) {
        results.SortByPeak();
    }
    const int n = results.GetSize();
    std::vector<char> duplicate(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (results[j] == results[i]) {
                duplicate[static_cast<size_t>(j)] = 1;
            }
        }
    }
    CZelResult kept;
    bool overLimit = false;
    std::error_code ec;
    for (int i = 0; i < n; ++i) {
        if (!duplicate[static_cast<size_t>(i)] && kept.GetSize() < kMaxObjects) {
            kept.Add(results[i]);
            continue;
        }
        overLimit = overLimit || !duplicate[static_cast<size_t>(i)];
        // Its cut-out belongs to no object any more.
        std::filesystem::remove(CutOutName(results[i].m_Number, true).str(), ec);
    }
    results = kept;
    if (overLimit) {
        AfxMessageBox(IDS_SECOND_SEARCH_LIMIT);
    }
    m_project.WriteResult();
}
