// Our chart engine of the Quorvane line: the sky model behind the chart
// program's statements, the statement interpreter over its property
// registry, the events, and the plug-ins. No drawing: a drawing side gives
// it a surface (redraw, clipboard picture), the view's size in pixels, the
// mouse, and the objects it drew for picking, and paints what the model
// and CViewGeometry say. docs/chart-engine.md lists every statement.
#pragma once

#include "CAdfFile.h"
#include "COmbElementFile.h"
#include "COmbPlanetEphemeris.h"
#include "COmbPluginHost.h"
#include "COmbPropertyRegistry.h"
#include "COmbSkyData.h"
#include "COmbStarCatalog.h"
#include "CQuorvEngine.h"
#include "CSkyFrame.h"
#include "CViewGeometry.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What draws the chart; the engine asks it to redraw ("Show Ombrelar") and
// to copy the picture ("Save Ombrelar,Clipboard").
class CQuorvSurface {
public:
    virtual ~CQuorvSurface() = default;
    virtual void Redraw() = 0;
    virtual bool CopyToClipboard() = 0;
};

class CQuorvane : public CQuorvEngine {
public:
    static constexpr int kAdfSlots = 64;
    static constexpr int kStatusSlots = 10;
    static constexpr int kConstellations = 88;
    static constexpr int kDeepSkyClasses = 10;

    struct Label {
        bool visible = true;
        int size = 10;
        std::uint32_t color = 0xFFFFFF;
    };
    struct SolarKind {
        std::string file;
        bool visible = true;
        bool orbit = false;
        Label id;
        Label magnitude;
        Label name;
        double vectorSpan = 1.0;        // days
        double vectorMultiplier = 1.0;  // "Multiplyer"
        std::uint32_t vectorColor = 0xFFFFFF;
        bool vectorVisible = false;
    };
    struct AdfSlot {
        std::string file;
        bool visible = true;
        Label name;
    };
    struct Grid {
        bool visible = false;
        std::uint32_t color = 0x404040;
        double interval = 0.0;  // degrees; 0 chooses by the field
        bool number = false;
    };
    struct ViewState {
        OmbProjection projection = OmbProjection::Stereographic;
        CSkyFrame::Frame coordinate = CSkyFrame::DateMean;
        double angle = 60.0;
        // The centre: a J2000 direction, or a direction of the horizon when
        // the view's coordinate system is the horizon.
        CSkyFrame::Vec centre{1.0, 0.0, 0.0};
        bool flipHorizontal = false;
        bool flipVertical = false;
        double jd = 2451545.0;
    };
    struct StatusSlot {
        bool record = false;
        bool stored = false;
        ViewState view;
    };

    // The whole state that statements set, in its start state.
    struct Model {
        ViewState view;
        bool track = false;
        bool subpixel = false;
        bool trace = false;
        bool straightHorizon = false;
        bool refraction = true;
        double timezone = 9.0;
        double starMinimum = 6.0;
        std::string catalogGsc;
        std::string catalogTycho;
        std::string catalogTycho2;
        // JapaneseName, EnglishName, Abbreviation, Line, Boundary, Picture, Drawing
        std::array<std::array<bool, 7>, kConstellations> constellation{};
        bool deepSkyMark = true;
        bool deepSkyName = true;
        bool deepSkyNumber = false;
        bool deepSkyMagnitude = false;
        bool deepSkyImage = true;
        bool deepSkyFixedLimit = false;
        // Mark, Name, Number, Magnitude per class
        std::array<std::array<bool, 4>, kDeepSkyClasses> deepSkyClass{};
        bool milkyway = true;
        bool milkywayImage = true;
        bool skyLight = true;
        bool info = true;
        bool measure = false;
        bool fieldOfView = false;
        bool planetVisible = true;
        Label planetName;
        SolarKind comet;
        SolarKind minorPlanet;
        std::array<AdfSlot, kAdfSlots> adf{};
        CSkyFrame::Vec aofPosition{1.0, 0.0, 0.0};  // J2000
        double aofFocalLength = 200.0;  // mm
        double aofHorizontalSize = 36.0;
        double aofVerticalSize = 24.0;
        double aofRotation = 0.0;
        bool aofVisible = false;
        std::uint32_t aofColor = 0x808080;
        Grid equatorialGrid;
        Grid equatorial2000Grid;
        bool clickCyclic = false;
        bool clickMark = true;
        bool moveView = true;
        bool clickData = true;
        bool clickZoom = false;
        bool animationStop = true;
        bool animationRealtime = false;
        bool animationStep = false;
        int stepYear = 0;
        int stepMonth = 0;
        int stepDay = 0;
        int stepHour = 0;
        int stepMinute = 1;
        double stepSecond = 0.0;
        std::array<StatusSlot, kStatusSlots> status{};

