#include "CQuorvane.h"

#include "AstroCalendar.h"
#include "CLocale.h"
#include "CRegistry.h"
#include "OmbSolarSystem.h"
#include "OmbStatement.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kJstOffset = 9.0 / 24.0;
constexpr double kMinJd = 0.0;          // -4712 January 1.5
constexpr double kMaxJd = 5373484.5;    // 10000 January 1

[[maybe_unused]] const bool kRegistered = [] {
    // The chart program's engine: with the standard plug-ins installed beside it.
    CQuorvEngine::RegisterClass(CQuorvEngine::kDefaultClassId, [] {
        auto engine = std::make_unique<CQuorvane>();
        engine->LoadStandardPlugins();
        return engine;
    });
    return true;
}();

double SystemClockJd()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    return 2440587.5 + seconds / 86400.0;
}

double ReadSetting(const char* name)
{
    CString text;
    CRegistry::ReadProgramValue("Quenwick\\VarkolinPro\\1.0", "Setting", name, "0", text);
    char* end = nullptr;
    const double v = clocale_io::StrToD(text, &end);
    return std::isfinite(v) ? v : 0.0;
}

double Dot(const CSkyFrame::Vec& a, const CSkyFrame::Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

CSkyFrame::Vec Cross(const CSkyFrame::Vec& a, const CSkyFrame::Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

CSkyFrame::Vec Normalised(CSkyFrame::Vec v)
{
    const double n = std::sqrt(Dot(v, v));
    if (n > 0.0) {
        for (double& c : v) {
            c /= n;
        }
    }
    return v;
}

// Rotates v about the unit axis by angle (radians).
CSkyFrame::Vec Rotate(const CSkyFrame::Vec& v, const CSkyFrame::Vec& axis, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const CSkyFrame::Vec k = Cross(axis, v);
    const double d = Dot(axis, v);
    return {v[0] * c + k[0] * s + axis[0] * d * (1 - c), v[1] * c + k[1] * s + axis[1] * d * (1 - c),
            v[2] * c + k[2] * s + axis[2] * d * (1 - c)};
}

bool IsCentreProjection(OmbProjection p)
{
    return p == OmbProjection::Stereographic || p == OmbProjection::CelestialGlobe ||
           p == OmbProjection::HemisphereGlobe;
}

}  // namespace

CQuorvane::Model::Model()
{
    for (auto& c : constellation) {
        c = {true, false, false, true, false, false, false};  // Japanese names and lines
    }
    for (auto& d : deepSkyClass) {
        d = {true, true, true, true};
    }
    comet.id.color = 0x00C000;
    minorPlanet.id.color = 0xFF8000;
    planetName.size = 10;
    equatorial2000Grid.visible = false;
}

CQuorvane::CQuorvane()
{
    site_.latitude = std::clamp(ReadSetting("Latitude"), -90.0, 90.0);
    site_.longitude = ReadSetting("Longitude");
    site_.height = ReadSetting("Height");
    clock_ = SystemClockJd;
    RegisterProperties();
    Initialize();
}

CQuorvane::~CQuorvane()
{
    plugins_.UnloadAll();
}

void CQuorvane::SetObserver(const tagOmbSite& site)
{
    if (!std::isfinite(site.latitude) || !std::isfinite(site.longitude) || !std::isfinite(site.height) ||
        std::fabs(site.latitude) > 90.0) {
        return;
    }
    site_ = site;
    frameDirty_ = true;
}

void CQuorvane::SetViewSize(int width, int height)
{
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

bool CQuorvane::LoadPlugin(const std::string& path, std::string* error)
{
    return plugins_.LoadLibrary(path, error);
}

const CSkyFrame& CQuorvane::Frame()
{
    if (frameDirty_ || frame_.JdUtc() != model_.view.jd || frame_.Refraction() != model_.refraction) {
        frame_.Set(model_.view.jd, site_, model_.refraction);
        frameDirty_ = false;
    }
    return frame_;
}

// ---------------------------------------------------------------------------
// Statements

std::string CQuorvane::Execute(std::string_view text)
{
    refusedBefore_ = std::move(refused_);
    refused_.clear();
    std::string reply;
    for (const std::string_view statement : OmbSplitStatements(text)) {
        const ViewState before = model_.view;
        const bool straightBefore = model_.straightHorizon;
        bool isQuery = false;
        bool accepted = true;
        std::string r = ExecuteOne(statement, isQuery, accepted);
        if (!accepted) {
            refused_.emplace_back(OmbTrim(statement));
        }
        if (isQuery) {
            reply = std::move(r);
        } else if (!SameView(before, model_.view) || straightBefore != model_.straightHorizon) {
            PostEvent(COmbEvent(COmbEvent::kViewMoved));
        }
    }
    return reply;
}

bool CQuorvane::RoutePlugin(const std::vector<std::string_view>& words, int proc, std::string_view text,
                            std::string_view value, std::string& reply)
{
    if (words.empty() || plugins_.Plugins().empty()) {
        return false;
    }
    COmbPlugin* plugin = plugins_.Find(words[0]);
    if (!plugin || words.size() > static_cast<size_t>(CStkString::kMaxWords)) {
        return false;
    }
    CStkString stk;
    for (const std::string_view w : words) {
        stk.Add(CString(std::string(w)));
    }
    COmbCmd cmd;
    cmd.SetStatement(CString(std::string(text)), proc, CString(std::string(value)));
    plugin->SetTime(PluginTime());
    if (!plugin->DoStk(cmd, stk)) {
        return false;
    }
    reply = cmd.GetRetValue().str();
    return true;
}

bool CQuorvane::AssignPath(std::string_view path, int op, std::string_view value)
{
    std::vector<std::string_view> words;
    return OmbSplitPath(path, words) && AssignWords(words, path, op, value);
}

bool CQuorvane::AssignWords(const std::vector<std::string_view>& words, std::string_view path, int op,
                            std::string_view value)
{
    if (plugins_.Find(words.front())) {
        std::string reply;
        const int proc = op == 0 ? COmbCmd::kAssign : (op == 1 ? COmbCmd::kAdd : COmbCmd::kSubtract);
        const std::string text =
            std::string(path) + (op == 0 ? " = " : (op == 1 ? " += " : " -= ")) + std::string(value);
        if (RoutePlugin(words, proc, text, value, reply)) {
            return true;
        }
    }
    COmbPropertyRegistry::Match m;
    if (!registry_.Find(words, m)) {
        return false;
    }
    return op == 0 ? registry_.Assign(m, value) : registry_.Change(m, value, op == 2);
}

std::string CQuorvane::ExecuteOne(std::string_view text, bool& isQuery, bool& accepted)
{
    accepted = true;
    OmbStatement s;
    if (!OmbParseStatement(text, s)) {
        isQuery = !text.empty() && text.front() == '?';
        accepted = false;
        return std::string();
    }
    switch (s.kind) {
    case OmbStatementKind::Empty:
        return std::string();
    case OmbStatementKind::Query: {
        isQuery = true;
        std::string reply;
        if (RoutePlugin(s.words, COmbCmd::kQuery, s.text, std::string_view(), reply)) {
            return reply;
        }
        COmbPropertyRegistry::Match m;
        accepted = registry_.Find(s.words, m) && registry_.Query(m, reply);
        return reply;
    }
    case OmbStatementKind::Assign:
        accepted = AssignWords(s.words, s.path, 0, s.value);
        return std::string();
    case OmbStatementKind::Add:
        accepted = AssignWords(s.words, s.path, 1, s.value);
        return std::string();
    case OmbStatementKind::Subtract:
        accepted = AssignWords(s.words, s.path, 2, s.value);
        return std::string();
    case OmbStatementKind::Verb:
        break;
    }
    if (OmbSameWord(s.verb, "Initialize") && OmbSameWord(s.args, "Ombrelar")) {
        Initialize();
    } else if (OmbSameWord(s.verb, "Show") && OmbSameWord(s.args, "Ombrelar")) {
        Show();
    } else if ((OmbSameWord(s.verb, "Show") || OmbSameWord(s.verb, "Hide")) && !s.args.empty()) {
        const CStkString words(std::string(s.args).c_str());
        accepted = false;
        for (COmbPlugin* p : plugins_.Plugins()) {
            if (p->CmdShowHide(words, OmbSameWord(s.verb, "Show")) == 0) {
                accepted = true;
                break;
            }
        }
    } else if (OmbSameWord(s.verb, "Save")) {
        const size_t comma = s.args.find(',');
        accepted = comma != std::string_view::npos && OmbSameWord(OmbTrim(s.args.substr(0, comma)), "Ombrelar") &&
                   OmbSameWord(OmbTrim(s.args.substr(comma + 1)), "Clipboard");
        if (accepted && surface_) {
            surface_->CopyToClipboard();
        }
    } else if (OmbSameWord(s.verb, "Default")) {
        accepted = SetDefault(s.args);
    } else {
        accepted = false;
    }
    return std::string();
}

bool CQuorvane::SetDefault(std::string_view args)
{
    OmbStatement s;
    if (!OmbParseStatement(args, s) || s.kind != OmbStatementKind::Assign || !AssignWords(s.words, s.path, 0, s.value)) {
        return false;
    }
    const std::string key = OmbLower(s.path);
    for (auto& d : defaults_) {
        if (OmbLower(d.first) == key) {
            d.second = std::string(s.value);
            return true;
        }
    }
    defaults_.emplace_back(std::string(s.path), std::string(s.value));
    return true;
}

void CQuorvane::Initialize()
{
    // The star catalogue files are the engine's own setting, kept through
    // the start state: a chart set-up begins with Initialize, and the host
    // names the catalogues only once, when its view is first set up.
    const std::string gsc = model_.catalogGsc;
    const std::string tycho = model_.catalogTycho;
    const std::string tycho2 = model_.catalogTycho2;
    auto catalogues = std::move(catalogues_);
    model_ = Model();
    for (auto& f : adfFiles_) {
        f.reset();
    }
    comets_.reset();
    minorPlanets_.reset();
    for (auto& c : catalogues_) {
        c.reset();
    }
    picked_.clear();
    pickables_.clear();
    cyclicIndex_ = 0;
    cursorValid_ = false;
    pressed_ = false;
    dragging_ = false;
    const double now = clock_ ? clock_() : SystemClockJd();
    model_.view.jd = (std::isfinite(now) && now >= kMinJd && now <= kMaxJd) ? now : 2451545.0;
    frameDirty_ = true;
    for (const auto& [path, value] : defaults_) {
        AssignPath(path, 0, value);
    }
    // The start values of the catalogue rows stay empty, so a saved script
    // names the files that are loaded.
    CaptureBaseline();
    const std::string* kept[3] = {&gsc, &tycho, &tycho2};
    std::string Model::*files[3] = {&Model::catalogGsc, &Model::catalogTycho, &Model::catalogTycho2};
    for (size_t c = 0; c < 3; ++c) {
        if (catalogues[c]) {
            model_.*files[c] = *kept[c];
            catalogues_[c] = std::move(catalogues[c]);
        }
    }
}

void CQuorvane::CaptureBaseline()
{
    baseline_.clear();
    registry_.Enumerate([&](const std::string& path, const std::string& value) { baseline_[path] = value; });
}

void CQuorvane::Show()
{
    if (!drawEnabled_) {
        return;
    }
    if (surface_) {
        surface_->Redraw();
    }
    PostEvent(COmbEvent(COmbEvent::kChartUpdated));
}

std::string CQuorvane::SaveScript() const
{
    std::string script;
    registry_.Enumerate([&](const std::string& path, const std::string& value) {
        const auto it = baseline_.find(path);
        if (it == baseline_.end() || it->second != value) {
            script += path + " = " + value + " \n";
        }
    });
    for (COmbPlugin* p : plugins_.Plugins()) {
        CString part;
        p->SaveScript(&part);
        script += part.str();
    }
    return script;
}

const tagOmbOrbit* CQuorvane::LookUpElement(std::uintptr_t address) const
{
    for (const COmbElementFile* f : {comets_.get(), minorPlanets_.get()}) {
        if (f) {
            if (const tagOmbOrbit* o = f->Confirm(address)) {
                return o;
            }
        }
    }
    return nullptr;
}

const COmbLookUp& CQuorvane::RefreshLookUp()
{
    lookUp_.RemoveAll();
    const struct {
        const COmbElementFile* file;
        const char* path;
    } kinds[] = {{comets_.get(), "Solar.Comet.No"}, {minorPlanets_.get(), "Solar.MinorPlanet.No"}};
    int id = 0;
    for (const auto& k : kinds) {
        ++id;
        if (!k.file) {
            continue;
        }
        for (size_t i = 0; i < k.file->ObjectCount(); ++i) {
            const std::string name = k.file->Name(i);
            lookUp_.CheckAndAdd(name.empty() ? k.file->Identifier(i).c_str() : name.c_str(), id,
                                static_cast<int>(i) + 1);
        }
    }
    for (int slot = 0; slot < kAdfSlots; ++slot) {
        if (!adfFiles_[static_cast<size_t>(slot)]) {
            continue;
        }
        const auto& items = adfFiles_[static_cast<size_t>(slot)]->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].name.empty()) {
                lookUp_.CheckAndAdd(items[i].name.c_str(), 100 + slot + 1, static_cast<int>(i) + 1);
            }
        }
    }
    int pluginId = 1000;
    const tagOmbTime time = plugins_.Plugins().empty() ? tagOmbTime() : PluginTime();
    for (COmbPlugin* p : plugins_.Plugins()) {
        p->SetTime(time);
        p->LookUp(lookUp_, pluginId++);
    }
    return lookUp_;
}

