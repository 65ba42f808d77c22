#include "Metafile.h"

#include "PackedDib.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Record functions.
enum : WORD {
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_SCALEWINDOWEXT = 0x0410,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ARC = 0x0817,
    META_ELLIPSE = 0x0418,
    META_PIE = 0x081A,
    META_RECTANGLE = 0x041B,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_SAVEDC = 0x001E,
    META_SETPIXEL = 0x041F,
    META_OFFSETCLIPRGN = 0x0220,
    META_TEXTOUT = 0x0521,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_RESTOREDC = 0x0127,
    META_CHORD = 0x0830,
    META_POLYPOLYGON = 0x0538,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_EXTTEXTOUT = 0x0A32,
    META_SETDIBTODEV = 0x0D33,
    META_DIBBITBLT = 0x0940,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEREGION = 0x06FF,
};

constexpr int TRANSPARENT_MODE = 1;
constexpr int OPAQUE_MODE = 2;
constexpr int R2_COPYPEN = 13;
constexpr int ALTERNATE = 1;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr WORD ETO_OPAQUE = 2;
constexpr WORD ETO_CLIPPED = 4;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE NONANTIALIASED_QUALITY = 3;

// Device coordinates are kept within this bound, far outside any surface,
// so that no arithmetic on them overflows.
constexpr double kCoordinateLimit = 1 << 24;

struct Pen {
    int style = 0;  // PS_SOLID .. PS_INSIDEFRAME; 5 is no pen
    int width = 0;  // logical units, 0 one pixel
    COLORREF color = 0;
};

struct Brush {
    int style = 0;  // 0 solid, 1 hollow, 2 hatched, 3 pattern
    COLORREF color = 0xFFFFFF;
    int hatch = 0;
    QImage pattern;
};

struct Font {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    BYTE charSet = 0;
    BYTE quality = 0;
    BYTE pitchAndFamily = 0;
    std::string face;  // UTF-8
};

// An object a metafile creates, kept in the enumeration's handle table.
struct MetaObject final : HGDIOBJ__ {
    enum Kind { kPen, kBrush, kFont, kOther } kind = kOther;
    Pen pen;
    Brush brush;
    Font font;
};

std::unordered_set<const void*>& LiveObjects()
{
    static std::unordered_set<const void*> live;
    return live;
}

MetaObject* CheckedObject(HGDIOBJ object)
{
    return (object && LiveObjects().count(object)) ? static_cast<MetaObject*>(object) : nullptr;
}

struct Saved {
    int mapMode = MM_TEXT;
    QPoint windowOrg{0, 0};
    QPoint windowExt{1, 1};
    QPoint viewportOrg{0, 0};
    QPoint viewportExt{1, 1};
    Pen pen;
    Brush brush;
    Font font;
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    int bkMode = OPAQUE_MODE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    UINT textAlign = 0;
    QPointF position{0, 0};  // device units
    bool clipped = false;
    QRegion clip;  // device units
};

}  // namespace

struct GdiDrawState {
    Saved now;
    std::vector<Saved> saved;
};

GdiDrawState* GdiNewDrawState()
{
    return new GdiDrawState;
}

void GdiFreeDrawState(GdiDrawState* state)
{
    delete state;
}

struct HMETAFILE__ {
    std::vector<BYTE> bytes;
    WORD objects = 0;
    std::vector<std::size_t> records;  // offsets of the records before the end record
};

