// The rows of the engine's property registry: one per statement path, the
// collections by rule. docs/chart-engine.md lists them as the reference.
#include "CQuorvane.h"

#include "AstroCalendar.h"
#include "OmbFile.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

using Registry = COmbPropertyRegistry;

// The ref callable returns a reference to the field, so one small lambda serves both reading and
// writing. It is captured by value in each closure and runs again at every call, so the row
// follows the model's present state. Use it only where a change has no side effect; a row that
// must also mark something stale or switch something off needs its own setter.
template <typename Ref>
void Flag(Registry& r, std::string_view path, Ref ref, unsigned flags = 0)
{
    r.Add(
        path, OmbKind::Bool, [ref](const OmbIndex& i) { return OmbValue::Flag(ref(i)); },
        [ref](const OmbIndex& i, const OmbValue& v) {
            ref(i) = v.flag;
            return true;
        },
        flags);
}

// Both bounds are inclusive. The default flag allows relative assignment, so a caller that passes
// flags of its own must include kRelative again to keep it.
template <typename Ref>
void Number(Registry& r, std::string_view path, Ref ref, double lo, double hi, unsigned flags = COmbPropertyRegistry::kRelative)
{
    r.Add(
        path, OmbKind::Double, [ref](const OmbIndex& i) { return OmbValue::Number(ref(i)); },
        [ref, lo, hi](const OmbIndex& i, const OmbValue& v) {
            // The test is written as a negation so that NaN is refused: NaN fails both
            // comparisons, whereas "below lo or above hi" would let it through.
            if (!(v.number >= lo && v.number <= hi)) {
                return false;
            }
            ref(i) = v.number;
            return true;
        },
        flags);
}

template <typename Ref>
void Integer(Registry& r, std::string_view path, Ref ref, int lo, int hi)
{
    r.Add(
        path, OmbKind::Int, [ref](const OmbIndex& i) { return OmbValue::Integer(ref(i)); },
        [ref, lo, hi](const OmbIndex& i, const OmbValue& v) {
            // The range is checked on the value as it arrives, before the cast to int, so a number
            // too wide for int is refused instead of being cut down to one that looks valid.
            if (v.integer < lo || v.integer > hi) {
                return false;
            }
            ref(i) = static_cast<int>(v.integer);
            return true;
        },
        COmbPropertyRegistry::kRelative);
}

// Takes any colour value the registry has parsed: there is no range test, and the row is not
// marked for relative assignment.
template <typename Ref>
void Colour(Registry& r, std::string_view path, Ref ref)
{
    r.Add(
        path, OmbKind::Color, [ref](const OmbIndex& i) { return OmbValue::Colour(ref(i)); },
        [ref](const OmbIndex& i, const OmbValue& v) {
            ref(i) = v.color;
            return true;
        });
}

// A row without a setter. The callable builds the whole OmbValue itself, so its kind has to agree
// with the kind passed here.
template <typename Get>
void ReadOnly(Registry& r, std::string_view path, OmbKind kind, Get get)
{
    r.Add(path, kind, [get](const OmbIndex& i) { return get(i); });
}

// Adds the three rows of one Label below a prefix: "Solar.Comet.ID" gives
// "Solar.Comet.ID.Visible", ".Size" and ".Color". The index is handed on to ref, so a prefix with
// a placeholder, such as "AdfSystem.#{}.Name", reaches the label of the slot addressed.
template <typename Ref>
void LabelRows(Registry& r, const std::string& prefix, Ref ref)
{
    Flag(r, prefix + ".Visible", [ref](const OmbIndex& i) -> bool& { return ref(i).visible; });
    Integer(r, prefix + ".Size", [ref](const OmbIndex& i) -> int& { return ref(i).size; }, 1, 200);
    Colour(r, prefix + ".Color", [ref](const OmbIndex& i) -> std::uint32_t& { return ref(i).color; });
}

// A catalogue or object file path: "" clears it, anything else must be an
// existing regular file.
template <typename Ref>
void PlainFile(Registry& r, std::string_view path, Ref ref)
{
    r.Add(
        path, OmbKind::File, [ref](const OmbIndex& i) { return OmbValue::FileName(ref(i)); },
        [ref](const OmbIndex& i, const OmbValue& v) {
            if (!v.text.empty() && !OmbIsRegularFile(v.text)) {
                return false;
            }
            ref(i) = v.text;
            return true;
        });
}

// The registry is given the address of this list, so it has to be a static object that outlives
// the call. The spellings must agree with CoordinateFrame and CoordinateName below.
const std::vector<std::string>& CoordinateNames()
{
    static const std::vector<std::string> names = {"EquatorialDateMean", "Ecliptic", "Galactic", "Horizon"};
    return names;
}

// Every word without a branch here becomes the mean equator of date, "EquatorialDateMean"
// included. A name added to the list but not here would be accepted and silently select that
// system.
CSkyFrame::Frame CoordinateFrame(const std::string& name)
{
    if (name == "Ecliptic") {
        return CSkyFrame::Ecliptic;
    }
    if (name == "Galactic") {
        return CSkyFrame::Galactic;
    }
    if (name == "Horizon") {
        return CSkyFrame::Horizon;
    }
    return CSkyFrame::DateMean;
}