// ---------------------------------------------------------------------------
// The view

CSkyFrame::Vec CQuorvane::CentreJ2000()
{
    const CSkyFrame& f = Frame();
    if (model_.view.coordinate == CSkyFrame::Horizon) {
        return f.IsValid() ? f.ToJ2000(CSkyFrame::Horizon, model_.view.centre) : CSkyFrame::Vec{1.0, 0.0, 0.0};
    }
    return model_.view.centre;
}

CSkyFrame::Vec CQuorvane::CentreIn(CSkyFrame::Frame frame)
{
    if (frame == CSkyFrame::Horizon && model_.view.coordinate == CSkyFrame::Horizon) {
        return model_.view.centre;
    }
    const CSkyFrame& f = Frame();
    return f.IsValid() ? f.FromJ2000(frame, CentreJ2000()) : CentreJ2000();
}

void CQuorvane::SetCentre(CSkyFrame::Frame frame, const CSkyFrame::Vec& v)
{
    const CSkyFrame& f = Frame();
    if (!f.IsValid()) {
        return;
    }
    if (model_.view.coordinate == CSkyFrame::Horizon) {
        model_.view.centre = frame == CSkyFrame::Horizon ? v : f.FromJ2000(CSkyFrame::Horizon, f.ToJ2000(frame, v));
    } else {
        model_.view.centre = f.ToJ2000(frame, v);
    }
}