namespace {

std::unordered_set<const void*>& LiveMetafiles()
{
    static std::unordered_set<const void*> live;
    return live;
}

WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD Dword(const BYTE* p)
{
    return static_cast<DWORD>(Word(p)) | (static_cast<DWORD>(Word(p + 2)) << 16);
}

// The parameters of one record, read only within it.
class Params {
public:
    Params(const METARECORD* record)
    {
        const DWORD words = record->rdSize;
        data_ = reinterpret_cast<const BYTE*>(record) + 6;
        count_ = words >= 3 ? static_cast<std::size_t>(words - 3) : 0;
    }
    std::size_t Count() const { return count_; }
    bool Has(std::size_t n) const { return n <= count_; }
    int S(std::size_t i) const { return i < count_ ? static_cast<SHORT>(Word(data_ + 2 * i)) : 0; }
    WORD U(std::size_t i) const { return i < count_ ? Word(data_ + 2 * i) : 0; }
    DWORD D(std::size_t i) const { return i + 1 < count_ ? Dword(data_ + 2 * i) : 0; }
    // The bytes from word i to the end of the record.
    const BYTE* Bytes(std::size_t i) const { return data_ + 2 * std::min(i, count_); }
    std::size_t ByteCount(std::size_t i) const { return i < count_ ? 2 * (count_ - i) : 0; }

private:
    const BYTE* data_ = nullptr;
    std::size_t count_ = 0;
};

QColor Colour(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

double Clamp(double v)
{
    if (!std::isfinite(v)) {
        return 0;
    }
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Scale factors of the mapping (device units per logical unit).
QPointF Scale(const Saved& s)
{
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) {
        return {1, 1};
    }
    double sx = static_cast<double>(s.viewportExt.x()) / s.windowExt.x();
    double sy = static_cast<double>(s.viewportExt.y()) / s.windowExt.y();
    if (s.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    return {sx, sy};
}

QPointF ToDevice(const Saved& s, double x, double y)
{
    const QPointF k = Scale(s);
    return {Clamp((x - s.windowOrg.x()) * k.x() + s.viewportOrg.x()),
            Clamp((y - s.windowOrg.y()) * k.y() + s.viewportOrg.y())};
}

// A device rectangle of pixels from two logical corners (the right and
// bottom edges excluded).
QRect DeviceRect(const Saved& s, int l, int t, int r, int b)
{
    const QPointF p = ToDevice(s, l, t);
    const QPointF q = ToDevice(s, r, b);
    const int x0 = static_cast<int>(std::lround(std::min(p.x(), q.x())));
    const int x1 = static_cast<int>(std::lround(std::max(p.x(), q.x())));
    const int y0 = static_cast<int>(std::lround(std::min(p.y(), q.y())));
    const int y1 = static_cast<int>(std::lround(std::max(p.y(), q.y())));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// The centre of the pixel a logical point falls in.
QPointF PixelCentre(const Saved& s, double x, double y)
{
    const QPointF p = ToDevice(s, x, y);
    return {std::floor(p.x() + 0.5) + 0.5, std::floor(p.y() + 0.5) + 0.5};
}

std::string Decode(const BYTE* bytes, std::size_t n, BYTE charSet)
{
    std::string in(reinterpret_cast<const char*>(bytes), n);
    const std::size_t zero = in.find('\0');
    if (zero != std::string::npos) {
        in.resize(zero);
    }
    iconv_t cd = iconv_open("UTF-8", charSet == SHIFTJIS_CHARSET ? "CP932" : "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return in;
    }
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
            // A byte the code page lacks becomes a question mark.
            if (dstLeft == 0) {
                break;
            }
            *dst++ = '?';
            --dstLeft;
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// A packed DIB inside a record: its picture (top row first), or a null
// image when the header, colour table or rows do not fit in the bytes.
QImage DibImage(const BYTE* p, std::size_t n)
{
    if (n < 40) {
        return QImage();
    }
    const DWORD headerSize = Dword(p);
    const auto width = static_cast<std::int32_t>(Dword(p + 4));
    const auto height = static_cast<std::int32_t>(Dword(p + 8));
    const WORD planes = Word(p + 12);
    const WORD bits = Word(p + 14);
    const DWORD compression = Dword(p + 16);
    const DWORD used = Dword(p + 32);
    if ((headerSize != 40 && headerSize != 108 && headerSize != 124) || headerSize > n || planes != 1 ||
        width <= 0 || width > 32767 || height == 0 || height < -32767 || height > 32767) {
        return QImage();
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return QImage();
    }
    // Uncompressed rows, or bit-field masks on 16 and 32 bits.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) {
        return QImage();
    }
    // The colour table: the indexed depths' colours, or on the others a
    // table for palette devices when the header counts one.
    std::size_t colours = used;
    if (bits <= 8) {
        colours = used == 0 ? (std::size_t{1} << bits) : used;
        if (colours > (std::size_t{1} << bits)) {
            return QImage();
        }
    } else if (colours > n / 4) {
        return QImage();
    }
    const std::size_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(std::abs(height));
    const std::size_t need = headerSize + masks + colours * 4 + stride * rows;
    if (need > n) {
        return QImage();
    }
    QImage image = ImageFromPackedDib(p, need);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Painting on a context's surface: QPainter on the bitmap selected in it,
// through a colour copy for a monochrome bitmap (written back as the
// nearer of black and white).
class Canvas {
public:
    explicit Canvas(HDC dc) : surface_(GdiSurface(dc))
    {
        if (!surface_) {
            return;
        }
        mono_ = surface_->format() == QImage::Format_Mono;
        if (mono_) {
            work_ = surface_->convertToFormat(QImage::Format_RGB32);
        }
    }
    ~Canvas()
    {
        if (painter_.isActive()) {
            painter_.end();
        }
        if (mono_ && surface_) {
            for (int y = 0; y < work_.height(); ++y) {
                const auto* line = reinterpret_cast<const quint32*>(work_.constScanLine(y));
                uchar* out = surface_->scanLine(y);
                for (int x = 0; x < work_.width(); ++x) {
                    const quint32 v = line[x];
                    const int sum = qRed(v) + qGreen(v) + qBlue(v);
                    const uchar bit = static_cast<uchar>(0x80 >> (x & 7));
                    out[x >> 3] = sum >= 3 * 128 ? static_cast<uchar>(out[x >> 3] | bit)
                                                 : static_cast<uchar>(out[x >> 3] & ~bit);
                }
            }
        }
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ok() const { return surface_ != nullptr; }
    QImage& Image() { return mono_ ? work_ : *surface_; }

    QPainter& Painter(const Saved& s)
    {
        if (!painter_.isActive()) {
            painter_.begin(&Image());
        }
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, !mono_);
        painter_.setBackground(Colour(s.background));
        painter_.setBackgroundMode(s.bkMode == OPAQUE_MODE ? Qt::OpaqueMode : Qt::TransparentMode);
        if (s.clipped) {
            painter_.setClipRegion(s.clip);
        } else {
            painter_.setClipping(false);
        }
        return painter_;
    }

private:
    QImage* surface_ = nullptr;
    QImage work_;
    bool mono_ = false;
    QPainter painter_;
};

// The pen's raster operation as a composition mode; false for R2_NOP.
bool ApplyRop2(QPainter& p, int rop2)
{
    using M = QPainter::CompositionMode;
    M mode = M::CompositionMode_SourceOver;
    switch (rop2) {
    case 1: mode = M::RasterOp_ClearDestination; break;
    case 2: mode = M::RasterOp_NotSourceAndNotDestination; break;
    case 3: mode = M::RasterOp_NotSourceAndDestination; break;
    case 4: mode = M::RasterOp_NotSource; break;
    case 5: mode = M::RasterOp_SourceAndNotDestination; break;
    case 6: mode = M::RasterOp_NotDestination; break;
    case 7: mode = M::RasterOp_SourceXorDestination; break;
    case 8: mode = M::RasterOp_NotSourceOrNotDestination; break;
    case 9: mode = M::RasterOp_SourceAndDestination; break;
    case 10: mode = M::RasterOp_NotSourceXorDestination; break;
    case 11: return false;
    case 12: mode = M::RasterOp_NotSourceOrDestination; break;
    case 14: mode = M::RasterOp_SourceOrNotDestination; break;
    case 15: mode = M::RasterOp_SourceOrDestination; break;
    case 16: mode = M::RasterOp_SetDestination; break;
    default: break;
    }
    p.setCompositionMode(mode);
    return true;
}

QPen MakePen(const Saved& s)
{
    if (s.pen.style == 5) {
        return QPen(Qt::NoPen);
    }
    const double width = s.pen.width <= 0 ? 1.0 : std::max(1.0, std::round(s.pen.width * std::abs(Scale(s).x())));
    QPen pen(Colour(s.pen.color), std::min(width, kCoordinateLimit));
    if (width > 1.0) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        switch (s.pen.style) {
        case 1: pen.setStyle(Qt::DashLine); break;
        case 2: pen.setStyle(Qt::DotLine); break;
        case 3: pen.setStyle(Qt::DashDotLine); break;
        case 4: pen.setStyle(Qt::DashDotDotLine); break;
        default: break;
        }
    }
    return pen;
}

QBrush MakeBrush(const Saved& s)
{
    switch (s.brush.style) {
    case 0:
        return QBrush(Colour(s.brush.color));
    case 2: {
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        const int h = s.brush.hatch;
        return QBrush(Colour(s.brush.color), (h >= 0 && h < 6) ? kHatches[h] : Qt::SolidPattern);
    }
    case 3:
        return s.brush.pattern.isNull() ? QBrush(Qt::NoBrush) : QBrush(s.brush.pattern);
    default:
        return QBrush(Qt::NoBrush);
    }
}

// Fills with the brush, then outlines with the pen.
void FillAndStroke(HDC dc, Saved& s, const QPainterPath& path, bool fill)
{
    Canvas canvas(dc);
    if (!canvas.Ok()) {
        return;
    }
    QPainter& p = canvas.Painter(s);
    if (!ApplyRop2(p, s.rop2)) {
        return;
    }
    p.setBrushOrigin(0, 0);
    if (fill) {
        p.fillPath(path, MakeBrush(s));
    }
    p.strokePath(path, MakePen(s));
}

// The brush's colour at a device pixel, for blits.
DWORD BrushPixel(const Saved& s, int x, int y)
{
    if (s.brush.style == 3 && !s.brush.pattern.isNull()) {
        const QImage& pat = s.brush.pattern;
        const int px = ((x % pat.width()) + pat.width()) % pat.width();
        const int py = ((y % pat.height()) + pat.height()) % pat.height();
        return pat.pixel(px, py) & 0xFFFFFFu;
    }
    return s.brush.style == 1 ? 0u : FromColorRef(s.brush.color);
}

// A blit with a ternary raster operation over the device rectangle
// (x, y, w, h) (negative extents mirror), taking the source, when there is
// one, from the rectangle (sx, sy, sw, sh) of the image by the nearest
// pixel. Only pixels on the surface and inside the clipping are visited.
void Blit(HDC dc, const Saved& s, double x, double y, double w, double h, const QImage* src, int sx, int sy, int sw,
          int sh, DWORD rop)
{
    Canvas canvas(dc);
    if (!canvas.Ok() || w == 0 || h == 0 || (src && (sw == 0 || sh == 0))) {
        return;
    }
    QImage& dst = canvas.Image();
    const BYTE index = static_cast<BYTE>((rop >> 16) & 0xFF);
    const double left = std::min(x, x + w);
    const double top = std::min(y, y + h);
    const int x0 = std::max(0, static_cast<int>(std::lround(left)));
    const int y0 = std::max(0, static_cast<int>(std::lround(top)));
    const int x1 = std::min(dst.width(), static_cast<int>(std::lround(std::max(x, x + w))));
    const int y1 = std::min(dst.height(), static_cast<int>(std::lround(std::max(y, y + h))));
    for (int dy = y0; dy < y1; ++dy) {
        auto* line = reinterpret_cast<quint32*>(dst.scanLine(dy));
        for (int dx = x0; dx < x1; ++dx) {
            if (s.clipped && !s.clip.contains(QPoint(dx, dy))) {
                continue;
            }
            DWORD sv = 0;
            if (src) {
                // Where the pixel's centre falls in the source rectangle.
                const double u = (dx + 0.5 - x) / w;
                const double v = (dy + 0.5 - y) / h;
                const int px = sx + static_cast<int>(std::floor(u * sw));
                const int py = sy + static_cast<int>(std::floor(v * sh));
                if (px < 0 || py < 0 || px >= src->width() || py >= src->height()) {
                    continue;
                }
                sv = reinterpret_cast<const quint32*>(src->constScanLine(py))[px] & 0xFFFFFFu;
            }
            const DWORD pv = BrushPixel(s, dx, dy);
            line[dx] = 0xFF000000u | (RasterOp3(index, pv, sv, line[dx] & 0xFFFFFFu) & 0xFFFFFFu);
        }
    }
}

QFont MakeFont(const Saved& s, double* pixels)
{
    const Font& f = s.font;
    QFont font(f.face.empty() ? QString() : QString::fromStdString(f.face));
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10: font.setStyleHint(QFont::Serif); break;
    case 0x20: font.setStyleHint(QFont::SansSerif); break;
    case 0x30: font.setStyleHint(QFont::TypeWriter); break;
    default: break;
    }
    font.setWeight(f.weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    if (f.quality == NONANTIALIASED_QUALITY) {
        font.setStyleStrategy(QFont::NoAntialias);
    }
    // A negative height is the character (em) height, a positive one the
    // cell height (ascent and descent), 0 a default size.
    double size = f.height == 0 ? 12.0 : std::abs(f.height * Scale(s).y());
    size = std::clamp(size, 1.0, 4096.0);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    if (f.height > 0) {
        const QFontMetricsF fm(font);
        if (fm.height() > 0) {
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * size / fm.height()))));
        }
    }
    *pixels = size;
    return font;
}