// The way back from CoordinateFrame. The default also catches frames that have no word of their
// own, such as J2000, so the text does not always lead back to the same frame.
std::string CoordinateName(CSkyFrame::Frame f)
{
    switch (f) {
    case CSkyFrame::Ecliptic:
        return "Ecliptic";
    case CSkyFrame::Galactic:
        return "Galactic";
    case CSkyFrame::Horizon:
        return "Horizon";
    default:
        return "EquatorialDateMean";
    }
}

// Checks a date by a round trip through the Julian date: 30 February 2023 comes back as 2 March,
// so the month differs and the date is refused. The half day puts the test at noon, far from the
// day's edges, so a small rounding error cannot shift the result to a neighbouring day.
bool IsValidDate(int year, int month, int day)
{
    int y = 0;
    int m = 0;
    double d = 0.0;
    JdToDate(CalcJd(year, month, day + 0.5), &y, &m, &d);
    return y == year && m == month && static_cast<int>(d) == day;
}

}  // namespace

// The closures registered below capture this and look up model_ and the file pointers when they
// are called. Replacing the model's contents or a loaded file therefore needs no new registration,
// but the rows are usable only while this object lives at the same address.
void CQuorvane::RegisterProperties()
{
    RegisterView();
    RegisterTime();
    RegisterSky();
    RegisterSolar();
    RegisterObjects();
    RegisterControl();
}