double CQuorvane::CentreAngle(CSkyFrame::Frame frame, bool first)
{
    double lon = 0.0;
    double lat = 0.0;
    CSkyFrame::ToAngles(CentreIn(frame), lon, lat);
    return first ? lon : lat;
}

// The J2000 direction of a position value; "*" takes the coordinate of the
// present position (given as a J2000 direction) in the value's system.
bool CQuorvane::SetPosition(const OmbPosition& p, CSkyFrame::Vec& j2000, const CSkyFrame::Vec& presentJ2000)
{
    const CSkyFrame& f = Frame();
    if (!f.IsValid()) {
        return false;
    }
    CSkyFrame::Frame frame = CSkyFrame::J2000;
    switch (p.system) {
    case OmbSystem::Eqt:
        frame = CSkyFrame::J2000;
        break;
    case OmbSystem::Hrz:
        frame = CSkyFrame::Horizon;
        break;
    case OmbSystem::Ecl:
        frame = CSkyFrame::Ecliptic;
        break;
    case OmbSystem::Gal:
        frame = CSkyFrame::Galactic;
        break;
    }
    double lon = 0.0;
    double lat = 0.0;
    CSkyFrame::ToAngles(f.FromJ2000(frame, presentJ2000), lon, lat);
    if (p.hasA) {
        lon = p.system == OmbSystem::Eqt ? p.a * 15.0 : p.a;
    }
    if (p.hasB) {
        lat = p.b;
    }
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90.0 || std::fabs(lon) > 1e6) {
        return false;
    }
    j2000 = f.ToJ2000(frame, CSkyFrame::ToVector(lon, lat));
    return true;
}