// Text at a logical point (or the current position), aligned as the
// context says, with the record's options, opaque rectangle and spacing.
void DrawText(HDC dc, Saved& s, int x, int y, const std::string& text, WORD options, const QRect* rect,
              const std::vector<int>& dx)
{
    Canvas canvas(dc);
    if (!canvas.Ok()) {
        return;
    }
    QPainter& p = canvas.Painter(s);
    if (rect && (options & ETO_CLIPPED)) {
        p.setClipRect(*rect, Qt::IntersectClip);
    }
    if (rect && (options & ETO_OPAQUE)) {
        p.fillRect(*rect, Colour(s.background));
    }
    double pixels = 0;
    const QFont font = MakeFont(s, &pixels);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const double sx = std::abs(Scale(s).x());
    double width = 0;
    std::vector<double> advances;
    if (!dx.empty() && static_cast<std::size_t>(string.size()) == dx.size()) {
        for (int d : dx) {
            advances.push_back(Clamp(d * sx));
            width += advances.back();
        }
    } else {
        width = fm.horizontalAdvance(string);
    }
    const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
    const QPointF ref = updateCp ? s.position : ToDevice(s, x, y);
    double startX = 0;
    if ((s.textAlign & TA_CENTER) == TA_CENTER) {
        startX = -width / 2;
    } else if (s.textAlign & TA_RIGHT) {
        startX = -width;
    }
    double baseline = fm.ascent();
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE) {
        baseline = 0;
    } else if (s.textAlign & TA_BOTTOM) {
        baseline = -fm.descent();
    }
    p.save();
    p.translate(ref);
    p.rotate(-s.font.escapement / 10.0);
    if (s.bkMode == OPAQUE_MODE) {
        p.fillRect(QRectF(startX, baseline - fm.ascent(), width, fm.ascent() + fm.descent()), Colour(s.background));
    }
    p.setPen(Colour(s.text));
    p.setBackgroundMode(Qt::TransparentMode);
    if (advances.empty()) {
        p.drawText(QPointF(startX, baseline), string);
    } else {
        double at = startX;
        for (qsizetype i = 0; i < string.size(); ++i) {
            p.drawText(QPointF(at, baseline), QString(string[i]));
            at += advances[static_cast<std::size_t>(i)];
        }
    }
    p.restore();
    if (updateCp) {
        if ((s.textAlign & TA_CENTER) == TA_CENTER) {
        } else if (s.textAlign & TA_RIGHT) {
            s.position.rx() -= width;
        } else {
            s.position.rx() += width;
        }
    }
}