// Plain switches write straight into the model. Rows whose change touches the centre, the angle or
// the sky frame go through SetCoordinate, SetProjection, AssignCentre and ClampAngle instead, and
// new rows of that sort should do the same.
void CQuorvane::RegisterView()
{
    COmbPropertyRegistry& r = registry_;
    r.Add(
        "View.Projection", OmbKind::Name,
        [this](const OmbIndex&) {
            // The enumeration value is used as the index into the name list, and the setter turns
            // the index back into the value. The list and OmbProjection must therefore keep the
            // same order.
            return OmbValue::NameWord(CViewGeometry::ProjectionNames()[static_cast<size_t>(model_.view.projection)]);
        },
        [this](const OmbIndex&, const OmbValue& v) {
            const auto& names = CViewGeometry::ProjectionNames();
            for (size_t k = 0; k < names.size(); ++k) {
                if (names[k] == v.text) {
                    SetProjection(static_cast<OmbProjection>(k));
                }
            }
            return true;
        },
        0, &CViewGeometry::ProjectionNames());
    r.Add(
        "View.Coordinate", OmbKind::Name,
        [this](const OmbIndex&) { return OmbValue::NameWord(CoordinateName(model_.view.coordinate)); },
        [this](const OmbIndex&, const OmbValue& v) {
            // The stored centre is a horizon direction in the horizon system and a J2000 direction
            // in the others, so changing the system can mean converting it. Without a valid sky
            // frame the statement is refused before anything has changed.
            if (!Frame().IsValid()) {
                return false;
            }
            SetCoordinate(CoordinateFrame(v.text));
            return true;
        },
        0, &CoordinateNames());
    // A short form that covers coordinate system and projection together. Reading it reports only
    // the system, while writing it also sets the stereographic projection: an ecliptic view in
    // another projection reads "ECL", and writing "ECL" back would lose that projection.
    // View.Coordinate and View.Projection hold the full state, so this row is flagged kNoScript.
    r.Add(
        "View.Mode", OmbKind::Mode,
        [this](const OmbIndex&) {
            switch (model_.view.coordinate) {
            case CSkyFrame::Horizon:
                return OmbValue::ModeWord("HRZ");
            case CSkyFrame::Ecliptic:
                return OmbValue::ModeWord("ECL");
            case CSkyFrame::Galactic:
                return OmbValue::ModeWord("GAL");
            default:
                return OmbValue::ModeWord("EQT");
            }
        },
        [this](const OmbIndex&, const OmbValue& v) {
            if (!Frame().IsValid()) {
                return false;
            }
            // A word other than the first three, "EQT" among them, selects the mean equator of
            // date.
            const CSkyFrame::Frame f = v.text == "HRZ"   ? CSkyFrame::Horizon
                                       : v.text == "ECL" ? CSkyFrame::Ecliptic
                                       : v.text == "GAL" ? CSkyFrame::Galactic
                                                         : CSkyFrame::DateMean;
            SetCoordinate(f);
            // Set after the coordinate system, and even when the system stays as it was.
            SetProjection(OmbProjection::Stereographic);
            return true;
        },
        COmbPropertyRegistry::kNoScript);
    // Not registered through Number, because the limits depend on the projection in force at the
    // time and are not fixed when the row is made.
    r.Add(
        "View.Angle", OmbKind::Double, [this](const OmbIndex&) { return OmbValue::Number(model_.view.angle); },
        [this](const OmbIndex&, const OmbValue& v) {
            // The angle is held to the projection's range and is never 0.
            model_.view.angle = v.number;
            // An angle outside the range is pulled back and the statement still succeeds, unlike
            // the Number rows, which refuse such a value and keep the old one.
            ClampAngle();
            return true;
        },
        COmbPropertyRegistry::kRelative);
    ReadOnly(r, "View.Angle.Maximum", OmbKind::Double, [this](const OmbIndex&) {
        return OmbValue::Number(CViewGeometry::MaximumAngle(model_.view.projection));
    });
    // True when the projection leaves a range to zoom in. Where its smallest and largest angle are
    // equal, the angle is fixed and this reads false.
    ReadOnly(r, "View.Zooming", OmbKind::Bool, [this](const OmbIndex&) {
        return OmbValue::Flag(CViewGeometry::MinimumAngle(model_.view.projection) <
                              CViewGeometry::MaximumAngle(model_.view.projection));
    });
    // Reads back in the form the centre is stored in: azimuth and altitude in degrees for a
    // horizon view, otherwise J2000 right ascension in hours and declination in degrees. Ecliptic
    // and galactic views also give the equatorial form, because their centre is kept as a J2000
    // direction.
    r.Add(
        "View.Center", OmbKind::Position,
        [this](const OmbIndex&) {
            OmbPosition p;
            if (model_.view.coordinate == CSkyFrame::Horizon) {
                p.system = OmbSystem::Hrz;
                CSkyFrame::ToAngles(model_.view.centre, p.a, p.b);
            } else {
                CSkyFrame::ToAngles(model_.view.centre, p.a, p.b);
                // ToAngles gives degrees and the position wants hours: 90 degrees become 6 hours.
                p.a /= 15.0;
            }
            return OmbValue::Place(p);
        },
        [this](const OmbIndex&, const OmbValue& v) { return AssignCentre(v.position); });
    // Each entry names a path, the frame to express the centre in, whether the first or second
    // angle is wanted, and whether it is given in hours. The Eqt pair is fixed to J2000, whatever
    // system the view uses.
    const struct {
        const char* path;
        CSkyFrame::Frame frame;
        bool first;
        bool hours;
    } centre[] = {
        {"View.Center.Position.Eqt.RA", CSkyFrame::J2000, true, true},
        {"View.Center.Position.Eqt.Dec", CSkyFrame::J2000, false, false},
        {"View.Center.Position.Azimuth", CSkyFrame::Horizon, true, false},
        {"View.Center.Position.Altitude", CSkyFrame::Horizon, false, false},
        {"View.Center.Position.Lambda", CSkyFrame::Ecliptic, true, false},
        {"View.Center.Position.Beta", CSkyFrame::Ecliptic, false, false},
        {"View.Center.Position.Longitude", CSkyFrame::Galactic, true, false},
        {"View.Center.Position.Latitude", CSkyFrame::Galactic, false, false},
    };
    for (const auto& c : centre) {
        // The table is a local array and is gone when this function returns, so the closure must
        // hold copies of the entry's fields and not a reference to the entry.
        const CSkyFrame::Frame frame = c.frame;
        const bool first = c.first;
        // Only right ascension is scaled: 270 degrees read as 18 hours, while azimuth, lambda and
        // longitude stay in degrees.
        const double scale = c.hours ? 1.0 / 15.0 : 1.0;
        ReadOnly(r, c.path, OmbKind::Double, [this, frame, first, scale](const OmbIndex&) {
            return OmbValue::Number(CentreAngle(frame, first) * scale);
        });
    }
    // The view's own coordinate system: its first coordinate in hours.
    ReadOnly(r, "View.Center.Position.RA", OmbKind::Double, [this](const OmbIndex&) {
        // The division applies whatever the system is: in a horizon view an azimuth of 180 degrees
        // reads 12 here and 180 under Position.Azimuth. In an equatorial view the frame is that of
        // date, so the value can differ slightly from Position.Eqt.RA.
        return OmbValue::Number(CentreAngle(model_.view.coordinate, true) / 15.0);
    });
    ReadOnly(r, "View.Center.Position.Dec", OmbKind::Double, [this](const OmbIndex&) {
        return OmbValue::Number(CentreAngle(model_.view.coordinate, false));
    });
    Flag(r, "View.Center.Track", [this](const OmbIndex&) -> bool& { return model_.track; });
    // A second path to the same flag as View.Center.Track. It carries kNoScript so that the
    // setting is not written twice.
    Flag(r, "View.Track", [this](const OmbIndex&) -> bool& { return model_.track; }, COmbPropertyRegistry::kNoScript);
    Flag(r, "View.Subpixel", [this](const OmbIndex&) -> bool& { return model_.subpixel; });
    Flag(r, "View.Trace", [this](const OmbIndex&) -> bool& { return model_.trace; });
    Flag(r, "View.Flip.Horizontal", [this](const OmbIndex&) -> bool& { return model_.view.flipHorizontal; });
    Flag(r, "View.Flip.Vertical", [this](const OmbIndex&) -> bool& { return model_.view.flipVertical; });
    Flag(r, "View.StraightTheHorizon", [this](const OmbIndex&) -> bool& { return model_.straightHorizon; });
    // Worked out, not stored. In the horizon system it is true regardless of the switch; elsewhere
    // the switch must be on and the projection one of the three tested here. An ecliptic view with
    // HemisphereGlobe and the switch on gives true, and any projection outside the three gives
    // false.
    ReadOnly(r, "View.TheHorizonIsStraight", OmbKind::Bool, [this](const OmbIndex&) {
        const OmbProjection p = model_.view.projection;
        const bool centred = p == OmbProjection::Stereographic || p == OmbProjection::CelestialGlobe ||
                             p == OmbProjection::HemisphereGlobe;
        return OmbValue::Flag(model_.view.coordinate == CSkyFrame::Horizon ||
                              (model_.straightHorizon && centred));
    });
    // Written out instead of using Flag because refraction enters the sky frame: the setter has to
    // mark the frame as stale, or positions would go on being computed with the old setting.
    r.Add(
        "View.AtmosphericRefraction", OmbKind::Bool,
        [this](const OmbIndex&) { return OmbValue::Flag(model_.refraction); },
        [this](const OmbIndex&, const OmbValue& v) {
            model_.refraction = v.flag;
            frameDirty_ = true;
            return true;
        });
}