        Model();
    };

    CQuorvane();
    ~CQuorvane() override;

    // The chart control's interface.
    std::string Execute(std::string_view text) override;
    void SetDrawEnabled(bool enabled) override { drawEnabled_ = enabled; }
    bool IsDrawEnabled() const override { return drawEnabled_; }
    const tagOmbOrbit* LookUpElement(std::uintptr_t address) const override;

    // The host's side.
    void SetSurface(CQuorvSurface* surface) { surface_ = surface; }
    // The observer; the start value is the search settings' site.
    void SetObserver(const tagOmbSite& site);
    const tagOmbSite& GetObserver() const { return site_; }
    // The clock that "Initialize" and the real-time animation read
    // (Julian date, UTC); the computer's clock unless a test sets one.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
    void SetViewSize(int width, int height);
    int LoadStandardPlugins() { return plugins_.LoadStandard(); }
    bool LoadPlugin(const std::string& path, std::string* error = nullptr);
    COmbPluginHost& Plugins() { return plugins_; }
    const COmbPropertyRegistry& Registry() const { return registry_; }

    // The state as statements that set it again from the start state, each
    // line ending with a blank and a line feed; then the plug-ins' own.
    std::string SaveScript() const;
    // The object names of the chart (comets, minor planets, named items of
    // the object files and the plug-ins'), rebuilt.
    const COmbLookUp& RefreshLookUp();

    // Mouse input in view pixels; button 1 left, 2 right, 4 middle.
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    // What the drawing side drew where, for picking: an object path
    // ("Solar.Comet.No3", "AdfSystem.#36.No2") at a point with a radius.
    void ClearPickables() { pickables_.clear(); }
    void AddPickable(const std::string& path, double x, double y, double radius);
    // One step of the time animation when it runs: the real clock, or the
    // step; true when the time changed.
    bool AdvanceAnimation();

    // One frame of the plug-ins: Calc, then Draw, each plug-in in load order.
    void RenderPlugins(CDCWin& device);
    // The plug-ins in two layers of a frame, for a drawing side that paints
    // its own layers between them: the background (the sky plug-in, object
    // "SkyLight") before, everything else after.
    enum class PluginLayer { All, Background, Foreground };
    void RenderPlugins(CDCWin& device, PluginLayer layer);
    // The Sun and the Moon at the chart's time and place.
    tagOmbSkyState SkyState();
    // The chart's time and observer, as the plug-ins get them.
    tagOmbTime PluginTime();
    // The context mode of the present view (see OmbDC.h).
    int ContextMode() const;

    // Read access for the drawing side.
    const Model& GetModel() const { return model_; }
    const CSkyFrame& Frame();
    CViewGeometry Geometry();
    double StarMagnitudeLimit() const;
    const CAdfFile* AdfFile(int slot) const;
    const COmbElementFile* Comets() const { return comets_.get(); }
    const COmbElementFile* MinorPlanets() const { return minorPlanets_.get(); }
    const std::vector<std::string>& Picked() const { return picked_; }
    // The picked object the click mark stands on: the first, or in cyclic
    // mode the present one; empty when nothing is picked.
    std::string PickedObject() const;
    // The default sky (kstars-data), read on first use from the folder set
    // here, else from COmbSkyData::DefaultFolder().
    void SetSkyDataFolder(const std::string& folder);
    const COmbSkyData& SkyData();
    // Reads the default sky now when it is not read yet, reporting the
    // progress (the first read in a process takes some half a second).
    void LoadSkyData();
    bool SkyDataLoaded() const { return sky_ != nullptr; }
    // JPL's DE405 for the planets, read on first use from the folder set
    // here, else from COmbPlanetEphemeris::DefaultFolder(); the ephemeris
    // when it is open (null: the planets come from ERFA, and the chart
    // says so).
    void SetPlanetEphemerisFolder(const std::string& folder);
    const COmbPlanetEphemeris* PlanetEphemeris();
    // The table as it was found, open or not (its Error() says why not).
    const COmbPlanetEphemeris& PlanetEphemerisTable();
    // The star catalogue files of Star.Catalog: 0 GSC, 1 Tycho, 2 Tycho-2;
    // null when none is set or the one set cannot be read.
    const COmbStarCatalog* StarCatalogue(int which) const;
    // The catalogue file set in a slot, readable or not (its State() says
    // what became of it); null when none is set.
    const COmbStarCatalog* StarCatalogueFile(int which) const;
    // Looks whether the catalogue files changed on disk since they were read
    // and reads a changed one again (COmbStarCatalog::Refresh); the drawing
    // side calls it before each frame. True when any of them changed.
    bool RefreshStarCatalogues();
    bool CursorPosition(double& raHours, double& decDeg) const;

private:
    struct Pickable {
        std::string path;
        double x;
        double y;
        double radius;
    };