bool CQuorvane::AssignCentre(const OmbPosition& p)
{
    // In a horizon view a horizontal position is taken as it stands: the
    // view looks in that direction of the observer's sky.
    if (model_.view.coordinate == CSkyFrame::Horizon && p.system == OmbSystem::Hrz) {
        double az = 0.0;
        double alt = 0.0;
        CSkyFrame::ToAngles(model_.view.centre, az, alt);
        az = p.hasA ? p.a : az;
        alt = p.hasB ? p.b : alt;
        if (!std::isfinite(az) || !std::isfinite(alt) || std::fabs(alt) > 90.0 || std::fabs(az) > 1e6) {
            return false;
        }
        model_.view.centre = CSkyFrame::ToVector(az, alt);
        return true;
    }
    CSkyFrame::Vec j2000{};
    if (!SetPosition(p, j2000, CentreJ2000())) {
        return false;
    }
    SetCentre(CSkyFrame::J2000, j2000);
    return true;
}

void CQuorvane::SetCoordinate(CSkyFrame::Frame frame)
{
    if (frame == model_.view.coordinate) {
        return;
    }
    const CSkyFrame::Vec j2000 = CentreJ2000();
    model_.view.coordinate = frame;
    SetCentre(CSkyFrame::J2000, j2000);
}