void CQuorvane::RegisterTime()
{
    COmbPropertyRegistry& r = registry_;
    r.Add(
        "Time", OmbKind::Time, [this](const OmbIndex&) { return OmbValue::Civil(CivilTime()); },
        [this](const OmbIndex&, const OmbValue& v) {
            const OmbCivilTime& t = v.time;
            // A day that does not exist is refused here; CalcJd alone would carry it over into the
            // next month without a word.
            if (!IsValidDate(t.year, t.month, t.day)) {
                return false;
            }
            // The time of day goes into the day as a fraction: 18:00:00 on the 5th is 64800 /
            // 86400 = 0.75, so day becomes 5.75.
            const double day = t.day + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
            return SetJd(CalcJd(t.year, t.month, day) - 9.0 / 24.0);
        });
    // The same instant as Time, given directly as a Julian date. The limits are left to SetJd,
    // whose refusal is passed on. It is flagged kNoScript because Time already carries the value.
    r.Add(
        "Time.Jd", OmbKind::Double, [this](const OmbIndex&) { return OmbValue::Number(model_.view.jd); },
        [this](const OmbIndex&, const OmbValue& v) { return SetJd(v.number); },
        COmbPropertyRegistry::kRelative | COmbPropertyRegistry::kNoScript);
    Number(r, "Time.Timezone", [this](const OmbIndex&) -> double& { return model_.timezone; }, -14.0, 14.0);
}