// A path through logical points, at the centres of their pixels.
QPolygonF Points(const Saved& s, const Params& q, std::size_t first, std::size_t count)
{
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        polygon << PixelCentre(s, q.S(first + 2 * i), q.S(first + 2 * i + 1));
    }
    return polygon;
}

// The outline of an ellipse's box in device units, through pixel centres.
QRectF EllipseBox(const Saved& s, int l, int t, int r, int b)
{
    const QRect box = DeviceRect(s, l, t, r, b);
    return QRectF(box.left() + 0.5, box.top() + 0.5, std::max(0, box.width() - 1), std::max(0, box.height() - 1));
}

// Arc, chord and pie: the ellipse's box and the radial points of the start
// and end, counter-clockwise from start to end.
QPainterPath ArcPath(const Saved& s, const Params& q, WORD function)
{
    const QRectF box = EllipseBox(s, q.S(7), q.S(6), q.S(5), q.S(4));
    const QPointF start = ToDevice(s, q.S(3), q.S(2));
    const QPointF end = ToDevice(s, q.S(1), q.S(0));
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 1e-9);
    const double ry = std::max(box.height() / 2, 1e-9);
    // Angles of the ellipse's parameter, so that the points fall on the
    // radial lines; y grows downwards on the device.
    const double a0 = std::atan2(-(start.y() - c.y()) / ry, (start.x() - c.x()) / rx) * 180 / std::numbers::pi;
    const double a1 = std::atan2(-(end.y() - c.y()) / ry, (end.x() - c.x()) / rx) * 180 / std::numbers::pi;
    double sweep = std::fmod(a1 - a0 + 720.0, 360.0);
    if (sweep <= 1e-9) {
        sweep = 360.0;
    }
    QPainterPath path;
    if (function == META_PIE) {
        path.moveTo(c);
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
        if (function == META_CHORD) {
            path.closeSubpath();
        }
    }
    return path;
}

// Places a new object in the first free slot of the table.
bool AddObject(HANDLETABLE* table, UINT objects, MetaObject* object)
{
    HGDIOBJ* handles = table ? table->objectHandle : nullptr;
    for (UINT i = 0; handles && i < objects; ++i) {
        if (!handles[i]) {
            LiveObjects().insert(static_cast<HGDIOBJ__*>(object));
            handles[i] = object;
            return true;
        }
    }
    delete object;
    return false;
}

MetaObject* ObjectAt(HANDLETABLE* table, UINT objects, UINT index)
{
    if (!table || index >= objects) {
        return nullptr;
    }
    return CheckedObject(table->objectHandle[index]);
}

void DeleteTableObject(HANDLETABLE* table, UINT objects, UINT index)
{
    if (MetaObject* o = ObjectAt(table, objects, index)) {
        LiveObjects().erase(static_cast<HGDIOBJ__*>(o));
        delete o;
        table->objectHandle[index] = nullptr;
    }
}

Saved* StateOf(HDC dc)
{
    GdiDrawState* state = GdiContextDrawState(dc);
    if (!state) {
        return nullptr;
    }
    // The colours live with the context itself.
    state->now.text = GetTextColor(dc);
    state->now.background = GetBkColor(dc);
    return &state->now;
}

bool ValidExtent(int x, int y)
{
    return x != 0 && y != 0;
}

QRegion SurfaceRegion(HDC dc)
{
    const QImage* surface = GdiSurface(dc);
    return surface ? QRegion(surface->rect()) : QRegion();
}

}  // namespace