void CQuorvane::SetProjection(OmbProjection p)
{
    model_.view.projection = p;
    ClampAngle();
}

void CQuorvane::ClampAngle()
{
    model_.view.angle = std::clamp(model_.view.angle, CViewGeometry::MinimumAngle(model_.view.projection),
                                   CViewGeometry::MaximumAngle(model_.view.projection));
}

bool CQuorvane::SetJd(double jd)
{
    if (!std::isfinite(jd) || jd < kMinJd || jd > kMaxJd) {
        return false;
    }
    CSkyFrame probe;
    if (!probe.Set(jd, site_, model_.refraction)) {
        return false;
    }
    model_.view.jd = jd;
    return true;
}

OmbCivilTime CQuorvane::CivilTime() const
{
    int year = 0;
    int month = 0;
    double day = 0.0;
    JdToDate(model_.view.jd + kJstOffset, &year, &month, &day);
    OmbCivilTime t;
    t.year = year;
    t.month = month;
    t.day = static_cast<int>(std::floor(day));
    long long ms = std::llround((day - std::floor(day)) * 86400000.0);
    ms = std::clamp(ms, 0LL, 86399999LL);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>((ms / 60000) % 60);
    t.second = static_cast<double>(ms % 60000) / 1000.0;
    return t;
}

bool CQuorvane::SameView(const ViewState& a, const ViewState& b)
{
    return a.projection == b.projection && a.coordinate == b.coordinate && a.angle == b.angle &&
           a.centre == b.centre && a.flipHorizontal == b.flipHorizontal && a.flipVertical == b.flipVertical;
}

double CQuorvane::StarMagnitudeLimit() const
{
    const double a = std::max(model_.view.angle, 0.01);
    const double gain = a < 60.0 ? 4.0 * std::log10(60.0 / a) : 0.0;
    return model_.starMinimum + std::min(gain, 12.0);
}

int CQuorvane::ContextMode() const
{
    int system = 2;
    switch (model_.view.coordinate) {
    case CSkyFrame::Horizon:
        system = 1;
        break;
    case CSkyFrame::Ecliptic:
        system = 3;
        break;
    case CSkyFrame::Galactic:
        system = 4;
        break;
    default:
        system = 2;
        break;
    }
    int projection = 0x700;
    switch (model_.view.projection) {
    case OmbProjection::Stereographic:
        projection = 0x700;
        break;
    case OmbProjection::Equirectangle:
        projection = 0x100;
        break;
    case OmbProjection::Aitof:
        projection = 0x10100;
        break;
    case OmbProjection::HemisphereGlobe:
        projection = 0x10000700;
        break;
    case OmbProjection::CelestialGlobe:
        projection = 0x20000700;
        break;
    case OmbProjection::Planisphere:
        projection = 0x200;
        break;
    }
    return projection | system;
}