void CQuorvane::RegisterSky()
{
    COmbPropertyRegistry& r = registry_;
    Number(r, "Star.AutoMagnitudeLimit.Minimum", [this](const OmbIndex&) -> double& { return model_.starMinimum; },
           -30.0, 30.0);
    // Star catalogue files (.sxs): opened at once; a file that does not hold
    // the layout is refused.
    const struct {
        const char* path;
        std::string Model::*file;
    } catalogues[] = {{"Star.Catalog.Gsc.File", &Model::catalogGsc},
                      {"Star.Catalog.Tycho.File", &Model::catalogTycho},
                      {"Star.Catalog.Tycho2.File", &Model::catalogTycho2}};
    // The position in the table is also the slot in catalogues_ and the number StarCatalogue
    // takes: 0 GSC, 1 Tycho, 2 Tycho-2. Reordering the entries would attach files to the wrong
    // catalogue.
    for (size_t c = 0; c < 3; ++c) {
        std::string Model::*file = catalogues[c].file;
        r.Add(
            catalogues[c].path, OmbKind::File,
            [this, file](const OmbIndex&) { return OmbValue::FileName(model_.*file); },
            [this, file, c](const OmbIndex&, const OmbValue& v) {
                if (v.text.empty()) {
                    // The opened catalogue and its file name are always cleared and set together,
                    // so an empty name goes with an empty slot.
                    catalogues_[c].reset();
                    (model_.*file).clear();
                    return true;
                }
                // The file is opened into a new object first. If it is missing or does not open,
                // the catalogue in use and its name stay as they were.
                auto opened = std::make_unique<COmbStarCatalog>();
                if (!OmbIsRegularFile(v.text) || !opened->Open(v.text)) {
                    return false;
                }
                catalogues_[c] = std::move(opened);
                model_.*file = v.text;
                return true;
            });
    }

    // Declares how many members the placeholder stands for. Statements count from 1 and the arrays
    // from 0, which is why the accessors subtract 1: No1 is element 0 and No88 is element 87.
    r.Members("Constellation.No{}", [](const OmbIndex&) { return kConstellations; });
    // The order is the second index of Model::constellation, so it must match the order noted at
    // that field. The loop bound 7 must follow if a part is added.
    static const char* const kConstellationParts[] = {"JapaneseName", "EnglishName", "Abbreviation", "Line",
                                                      "Boundary",     "Picture",     "Drawing"};
    for (size_t part = 0; part < 7; ++part) {
        Flag(r, std::string("Constellation.No{}.") + kConstellationParts[part] + ".Visible",
             [this, part](const OmbIndex& i) -> bool& {
                 return model_.constellation[static_cast<size_t>(i[0] - 1)][part];
             });
    }

    Flag(r, "DeepSky.Mark.Visible", [this](const OmbIndex&) -> bool& { return model_.deepSkyMark; });
    Flag(r, "DeepSky.Name.Visible", [this](const OmbIndex&) -> bool& { return model_.deepSkyName; });
    Flag(r, "DeepSky.Number.Visible", [this](const OmbIndex&) -> bool& { return model_.deepSkyNumber; });
    Flag(r, "DeepSky.Magnitude.Visible", [this](const OmbIndex&) -> bool& { return model_.deepSkyMagnitude; });
    Flag(r, "DeepSky.Image.Visible", [this](const OmbIndex&) -> bool& { return model_.deepSkyImage; });
    Flag(r, "DeepSky.FixedMagnitudeLimit", [this](const OmbIndex&) -> bool& { return model_.deepSkyFixedLimit; });
    // The order gives the first index of deepSkyClass, and that of kClassParts the second.
    // "DeepSky.IC.Number.Visible" is therefore deepSkyClass[2][2]. The loops make 10 times 4, that
    // is 40 rows.
    static const char* const kClasses[kDeepSkyClasses] = {
        "Messier",         "NGC",           "IC",       "GlobularCluster", "OpenCluster",
        "PlanetaryNebula", "DiffuseNebula", "SupernovaRemnant", "Compound", "Galaxy"};
    static const char* const kClassParts[] = {"Mark", "Name", "Number", "Magnitude"};
    for (size_t c = 0; c < static_cast<size_t>(kDeepSkyClasses); ++c) {
        for (size_t part = 0; part < 4; ++part) {
            Flag(r, std::string("DeepSky.") + kClasses[c] + "." + kClassParts[part] + ".Visible",
                 [this, c, part](const OmbIndex&) -> bool& { return model_.deepSkyClass[c][part]; });
        }
    }

    Flag(r, "Milkyway.Visible", [this](const OmbIndex&) -> bool& { return model_.milkyway; });
    Flag(r, "Milkyway.Image.Visible", [this](const OmbIndex&) -> bool& { return model_.milkywayImage; });
    Flag(r, "SkyLight.Visible", [this](const OmbIndex&) -> bool& { return model_.skyLight; });
    Flag(r, "Info.Visible", [this](const OmbIndex&) -> bool& { return model_.info; });
    Flag(r, "Measure.Visible", [this](const OmbIndex&) -> bool& { return model_.measure; });
    Flag(r, "FieldOfView.Visible", [this](const OmbIndex&) -> bool& { return model_.fieldOfView; });

    const struct {
        const char* name;
        Grid Model::*grid;
    } grids[] = {{"EquatorialGrid", &Model::equatorialGrid}, {"Equatorial2000Grid", &Model::equatorial2000Grid}};
    for (const auto& g : grids) {
        const std::string prefix = std::string("CoordinatesLine.") + g.name;
        // The pointer to member is copied out so that the closures do not refer to the local
        // table. It names a field and not an address, and is applied to model_ at each call.
        Grid Model::*grid = g.grid;
        Flag(r, prefix + ".Visible", [this, grid](const OmbIndex&) -> bool& { return (model_.*grid).visible; });
        Colour(r, prefix + ".Color", [this, grid](const OmbIndex&) -> std::uint32_t& { return (model_.*grid).color; });
        // Zero has to stay inside the range, because it is the value that leaves the spacing to
        // the field of view.
        Number(r, prefix + ".Interval", [this, grid](const OmbIndex&) -> double& { return (model_.*grid).interval; },
               0.0, 90.0);
        Flag(r, prefix + ".Number.Visible", [this, grid](const OmbIndex&) -> bool& { return (model_.*grid).number; });
    }
}