int SaveDC(HDC dc)
{
    GdiDrawState* state = GdiContextDrawState(dc);
    if (!state || state->saved.size() >= 1024) {
        return 0;
    }
    state->now.text = GetTextColor(dc);
    state->now.background = GetBkColor(dc);
    state->saved.push_back(state->now);
    return static_cast<int>(state->saved.size());
}

BOOL RestoreDC(HDC dc, int saved)
{
    GdiDrawState* state = GdiContextDrawState(dc);
    if (!state) {
        return FALSE;
    }
    const long long n = static_cast<long long>(state->saved.size());
    const long long level = saved < 0 ? n + 1 + saved : saved;
    if (level < 1 || level > n) {
        return FALSE;
    }
    state->now = state->saved[static_cast<std::size_t>(level - 1)];
    state->saved.resize(static_cast<std::size_t>(level - 1));
    SetTextColor(dc, state->now.text);
    SetBkColor(dc, state->now.background);
    return TRUE;
}

int SetMapMode(HDC dc, int mode)
{
    Saved* s = StateOf(dc);
    if (!s || mode < 1 || mode > 8) {
        return 0;
    }
    const int previous = s->mapMode;
    s->mapMode = mode;
    return previous;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
    Saved* s = StateOf(dc);
    if (!s) {
        return FALSE;
    }
    if (previous) {
        *previous = POINT{s->viewportOrg.x(), s->viewportOrg.y()};
    }
    s->viewportOrg = QPoint(x, y);
    return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous)
{
    Saved* s = StateOf(dc);
    if (!s || !ValidExtent(x, y)) {
        return FALSE;
    }
    if (previous) {
        *previous = SIZE{s->viewportExt.x(), s->viewportExt.y()};
    }
    s->viewportExt = QPoint(x, y);
    return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous)
{
    Saved* s = StateOf(dc);
    if (!s) {
        return FALSE;
    }
    if (previous) {
        *previous = POINT{s->windowOrg.x(), s->windowOrg.y()};
    }
    s->windowOrg = QPoint(x, y);
    return TRUE;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous)
{
    Saved* s = StateOf(dc);
    if (!s || !ValidExtent(x, y)) {
        return FALSE;
    }
    if (previous) {
        *previous = SIZE{s->windowExt.x(), s->windowExt.y()};
    }
    s->windowExt = QPoint(x, y);
    return TRUE;
}

BOOL LPtoDP(HDC dc, POINT* points, int count)
{
    Saved* s = StateOf(dc);
    if (!s || (!points && count > 0)) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        const QPointF p = ToDevice(*s, points[i].x, points[i].y);
        points[i] = POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))};
    }
    return TRUE;
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data)
{
    // The header: type (1 memory, 2 disk), its size of 9 words, version,
    // the file's size, the object count, the largest record, 0.
    if (!data || size < 18) {
        return nullptr;
    }
    const WORD type = Word(data);
    const WORD headerWords = Word(data + 2);
    if ((type != 1 && type != 2) || headerWords != 9) {
        return nullptr;
    }
    auto* mf = new HMETAFILE__;
    mf->bytes.assign(data, data + size);
    mf->objects = Word(data + 10);
    // A chain that simply stops at the end of the bytes is whole too.
    std::size_t at = 18;
    while (at < size) {
        if (size - at < 6) {
            delete mf;
            return nullptr;
        }
        const DWORD words = Dword(data + at);
        const WORD function = Word(data + at + 4);
        if (words < 3 || words > (size - at) / 2) {
            delete mf;
            return nullptr;
        }
        if (function == META_EOF) {
            break;
        }
        mf->records.push_back(at);
        at += static_cast<std::size_t>(words) * 2;
    }
    LiveMetafiles().insert(mf);
    return mf;
}

BOOL DeleteMetaFile(HMETAFILE metafile)
{
    if (!metafile || !LiveMetafiles().count(metafile)) {
        return FALSE;
    }
    LiveMetafiles().erase(metafile);
    delete metafile;
    return TRUE;
}

BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data)
{
    if (!proc || !metafile || !LiveMetafiles().count(metafile) || !GdiContextDrawState(dc)) {
        return FALSE;
    }
    const UINT objects = metafile->objects;
    std::vector<HGDIOBJ> handles(std::max<UINT>(objects, 1), nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(handles.data());
    std::vector<std::uint32_t> copy;
    BOOL result = TRUE;
    for (std::size_t at : metafile->records) {
        const BYTE* p = metafile->bytes.data() + at;
        const std::size_t bytes = static_cast<std::size_t>(Dword(p)) * 2;
        // An aligned copy of the record, padded to a whole METARECORD.
        copy.assign((std::max(bytes, sizeof(METARECORD)) + 3) / 4, 0);
        std::memcpy(copy.data(), p, bytes);
        if (!proc(dc, table, reinterpret_cast<METARECORD*>(copy.data()), static_cast<int>(objects), data)) {
            result = FALSE;
            break;
        }
    }
    for (UINT i = 0; i < objects; ++i) {
        DeleteTableObject(table, objects, i);
    }
    return result;
}

namespace {

int PlayRecordProc(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM)
{
    PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
    return 1;
}

}  // namespace

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile)
{
    return EnumMetaFile(dc, metafile, PlayRecordProc, 0);
}

BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects)
{
    Saved* sp = StateOf(dc);
    if (!sp || !record) {
        return FALSE;
    }
    Saved& s = *sp;
    const Params q(record);
    const std::size_t n = q.Count();
    switch (record->rdFunction) {
    case META_EOF:
    case META_ESCAPE:
        return TRUE;
    case META_SETBKCOLOR:
        if (!q.Has(2)) {
            return FALSE;
        }
        SetBkColor(dc, q.D(0) & 0xFFFFFF);
        return TRUE;
    case META_SETTEXTCOLOR:
        if (!q.Has(2)) {
            return FALSE;
        }
        SetTextColor(dc, q.D(0) & 0xFFFFFF);
        return TRUE;
    case META_SETBKMODE:
        if (!q.Has(1)) {
            return FALSE;
        }
        s.bkMode = q.U(0) == TRANSPARENT_MODE ? TRANSPARENT_MODE : OPAQUE_MODE;
        return TRUE;
    case META_SETMAPMODE:
        return q.Has(1) && SetMapMode(dc, q.S(0)) != 0;
    case META_SETROP2:
        if (!q.Has(1) || q.U(0) < 1 || q.U(0) > 16) {
            return FALSE;
        }
        s.rop2 = q.U(0);
        return TRUE;
    case META_SETPOLYFILLMODE:
        if (!q.Has(1)) {
            return FALSE;
        }
        s.fillMode = q.U(0) == 2 ? 2 : ALTERNATE;
        return TRUE;
    case META_SETTEXTALIGN:
        if (!q.Has(1)) {
            return FALSE;
        }
        s.textAlign = q.U(0);
        return TRUE;
    case META_SETWINDOWORG:
        return q.Has(2) && SetWindowOrgEx(dc, q.S(1), q.S(0), nullptr);
    case META_SETWINDOWEXT:
        return q.Has(2) && SetWindowExtEx(dc, q.S(1), q.S(0), nullptr);
    case META_SETVIEWPORTORG:
        return q.Has(2) && SetViewportOrgEx(dc, q.S(1), q.S(0), nullptr);
    case META_SETVIEWPORTEXT:
        return q.Has(2) && SetViewportExtEx(dc, q.S(1), q.S(0), nullptr);
    case META_OFFSETWINDOWORG:
        return q.Has(2) &&
               SetWindowOrgEx(dc, s.windowOrg.x() + q.S(1), s.windowOrg.y() + q.S(0), nullptr);
    case META_OFFSETVIEWPORTORG:
        return q.Has(2) &&
               SetViewportOrgEx(dc, s.viewportOrg.x() + q.S(1), s.viewportOrg.y() + q.S(0), nullptr);
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT: {
        // y denominator, y numerator, x denominator, x numerator.
        if (!q.Has(4) || q.S(0) == 0 || q.S(2) == 0) {
            return FALSE;
        }
        const bool window = record->rdFunction == META_SCALEWINDOWEXT;
        const QPoint e = window ? s.windowExt : s.viewportExt;
        const long long x = static_cast<long long>(e.x()) * q.S(3) / q.S(2);
        const long long y = static_cast<long long>(e.y()) * q.S(1) / q.S(0);
        if (x == 0 || y == 0 || std::llabs(x) > (1 << 30) || std::llabs(y) > (1 << 30)) {
            return FALSE;
        }
        return window ? SetWindowExtEx(dc, static_cast<int>(x), static_cast<int>(y), nullptr)
                      : SetViewportExtEx(dc, static_cast<int>(x), static_cast<int>(y), nullptr);
    }
    case META_SAVEDC:
        return SaveDC(dc) != 0;
    case META_RESTOREDC:
        return q.Has(1) && RestoreDC(dc, q.S(0));
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
        if (!q.Has(4)) {
            return FALSE;
        }
        const QRect r = DeviceRect(s, q.S(3), q.S(2), q.S(1), q.S(0));
        const QRegion current = s.clipped ? s.clip : SurfaceRegion(dc);
        s.clip = record->rdFunction == META_INTERSECTCLIPRECT ? current.intersected(r) : current.subtracted(r);
        s.clipped = true;
        return TRUE;
    }
    case META_OFFSETCLIPRGN: {
        if (!q.Has(2)) {
            return FALSE;
        }
        if (s.clipped) {
            const QPointF k = Scale(s);
            s.clip.translate(static_cast<int>(std::lround(Clamp(q.S(1) * k.x()))),
                             static_cast<int>(std::lround(Clamp(q.S(0) * k.y()))));
        }
        return TRUE;
    }
    case META_SELECTCLIPREGION:
        // Regions are not kept; selecting one (or none) lifts the clipping.
        s.clipped = false;
        s.clip = QRegion();
        return TRUE;
    case META_MOVETO:
        if (!q.Has(2)) {
            return FALSE;
        }
        s.position = ToDevice(s, q.S(1), q.S(0));
        return TRUE;
    case META_LINETO: {
        if (!q.Has(2)) {
            return FALSE;
        }
        QPainterPath path;
        path.moveTo(std::floor(s.position.x() + 0.5) + 0.5, std::floor(s.position.y() + 0.5) + 0.5);
        path.lineTo(PixelCentre(s, q.S(1), q.S(0)));
        FillAndStroke(dc, s, path, false);
        s.position = ToDevice(s, q.S(1), q.S(0));
        return TRUE;
    }
    case META_RECTANGLE: {
        if (!q.Has(4)) {
            return FALSE;
        }
        const QRect r = DeviceRect(s, q.S(3), q.S(2), q.S(1), q.S(0));
        Canvas canvas(dc);
        if (!canvas.Ok()) {
            return FALSE;
        }
        QPainter& p = canvas.Painter(s);
        if (!ApplyRop2(p, s.rop2)) {
            return TRUE;
        }
        p.setBrushOrigin(0, 0);
        // Without an outline the filled area is a pixel narrower and lower.
        p.fillRect(s.pen.style == 5 ? r.adjusted(0, 0, -1, -1) : r, MakeBrush(s));
        QPainterPath outline;
        outline.addRect(QRectF(r.left() + 0.5, r.top() + 0.5, std::max(0, r.width() - 1), std::max(0, r.height() - 1)));
        p.strokePath(outline, MakePen(s));
        return TRUE;
    }
    case META_ROUNDRECT: {
        if (!q.Has(6)) {
            return FALSE;
        }
        const QRectF box = EllipseBox(s, q.S(5), q.S(4), q.S(3), q.S(2));
        const QPointF k = Scale(s);
        const double rx = std::min(std::abs(q.S(1) * k.x()) / 2, box.width() / 2);
        const double ry = std::min(std::abs(q.S(0) * k.y()) / 2, box.height() / 2);
        QPainterPath path;
        path.addRoundedRect(box, rx, ry);
        FillAndStroke(dc, s, path, true);
        return TRUE;
    }
    case META_ELLIPSE: {
        if (!q.Has(4)) {
            return FALSE;
        }
        QPainterPath path;
        path.addEllipse(EllipseBox(s, q.S(3), q.S(2), q.S(1), q.S(0)));
        FillAndStroke(dc, s, path, true);
        return TRUE;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD:
        if (!q.Has(8)) {
            return FALSE;
        }
        FillAndStroke(dc, s, ArcPath(s, q, record->rdFunction), record->rdFunction != META_ARC);
        return TRUE;
    case META_POLYGON:
    case META_POLYLINE: {
        const std::size_t count = q.U(0);
        if (!q.Has(1) || !q.Has(1 + 2 * count)) {
            return FALSE;
        }
        QPainterPath path;
        path.addPolygon(Points(s, q, 1, count));
        const bool polygon = record->rdFunction == META_POLYGON;
        if (polygon) {
            path.closeSubpath();
            path.setFillRule(s.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        }
        FillAndStroke(dc, s, path, polygon);
        return TRUE;
    }
    case META_POLYPOLYGON: {
        const std::size_t polygons = q.U(0);
        if (!q.Has(1) || !q.Has(1 + polygons)) {
            return FALSE;
        }
        std::size_t total = 0;
        for (std::size_t i = 0; i < polygons; ++i) {
            total += q.U(1 + i);
        }
        if (!q.Has(1 + polygons + 2 * total)) {
            return FALSE;
        }
        QPainterPath path;
        path.setFillRule(s.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        std::size_t at = 1 + polygons;
        for (std::size_t i = 0; i < polygons; ++i) {
            const std::size_t count = q.U(1 + i);
            path.addPolygon(Points(s, q, at, count));
            path.closeSubpath();
            at += 2 * count;
        }
        FillAndStroke(dc, s, path, true);
        return TRUE;
    }
    case META_SETPIXEL: {
        if (!q.Has(4)) {
            return FALSE;
        }
        const QPointF p = ToDevice(s, q.S(3), q.S(2));
        const int x = static_cast<int>(std::floor(p.x() + 0.5));
        const int y = static_cast<int>(std::floor(p.y() + 0.5));
        if (!s.clipped || s.clip.contains(QPoint(x, y))) {
            SetPixel(dc, x, y, q.D(0) & 0xFFFFFF);
        }
        return TRUE;
    }
    case META_TEXTOUT: {
        const std::size_t count = q.U(0);
        const std::size_t words = (count + 1) / 2;
        if (!q.Has(1) || !q.Has(1 + words + 2)) {
            return FALSE;
        }
        const std::string text = Decode(q.Bytes(1), count, s.font.charSet);
        DrawText(dc, s, q.S(2 + words), q.S(1 + words), text, 0, nullptr, {});
        return TRUE;
    }
    case META_EXTTEXTOUT: {
        if (!q.Has(4)) {
            return FALSE;
        }
        const int y = q.S(0);
        const int x = q.S(1);
        const std::size_t count = q.U(2);
        const WORD options = q.U(3);
        std::size_t at = 4;
        QRect rect;
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (hasRect) {
            if (!q.Has(at + 4)) {
                return FALSE;
            }
            rect = DeviceRect(s, q.S(at), q.S(at + 1), q.S(at + 2), q.S(at + 3));
            at += 4;
        }
        const std::size_t words = (count + 1) / 2;
        if (!q.Has(at + words)) {
            return FALSE;
        }
        const std::string text = Decode(q.Bytes(at), count, s.font.charSet);
        at += words;
        std::vector<int> dx;
        if (count > 0 && q.Has(at + count)) {
            for (std::size_t i = 0; i < count; ++i) {
                dx.push_back(q.S(at + i));
            }
        }
        DrawText(dc, s, x, y, text, options, hasRect ? &rect : nullptr, dx);
        return TRUE;
    }
    case META_PATBLT: {
        // Raster operation, height, width, y, x.
        if (!q.Has(6)) {
            return FALSE;
        }
        const QPointF p = ToDevice(s, q.S(5), q.S(4));
        const QPointF e = ToDevice(s, q.S(5) + q.S(3), q.S(4) + q.S(2));
        Blit(dc, s, p.x(), p.y(), e.x() - p.x(), e.y() - p.y(), nullptr, 0, 0, 0, 0, q.D(0));
        return TRUE;
    }
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT: {
        const bool stretch = record->rdFunction == META_DIBSTRETCHBLT;
        // Without a bitmap the record has one reserved word more than its
        // function's high byte says and acts as a pattern blit.
        const std::size_t fixed = stretch ? 10 : 8;
        if (n == static_cast<std::size_t>(record->rdFunction >> 8)) {
            const std::size_t base = stretch ? 7 : 5;
            if (!q.Has(base + 4)) {
                return FALSE;
            }
            const QPointF p = ToDevice(s, q.S(base + 3), q.S(base + 2));
            const QPointF e = ToDevice(s, q.S(base + 3) + q.S(base + 1), q.S(base + 2) + q.S(base));
            Blit(dc, s, p.x(), p.y(), e.x() - p.x(), e.y() - p.y(), nullptr, 0, 0, 0, 0, q.D(0));
            return TRUE;
        }
        if (!q.Has(fixed)) {
            return FALSE;
        }
        const QImage dib = DibImage(q.Bytes(fixed), q.ByteCount(fixed));
        if (dib.isNull()) {
            return FALSE;
        }
        // Stretch: source height, width, y, x; both: destination height,
        // width, y, x (the plain blit's source is the destination's size).
        const std::size_t d = stretch ? 6 : 4;
        const int sh = stretch ? q.S(2) : q.S(4);
        const int sw = stretch ? q.S(3) : q.S(5);
        const int sy = stretch ? q.S(4) : q.S(2);
        const int sx = stretch ? q.S(5) : q.S(3);
        const QPointF p = ToDevice(s, q.S(d + 3), q.S(d + 2));
        const QPointF e = ToDevice(s, q.S(d + 3) + q.S(d + 1), q.S(d + 2) + q.S(d));
        Blit(dc, s, p.x(), p.y(), e.x() - p.x(), e.y() - p.y(), &dib, sx, sy, sw, sh, q.D(0));
        return TRUE;
    }
    case META_STRETCHDIB: {
        // Raster operation, colour use, source height, width, y, x,
        // destination height, width, y, x, the DIB. The source's y counts
        // from the bottom row of the bitmap.
        if (!q.Has(11)) {
            return FALSE;
        }
        const QImage dib = DibImage(q.Bytes(11), q.ByteCount(11));
        if (dib.isNull()) {
            return FALSE;
        }
        const int sh = q.S(3);
        const int sw = q.S(4);
        const int sy = dib.height() - q.S(5) - sh;
        const int sx = q.S(6);
        const QPointF p = ToDevice(s, q.S(10), q.S(9));
        const QPointF e = ToDevice(s, q.S(10) + q.S(8), q.S(9) + q.S(7));
        Blit(dc, s, p.x(), p.y(), e.x() - p.x(), e.y() - p.y(), &dib, sx, sy, sw, sh, q.D(0));
        return TRUE;
    }
    case META_SETDIBTODEV: {
        // Colour use, scan count, start scan, source y, x, height, width,
        // destination y, x, the DIB: copied unscaled.
        if (!q.Has(9)) {
            return FALSE;
        }
        const QImage dib = DibImage(q.Bytes(9), q.ByteCount(9));
        if (dib.isNull()) {
            return FALSE;
        }
        const int h = q.S(5);
        const int w = q.S(6);
        const int sy = dib.height() - q.S(3) - h;
        const QPointF p = ToDevice(s, q.S(8), q.S(7));
        Blit(dc, s, std::round(p.x()), std::round(p.y()), w, h, &dib, q.S(4), sy, w, h, SRCCOPY);
        return TRUE;
    }
    case META_SELECTOBJECT: {
        if (!q.Has(1)) {
            return FALSE;
        }
        MetaObject* o = ObjectAt(table, objects, q.U(0));
        if (!o) {
            return FALSE;
        }
        switch (o->kind) {
        case MetaObject::kPen: s.pen = o->pen; break;
        case MetaObject::kBrush: s.brush = o->brush; break;
        case MetaObject::kFont: s.font = o->font; break;
        default: break;
        }
        return TRUE;
    }
    case META_DELETEOBJECT:
        if (!q.Has(1)) {
            return FALSE;
        }
        DeleteTableObject(table, objects, q.U(0));
        return TRUE;
    case META_CREATEPENINDIRECT: {
        // Style, width as a point (x, y), colour.
        if (!q.Has(5)) {
            return FALSE;
        }
        auto* o = new MetaObject;
        o->kind = MetaObject::kPen;
        o->pen.style = q.U(0) & 0x0F;
        o->pen.width = q.S(1);
        o->pen.color = q.D(3) & 0xFFFFFF;
        return AddObject(table, objects, o);
    }
    case META_CREATEBRUSHINDIRECT: {
        // Style, colour, hatch.
        if (!q.Has(4)) {
            return FALSE;
        }
        auto* o = new MetaObject;
        o->kind = MetaObject::kBrush;
        o->brush.style = std::min<int>(q.U(0), 3);
        o->brush.color = q.D(1) & 0xFFFFFF;
        o->brush.hatch = q.U(3);
        if (o->brush.style == 3) {
            o->brush.style = 1;  // a pattern needs a bitmap this record does not carry
        }
        return AddObject(table, objects, o);
    }
    case META_DIBCREATEPATTERNBRUSH: {
        // Style, colour use, the DIB.
        auto* o = new MetaObject;
        o->kind = MetaObject::kBrush;
        o->brush.style = 1;
        if (q.Has(2)) {
            o->brush.pattern = DibImage(q.Bytes(2), q.ByteCount(2));
            if (!o->brush.pattern.isNull()) {
                o->brush.style = 3;
            }
        }
        return AddObject(table, objects, o);
    }
    case META_CREATEFONTINDIRECT: {
        // Height, width, escapement, orientation, weight, then bytes:
        // italic, underline, strike-out, character set, output precision,
        // clip precision, quality, pitch and family, the face name.
        if (!q.Has(9)) {
            return FALSE;
        }
        auto* o = new MetaObject;
        o->kind = MetaObject::kFont;
        Font& f = o->font;
        f.height = q.S(0);
        f.width = q.S(1);
        f.escapement = q.S(2);
        f.weight = q.S(4);
        const BYTE* b = q.Bytes(5);
        f.italic = b[0] != 0;
        f.underline = b[1] != 0;
        f.strikeOut = b[2] != 0;
        f.charSet = b[3];
        f.quality = b[6];
        f.pitchAndFamily = b[7];
        f.face = Decode(q.Bytes(9), std::min<std::size_t>(q.ByteCount(9), 32), f.charSet);
        return AddObject(table, objects, o);
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_CREATEREGION: {
        // Kept only so that later objects take the slots the writer meant.
        auto* o = new MetaObject;
        if (record->rdFunction == META_CREATEPATTERNBRUSH) {
            o->kind = MetaObject::kBrush;
            o->brush.style = 1;
        }
        return AddObject(table, objects, o);
    }
    default:
        // Palettes, stretch and mapper modes, character spacing and the
        // like change nothing on the 32-bit surface.
        return TRUE;
    }
}