    void RegisterProperties();
    void RegisterView();
    void RegisterTime();
    void RegisterSky();
    void RegisterSolar();
    void RegisterObjects();
    void RegisterControl();

    // One statement; accepted is false when the engine refuses it.
    std::string ExecuteOne(std::string_view statement, bool& isQuery, bool& accepted);
    // op: 0 "=", 1 "+=", 2 "-=".
    bool AssignPath(std::string_view path, int op, std::string_view value);
    bool AssignWords(const std::vector<std::string_view>& words, std::string_view path, int op,
                     std::string_view value);
    bool RoutePlugin(const std::vector<std::string_view>& words, int proc, std::string_view text,
                     std::string_view value, std::string& reply);
    void Initialize();
    void Show();
    bool SetDefault(std::string_view args);
    void CaptureBaseline();

    // The centre and positions through the sky frame.
    CSkyFrame::Vec CentreJ2000();
    CSkyFrame::Vec CentreIn(CSkyFrame::Frame f);
    void SetCentre(CSkyFrame::Frame f, const CSkyFrame::Vec& v);
    bool SetPosition(const OmbPosition& p, CSkyFrame::Vec& j2000, const CSkyFrame::Vec& presentJ2000);
    bool AssignCentre(const OmbPosition& p);
    void SetCoordinate(CSkyFrame::Frame f);
    void SetProjection(OmbProjection p);
    void ClampAngle();
    double CentreAngle(CSkyFrame::Frame f, bool first);
    bool SetJd(double jd);
    OmbCivilTime CivilTime() const;

    static bool SameView(const ViewState& a, const ViewState& b);

    Model model_;
    COmbPropertyRegistry registry_;
    COmbPluginHost plugins_;
    COmbLookUp lookUp_;
    CQuorvSurface* surface_ = nullptr;
    bool drawEnabled_ = true;
    tagOmbSite site_;
    std::function<double()> clock_;
    CSkyFrame frame_;
    bool frameDirty_ = true;
    int width_ = 640;
    int height_ = 480;

    std::array<std::unique_ptr<CAdfFile>, kAdfSlots> adfFiles_{};
    std::unique_ptr<COmbElementFile> comets_;
    std::unique_ptr<COmbElementFile> minorPlanets_;
    std::array<std::unique_ptr<COmbStarCatalog>, 3> catalogues_{};
    std::string skyFolder_;
    std::shared_ptr<const COmbSkyData> sky_;
    std::string ephemerisFolder_;
    std::shared_ptr<const COmbPlanetEphemeris> ephemeris_;

    std::vector<std::pair<std::string, std::string>> defaults_;  // path, value text
    std::unordered_map<std::string, std::string> baseline_;  // path -> value after Initialize

    std::vector<std::string> picked_;
    int cyclicIndex_ = 0;
    // The statements refused by the text being carried out, and by the
    // text before it ("? Ombrelar.Refused").
    std::vector<std::string> refused_;
    std::vector<std::string> refusedBefore_;
    double lastClickX_ = -1e9;
    double lastClickY_ = -1e9;
    std::vector<Pickable> pickables_;

    bool cursorValid_ = false;
    double cursorRa_ = 0.0;   // hours
    double cursorDec_ = 0.0;  // degrees
    bool pressed_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    ViewState pressView_;
};