void CQuorvane::RegisterSolar()
{
    COmbPropertyRegistry& r = registry_;
    Flag(r, "Solar.Planet.Visible", [this](const OmbIndex&) -> bool& { return model_.planetVisible; });
    LabelRows(r, "Solar.Planet.Name", [this](const OmbIndex&) -> Label& { return model_.planetName; });

    // Comets and minor planets have the same rows. Each entry pairs the settings in the model with
    // the member that owns the loaded elements, and both must belong to the same kind.
    const struct {
        const char* name;
        SolarKind Model::*kind;
        std::unique_ptr<COmbElementFile> CQuorvane::*file;
    } kinds[] = {{"Comet", &Model::comet, &CQuorvane::comets_},
                 {"MinorPlanet", &Model::minorPlanet, &CQuorvane::minorPlanets_}};
    for (const auto& k : kinds) {
        const std::string prefix = std::string("Solar.") + k.name;
        SolarKind Model::*kind = k.kind;
        std::unique_ptr<COmbElementFile> CQuorvane::*file = k.file;
        r.Add(
            prefix + ".File", OmbKind::File,
            [this, kind](const OmbIndex&) { return OmbValue::FileName((model_.*kind).file); },
            [this, kind, file](const OmbIndex&, const OmbValue& v) {
                if (v.text.empty()) {
                    (this->*file).reset();
                    (model_.*kind).file.clear();
                    return true;
                }
                // Loaded aside and moved in only on success, so a file that fails to load leaves
                // the present objects, their count and the stored name untouched.
                auto loaded = std::make_unique<COmbElementFile>();
                if (!loaded->Load(v.text)) {
                    return false;
                }
                this->*file = std::move(loaded);
                (model_.*kind).file = v.text;
                return true;
            });
        Flag(r, prefix + ".Visible", [this, kind](const OmbIndex&) -> bool& { return (model_.*kind).visible; });
        Flag(r, prefix + ".Orbit.Visible", [this, kind](const OmbIndex&) -> bool& { return (model_.*kind).orbit; });
        LabelRows(r, prefix + ".ID", [this, kind](const OmbIndex&) -> Label& { return (model_.*kind).id; });
        LabelRows(r, prefix + ".Magnitude",
                  [this, kind](const OmbIndex&) -> Label& { return (model_.*kind).magnitude; });
        LabelRows(r, prefix + ".Name", [this, kind](const OmbIndex&) -> Label& { return (model_.*kind).name; });
        // The span may be negative, for a vector that points back in time. The limit of 36525 days
        // is 100 years of 365.25 days.
        Number(r, prefix + ".Vector.Span", [this, kind](const OmbIndex&) -> double& { return (model_.*kind).vectorSpan; },
               -36525.0, 36525.0);
        // The spelling of the path is part of the statement language; correcting it here would
        // make existing scripts fail.
        Number(r, prefix + ".Vector.Multiplyer",
               [this, kind](const OmbIndex&) -> double& { return (model_.*kind).vectorMultiplier; }, -1e6, 1e6);
        Colour(r, prefix + ".Vector.Color",
               [this, kind](const OmbIndex&) -> std::uint32_t& { return (model_.*kind).vectorColor; });
        Flag(r, prefix + ".Vector.Visible",
             [this, kind](const OmbIndex&) -> bool& { return (model_.*kind).vectorVisible; });
        // Gives 0 when no file is loaded, so the collection has no members then. The No{} rows
        // below use the file pointer without testing it and rely on this count to keep an index
        // from reaching them.
        auto count = [this, file](const OmbIndex&) {
            return (this->*file) ? static_cast<int>((this->*file)->ObjectCount()) : 0;
        };
        ReadOnly(r, prefix + ".Count", OmbKind::Int, [count](const OmbIndex& i) { return OmbValue::Integer(count(i)); });
        r.Members(prefix + ".No{}", count);
        ReadOnly(r, prefix + ".No{}.ID", OmbKind::Text, [this, file](const OmbIndex& i) {
            return OmbValue::Label((this->*file)->Identifier(static_cast<size_t>(i[0] - 1)));
        });
        ReadOnly(r, prefix + ".No{}.Name", OmbKind::Text, [this, file](const OmbIndex& i) {
            return OmbValue::Label((this->*file)->Name(static_cast<size_t>(i[0] - 1)));
        });
        ReadOnly(r, prefix + ".No{}.Element.Ptr", OmbKind::Text, [this, file](const OmbIndex& i) {
            // The elements are chosen for the chart's present time, so the address may change when
            // the time does. LookUpElement takes such an address back.
            const tagOmbOrbit* o = (this->*file)->SetAt(static_cast<size_t>(i[0] - 1), model_.view.jd);
            char buf[32];
            // Written as hexadecimal text. A 64-bit address needs at most 2 + 16 characters and
            // the closing zero, 19 in all, which fits the buffer.
            std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(o));
            return OmbValue::Label(buf);
        });
    }
}