CViewGeometry CQuorvane::Geometry()
{
    CViewGeometry::State s;
    s.projection = model_.view.projection;
    s.westward = model_.view.coordinate == CSkyFrame::Horizon;
    CSkyFrame::ToAngles(model_.view.coordinate == CSkyFrame::Horizon ? model_.view.centre
                                                                      : CentreIn(model_.view.coordinate),
                        s.centreLon, s.centreLat);
    s.angle = model_.view.angle;
    s.flipHorizontal = model_.view.flipHorizontal;
    s.flipVertical = model_.view.flipVertical;
    s.width = width_;
    s.height = height_;
    const CSkyFrame& f = Frame();
    if (model_.straightHorizon && model_.view.coordinate != CSkyFrame::Horizon && IsCentreProjection(s.projection) &&
        f.IsValid()) {
        // Turn the view so that the zenith is straight up from the centre.
        const CSkyFrame::Vec c = CentreIn(model_.view.coordinate);
        const CSkyFrame::Vec z =
            f.FromJ2000(model_.view.coordinate, f.ToJ2000(CSkyFrame::Horizon, CSkyFrame::Vec{0.0, 0.0, 1.0}));
        CSkyFrame::Vec toward{z[0] - Dot(z, c) * c[0], z[1] - Dot(z, c) * c[1], z[2] - Dot(z, c) * c[2]};
        if (Dot(toward, toward) > 1e-12) {
            toward = Normalised(toward);
            const CSkyFrame::Vec p = Normalised({c[0] + 1e-4 * toward[0], c[1] + 1e-4 * toward[1],
                                                 c[2] + 1e-4 * toward[2]});
            CViewGeometry plain(s);
            double x = 0.0;
            double y = 0.0;
            if (plain.Project(p, x, y)) {
                const double dx = (x - 0.5 * s.width) * (s.flipHorizontal ? -1.0 : 1.0);
                const double dy = (0.5 * s.height - y) * (s.flipVertical ? -1.0 : 1.0);
                s.roll = 90.0 - std::atan2(dy, dx) / kDeg;
            }
        }
    }
    return CViewGeometry(s);
}

bool CQuorvane::CursorPosition(double& raHours, double& decDeg) const
{
    raHours = cursorRa_;
    decDeg = cursorDec_;
    return cursorValid_;
}

std::string CQuorvane::PickedObject() const
{
    if (picked_.empty()) {
        return std::string();
    }
    const size_t i = model_.clickCyclic ? static_cast<size_t>(cyclicIndex_) % picked_.size() : 0;
    return picked_[i];
}

void CQuorvane::SetSkyDataFolder(const std::string& folder)
{
    if (folder != skyFolder_ || !sky_) {
        skyFolder_ = folder;
        sky_.reset();
    }
}

void CQuorvane::LoadSkyData()
{
    if (sky_) {
        return;
    }
    // The first read of the star data takes some half a second: the host
    // hears its progress.
    const std::string folder = skyFolder_.empty() ? COmbSkyData::DefaultFolder() : skyFolder_;
    ReportProgress(0, "星のデータを読み込み中...");
    sky_ = COmbSkyData::Get(folder, [this](int percent) { ReportProgress(1, percent); });
    ReportProgress(2, std::intptr_t(0));
}

const COmbSkyData& CQuorvane::SkyData()
{
    if (!sky_) {
        sky_ = COmbSkyData::Get(skyFolder_.empty() ? COmbSkyData::DefaultFolder() : skyFolder_);
    }
    return *sky_;
}

void CQuorvane::SetPlanetEphemerisFolder(const std::string& folder)
{
    if (folder != ephemerisFolder_ || !ephemeris_) {
        ephemerisFolder_ = folder;
        ephemeris_.reset();
    }
}

const COmbPlanetEphemeris& CQuorvane::PlanetEphemerisTable()
{
    if (!ephemeris_) {
        ephemeris_ = COmbPlanetEphemeris::Get(ephemerisFolder_.empty() ? COmbPlanetEphemeris::DefaultFolder()
                                                                       : ephemerisFolder_);
    }
    return *ephemeris_;
}

const COmbPlanetEphemeris* CQuorvane::PlanetEphemeris()
{
    const COmbPlanetEphemeris& table = PlanetEphemerisTable();
    return table.IsOpen() ? &table : nullptr;
}

const COmbStarCatalog* CQuorvane::StarCatalogueFile(int which) const
{
    return (which >= 0 && which < 3) ? catalogues_[static_cast<size_t>(which)].get() : nullptr;
}

const COmbStarCatalog* CQuorvane::StarCatalogue(int which) const
{
    const COmbStarCatalog* c = StarCatalogueFile(which);
    return c && c->IsOpen() ? c : nullptr;
}

bool CQuorvane::RefreshStarCatalogues()
{
    bool changed = false;
    for (auto& c : catalogues_) {
        if (c) {
            changed = c->Refresh() || changed;
        }
    }
    return changed;
}