void CQuorvane::RegisterObjects()
{
    COmbPropertyRegistry& r = registry_;
    r.Members("AdfSystem.#{}", [](const OmbIndex&) { return kAdfSlots; });
    r.Add(
        "AdfSystem.#{}.File", OmbKind::File,
        [this](const OmbIndex& i) { return OmbValue::FileName(model_.adf[static_cast<size_t>(i[0] - 1)].file); },
        [this](const OmbIndex& i, const OmbValue& v) {
            const size_t slot = static_cast<size_t>(i[0] - 1);
            if (v.text.empty()) {
                adfFiles_[slot].reset();
                // Only the name of the file is cleared. The slot's visibility and label settings
                // belong to the slot, so they remain for the next file put there.
                model_.adf[slot].file.clear();
                return true;
            }
            auto loaded = std::make_unique<CAdfFile>();
            if (!loaded->Load(v.text)) {
                return false;
            }
            adfFiles_[slot] = std::move(loaded);
            model_.adf[slot].file = v.text;
            return true;
        });
    Flag(r, "AdfSystem.#{}.Visible",
         [this](const OmbIndex& i) -> bool& { return model_.adf[static_cast<size_t>(i[0] - 1)].visible; });
    LabelRows(r, "AdfSystem.#{}.Name",
              [this](const OmbIndex& i) -> Label& { return model_.adf[static_cast<size_t>(i[0] - 1)].name; });
    // An empty slot counts as having no items, which keeps the item rows from being reached with a
    // null file.
    auto items = [this](const OmbIndex& i) {
        const CAdfFile* f = adfFiles_[static_cast<size_t>(i[0] - 1)].get();
        return f ? static_cast<int>(f->Items().size()) : 0;
    };
    ReadOnly(r, "AdfSystem.#{}.Count", OmbKind::Int, [items](const OmbIndex& i) { return OmbValue::Integer(items(i)); });
    // With two placeholders, i[0] is the slot and i[1] the item within it. The counting callable
    // looks only at i[0], so the same one serves the Count row above.
    r.Members("AdfSystem.#{}.No{}", items);
    ReadOnly(r, "AdfSystem.#{}.No{}.Name", OmbKind::Text, [this](const OmbIndex& i) {
        return OmbValue::Label(adfFiles_[static_cast<size_t>(i[0] - 1)]->Items()[static_cast<size_t>(i[1] - 1)].name);
    });

    // Unlike View.Center, this position is kept as a J2000 direction in every coordinate system,
    // so it always reads back as hours and degrees.
    r.Add(
        "AngleOfField.Position", OmbKind::Position,
        [this](const OmbIndex&) {
            OmbPosition p;
            CSkyFrame::ToAngles(model_.aofPosition, p.a, p.b);
            p.a /= 15.0;
            return OmbValue::Place(p);
        },
        [this](const OmbIndex&, const OmbValue& v) {
            // SetPosition fills a local vector, so a position it refuses does not disturb the
            // stored one.
            CSkyFrame::Vec j2000{};
            if (!SetPosition(v.position, j2000, model_.aofPosition)) {
                return false;
            }
            model_.aofPosition = j2000;
            return true;
        });
    // The lower bound keeps the focal length above zero, while the two sizes below may be zero.
    Number(r, "AngleOfField.FocalLength", [this](const OmbIndex&) -> double& { return model_.aofFocalLength; }, 1e-3,
           1e7);
    Number(r, "AngleOfField.HorizontalSize", [this](const OmbIndex&) -> double& { return model_.aofHorizontalSize; },
           0.0, 1e6);
    Number(r, "AngleOfField.VerticalSize", [this](const OmbIndex&) -> double& { return model_.aofVerticalSize; }, 0.0,
           1e6);
    Number(r, "AngleOfField.Rotation", [this](const OmbIndex&) -> double& { return model_.aofRotation; }, -3600.0,
           3600.0);
    Flag(r, "AngleOfField.Visible", [this](const OmbIndex&) -> bool& { return model_.aofVisible; });
    Colour(r, "AngleOfField.Color", [this](const OmbIndex&) -> std::uint32_t& { return model_.aofColor; });

    r.Members("Status.#{}", [](const OmbIndex&) { return kStatusSlots; });
    r.Add(
        "Status.#{}.Record", OmbKind::Bool,
        [this](const OmbIndex& i) { return OmbValue::Flag(model_.status[static_cast<size_t>(i[0] - 1)].record); },
        [this](const OmbIndex& i, const OmbValue& v) {
            StatusSlot& s = model_.status[static_cast<size_t>(i[0] - 1)];
            s.record = v.flag;
            // Switching it on takes a copy of the whole view, including its time. Switching it off
            // clears only the record flag: the copy and the stored flag remain, so the slot can
            // still be restored and is not reported as empty.
            if (v.flag) {
                s.view = model_.view;
                s.stored = true;
            }
            return true;
        },
        COmbPropertyRegistry::kNoScript);
    ReadOnly(r, "Status.#{}.IsEmpty", OmbKind::Bool, [this](const OmbIndex& i) {
        return OmbValue::Flag(!model_.status[static_cast<size_t>(i[0] - 1)].stored);
    });
    // An action in the form of a property: it always reads false, and writing false succeeds
    // without doing anything.
    r.Add(
        "Status.#{}.Restore", OmbKind::Bool, [](const OmbIndex&) { return OmbValue::Flag(false); },
        [this](const OmbIndex& i, const OmbValue& v) {
            const StatusSlot& s = model_.status[static_cast<size_t>(i[0] - 1)];
            if (!v.flag) {
                return true;
            }
            // An empty slot is refused, and so is a time that SetJd does not accept. This comes
            // before the copy below, so a refused slot never replaces the view.
            if (!s.stored || !SetJd(s.view.jd)) {
                return false;
            }
            // Copies projection, system, angle, centre, flips and time as one set, so the centre
            // keeps the meaning it had under the recorded system.
            model_.view = s.view;
            // The assignment above bypasses the setters, so the frame has to be marked stale here
            // by hand.
            frameDirty_ = true;
            return true;
        },
        COmbPropertyRegistry::kNoScript);
}