const CAdfFile* CQuorvane::AdfFile(int slot) const
{
    return (slot >= 1 && slot <= kAdfSlots) ? adfFiles_[static_cast<size_t>(slot - 1)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Mouse, picking, animation

void CQuorvane::MouseDown(int button, int shift, int x, int y)
{
    PostEvent(COmbEvent(COmbEvent::kMouseDown, button, shift, x, y));
    if (button & 1) {
        pressed_ = true;
        dragging_ = false;
        pressX_ = x;
        pressY_ = y;
        pressView_ = model_.view;
    }
}

void CQuorvane::MouseMove(int button, int shift, int x, int y)
{
    CViewGeometry g = Geometry();
    const CSkyFrame& f = Frame();
    CSkyFrame::Vec v{};
    if (f.IsValid() && g.Unproject(x, y, v)) {
        const CSkyFrame::Vec j2000 = f.ToJ2000(model_.view.coordinate, v);
        double ra = 0.0;
        CSkyFrame::ToAngles(j2000, ra, cursorDec_);
        cursorRa_ = ra / 15.0;
        cursorValid_ = true;
    }
    PostEvent(COmbEvent(COmbEvent::kMouseMove, button, shift, x, y));
    if (!pressed_ || !(button & 1) || !model_.moveView) {
        return;
    }
    if (!dragging_ && std::abs(x - pressX_) + std::abs(y - pressY_) < 4) {
        return;
    }
    dragging_ = true;
    // Turn the view so that the sky point under the press comes under the
    // mouse; both points are read through the view as it was at the press.
    const ViewState now = model_.view;
    model_.view = pressView_;
    CViewGeometry start = Geometry();
    CSkyFrame::Vec a{};
    CSkyFrame::Vec b{};
    const bool ok = start.Unproject(pressX_, pressY_, a) && start.Unproject(x, y, b);
    model_.view = now;
    if (!ok) {
        return;
    }
    const CSkyFrame::Vec axis = Cross(b, a);
    const double s = std::sqrt(Dot(axis, axis));
    if (s < 1e-15) {
        return;
    }
    const double angle = std::atan2(s, Dot(a, b));
    CSkyFrame::Vec viewCentre = pressView_.centre;
    if (pressView_.coordinate != CSkyFrame::Horizon && pressView_.coordinate != CSkyFrame::J2000) {
        viewCentre = f.FromJ2000(pressView_.coordinate, pressView_.centre);
    }
    const CSkyFrame::Vec moved = Rotate(viewCentre, {axis[0] / s, axis[1] / s, axis[2] / s}, angle);
    model_.view.centre = (pressView_.coordinate == CSkyFrame::Horizon || pressView_.coordinate == CSkyFrame::J2000)
                             ? moved
                             : f.ToJ2000(pressView_.coordinate, moved);
    PostEvent(COmbEvent(COmbEvent::kViewMoved));
}

void CQuorvane::MouseUp(int button, int shift, int x, int y)
{
    PostEvent(COmbEvent(COmbEvent::kMouseUp, button, shift, x, y));
    if (!(button & 1) || !pressed_) {
        return;
    }
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        PostEvent(COmbEvent(COmbEvent::kOperationEnded));
        return;
    }
    if (model_.clickZoom) {
        CViewGeometry g = Geometry();
        CSkyFrame::Vec v{};
        if (g.Unproject(x, y, v) && Frame().IsValid()) {
            SetCentre(model_.view.coordinate, v);
            model_.view.angle *= 0.5;
            ClampAngle();
            PostEvent(COmbEvent(COmbEvent::kViewMoved));
        }
        PostEvent(COmbEvent(COmbEvent::kOperationEnded));
        return;
    }
    if (!model_.clickData) {
        return;
    }
    const bool samePlace = std::fabs(x - lastClickX_) <= 2.0 && std::fabs(y - lastClickY_) <= 2.0;
    lastClickX_ = x;
    lastClickY_ = y;
    if (model_.clickCyclic && samePlace && !picked_.empty()) {
        cyclicIndex_ = (cyclicIndex_ + 1) % static_cast<int>(picked_.size());
        PostEvent(COmbEvent(COmbEvent::kObjectPicked, picked_[static_cast<size_t>(cyclicIndex_)]));
        return;
    }
    std::vector<std::pair<double, std::string>> hits;
    for (const Pickable& p : pickables_) {
        const double d = std::hypot(p.x - x, p.y - y);
        if (d <= std::max(p.radius, 6.0)) {
            hits.emplace_back(d, p.path);
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    picked_.clear();
    for (auto& h : hits) {
        picked_.push_back(std::move(h.second));
    }
    cyclicIndex_ = 0;
    if (!picked_.empty()) {
        PostEvent(COmbEvent(COmbEvent::kObjectPicked, picked_.front()));
    }
}

void CQuorvane::AddPickable(const std::string& path, double x, double y, double radius)
{
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(radius)) {
        pickables_.push_back(Pickable{path, x, y, radius});
    }
}

bool CQuorvane::AdvanceAnimation()
{
    if (model_.animationStop) {
        return false;
    }
    double jd = model_.view.jd;
    if (model_.animationRealtime) {
        jd = clock_ ? clock_() : SystemClockJd();
    } else {
        int year = 0;
        int month = 0;
        double day = 0.0;
        JdToDate(jd, &year, &month, &day);
        const double rest = day - std::floor(day);
        jd = CalcJd(year + model_.stepYear, month + model_.stepMonth, std::floor(day) + rest) + model_.stepDay +
             (model_.stepHour * 3600.0 + model_.stepMinute * 60.0 + model_.stepSecond) / 86400.0;
    }
    if (jd == model_.view.jd || !SetJd(jd)) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Plug-ins' frame

tagOmbSkyState CQuorvane::SkyState()
{
    tagOmbSkyState sky;
    const CSkyFrame& f = Frame();
    if (!f.IsValid()) {
        return sky;
    }
    // The Sun and the Moon where the chart draws them (the Moon from DE405
    // where the table is), seen from the observer.
    const COmbPlanetEphemeris* table = PlanetEphemeris();
    OmbBodyPlace sunPlace;
    OmbBodyPlace moonPlace;
    if (!OmbBodyPosition(f, kOmbSun, sunPlace, table) || !OmbBodyPosition(f, kOmbMoon, moonPlace, table)) {
        return sky;
    }
    const double dSun = sunPlace.distance;
    const double dMoon = moonPlace.distance;
    const CSkyFrame::Vec sunDir = sunPlace.v;
    const CSkyFrame::Vec moonDir = moonPlace.v;
    CSkyFrame::ToAngles(f.J2000ToTrueHorizon(sunDir), sky.sunAzimuth, sky.sunAltitude);
    CSkyFrame::ToAngles(f.J2000ToTrueHorizon(moonDir), sky.moonAzimuth, sky.moonAltitude);
    const double separation = std::atan2(std::sqrt(Dot(Cross(sunDir, moonDir), Cross(sunDir, moonDir))),
                                         Dot(sunDir, moonDir));
    const double rSun = std::asin(std::min(1.0, 0.00465247 / dSun));
    const double rMoon = std::asin(std::min(1.0, 1.16138e-5 / dMoon));
    sky.obscuration = separation < rSun + rMoon ? (rSun + rMoon - separation) / (2.0 * rSun) : 0.0;
    sky.moonFactor = 0.5 * (1.0 - std::cos(separation));
    sky.moonDimming = 0.0;
    return sky;
}

tagOmbTime CQuorvane::PluginTime()
{
    const CSkyFrame& f = Frame();
    tagOmbTime t;
    t.jd = model_.view.jd;
    t.tt = f.JdTt();
    t.timezone = model_.timezone;
    t.lst = f.LocalSiderealTime();
    t.latitude = site_.latitude;
    t.longitude = site_.longitude;
    t.height = site_.height;
    return t;
}

void CQuorvane::RenderPlugins(CDCWin& device)
{
    RenderPlugins(device, PluginLayer::All);
}

void CQuorvane::RenderPlugins(CDCWin& device, PluginLayer layer)
{
    const CSkyFrame& f = Frame();
    std::vector<COmbPlugin*> plugins;
    for (COmbPlugin* p : plugins_.Plugins()) {
        const bool background = OmbSameWord(p->GetObjectName(), "SkyLight");
        if (layer == PluginLayer::All || background == (layer == PluginLayer::Background)) {
            plugins.push_back(p);
        }
    }
    if (!f.IsValid() || plugins.empty()) {
        return;
    }
    const CViewGeometry g = Geometry();
    COmbDCSx dc(&device);
    dc.SetView(&frame_, &g, model_.view.coordinate, ContextMode());
    dc.SetRefraction(model_.refraction);
    dc.SetAtime(PluginTime());
    dc.SetRealClock(model_.animationRealtime ? TRUE : FALSE);
    dc.SetDefaultMagLimit(StarMagnitudeLimit());
    if (model_.subpixel) {
        dc.SetSubPixel();
    }
    const tagOmbSkyState sky = SkyState();
    for (COmbPlugin* p : plugins) {
        p->Calc(dc, sky);
    }
    for (COmbPlugin* p : plugins) {
        p->Draw(dc);
    }
}