void CQuorvane::RegisterControl()
{
    COmbPropertyRegistry& r = registry_;
    // The statements of the text carried out before this one that the
    // engine refused, joined by "; "; empty when it took them all.
    ReadOnly(r, "Ombrelar.Refused", OmbKind::Text, [this](const OmbIndex&) {
        // Two refused statements A and B read as "A; B". The list used is that of the previous
        // text, since the one for the text holding this query is still being filled.
        std::string joined;
        for (const std::string& s : refusedBefore_) {
            joined += (joined.empty() ? "" : "; ") + s;
        }
        return OmbValue::Label(joined);
    });
    ReadOnly(r, "ClickData.Count", OmbKind::Int,
             [this](const OmbIndex&) { return OmbValue::Integer(static_cast<std::int64_t>(picked_.size())); });
    // The count is taken from the picked list at each query, so the valid numbers change with
    // every new pick.
    r.Members("ClickData.#{}", [this](const OmbIndex&) { return static_cast<int>(picked_.size()); });
    ReadOnly(r, "ClickData.#{}.Object", OmbKind::Text,
             [this](const OmbIndex& i) { return OmbValue::Label(picked_[static_cast<size_t>(i[0] - 1)]); });
    ReadOnly(r, "ClickData.Object", OmbKind::Text, [this](const OmbIndex&) {
        // Has to come before the index is worked out, since a remainder by a size of zero is
        // undefined.
        if (picked_.empty()) {
            return OmbValue::Label(std::string());
        }
        // In cyclic mode the counter wraps round the list: with 3 objects and a counter of 4, 4 %
        // 3 = 1 picks the second. Otherwise the first is given.
        const size_t k = model_.clickCyclic ? static_cast<size_t>(cyclicIndex_) % picked_.size() : 0;
        return OmbValue::Label(picked_[k]);
    });
    Flag(r, "ClickData.Cyclic", [this](const OmbIndex&) -> bool& { return model_.clickCyclic; });
    Flag(r, "ClickData.Mark.Visible", [this](const OmbIndex&) -> bool& { return model_.clickMark; });
    Flag(r, "Operation.MoveView", [this](const OmbIndex&) -> bool& { return model_.moveView; });
    Flag(r, "Operation.ClickData", [this](const OmbIndex&) -> bool& { return model_.clickData; });
    Flag(r, "Operation.ClickZoom", [this](const OmbIndex&) -> bool& { return model_.clickZoom; });

    Flag(r, "Animation.Stop", [this](const OmbIndex&) -> bool& { return model_.animationStop; });
    r.Add(
        "Animation.Time.Realtime", OmbKind::Bool,
        [this](const OmbIndex&) { return OmbValue::Flag(model_.animationRealtime); },
        [this](const OmbIndex&, const OmbValue& v) {
            model_.animationRealtime = v.flag;
            // Real time and stepping exclude each other, so switching one on switches the other
            // off. Switching one off does not start the other; both may be off.
            if (v.flag) {
                model_.animationStep = false;
            }
            return true;
        });
    // This path is a switch of its own and also the beginning of the paths for the step's parts
    // below. Setting a part does not switch stepping on.
    r.Add(
        "Animation.Time.Speed.Step", OmbKind::Bool,
        [this](const OmbIndex&) { return OmbValue::Flag(model_.animationStep); },
        [this](const OmbIndex&, const OmbValue& v) {
            model_.animationStep = v.flag;
            if (v.flag) {
                model_.animationRealtime = false;
            }
            return true;
        });
    // The parts are separate fields and may have different signs; negative values step backwards.
    // All are whole numbers except the seconds, which may have a fraction.
    Integer(r, "Animation.Time.Speed.Step.Year", [this](const OmbIndex&) -> int& { return model_.stepYear; }, -1000,
            1000);
    Integer(r, "Animation.Time.Speed.Step.Month", [this](const OmbIndex&) -> int& { return model_.stepMonth; }, -1200,
            1200);
    Integer(r, "Animation.Time.Speed.Step.Day", [this](const OmbIndex&) -> int& { return model_.stepDay; }, -36525,
            36525);
    Integer(r, "Animation.Time.Speed.Step.Hour", [this](const OmbIndex&) -> int& { return model_.stepHour; }, -100000,
            100000);
    Integer(r, "Animation.Time.Speed.Step.Minute", [this](const OmbIndex&) -> int& { return model_.stepMinute; },
            -1000000, 1000000);
    Number(r, "Animation.Time.Speed.Step.Second", [this](const OmbIndex&) -> double& { return model_.stepSecond; },
           -1e8, 1e8);

    // Right ascension is in hours and declination in degrees, as last stored for the cursor; both
    // are 0 in the start state.
    ReadOnly(r, "Cursor.Position.RA", OmbKind::Double, [this](const OmbIndex&) { return OmbValue::Number(cursorRa_); });
    ReadOnly(r, "Cursor.Position.Dec", OmbKind::Double,
             [this](const OmbIndex&) { return OmbValue::Number(cursorDec_); });
}
