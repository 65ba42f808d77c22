// Observation lines and the observatory-code table. Reference values come
// from tests/tools/identify_fixtures.py (ERFA and numpy; see
// IdentifyFixtures.inc).
#include "AstroTime.h"
#include "CMPCObs.h"
#include "CObsCodeTable.h"
#include "FixedField.h"
#include "NonRegularFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

#include "IdentifyFixtures.inc"

namespace fs = std::filesystem;

// A folder of its own for each test, deleted with all its contents when the object goes out of
// scope. File() does not create subfolders, so a name with slashes needs them made first.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vk-identify-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    std::string File(const std::string& name, const std::string& text) const
    {
        const std::string p = path_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The shipped code list with the job's site of the fixture as code 247.
const CObsCodeTable& Codes()
{
    // Loaded once, on the first call, and shared by the tests as const; it is never deleted. The
    // site has to be set after the load, because loading brings in a 247 entry of its own that
    // SetOwnSite then replaces.
    static CObsCodeTable* table = [] {
        auto* t = new CObsCodeTable;
        EXPECT_EQ(t->LoadObsCodes(VK_OBSCODE_FILE), 1);
        t->SetOwnSite(tagSITE{kJobLatitude, kJobLongitude, kJobHeight});
        return t;
    }();
    return *table;
}

// An 80-column line of the fixture with one field replaced.
std::string Edited(int column, const std::string& text)
{
    std::string line = kObsLineCases[0].line;
    // Columns count from 1, as in the format description, hence the minus one. As many characters
    // are replaced as the text has, so the line stays at 80 columns provided the field fits:
    // Edited(78, "500") changes indexes 77 to 79.
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return line;
}

// ---- ParseMpcLine ------------------------------------------------------------------

TEST(ParseMpcLineTest, ReadsTimePositionAndTheSunFromTheObservatory)
{
    for (const ObsLineCase& c : kObsLineCases) {
        CMPCObs rec;
        CString reason;
        ASSERT_EQ(ParseMpcLine(rec, c.line, Codes(), &reason), 1) << c.line << ": " << reason.GetString();
        // Near 2.46 million a double has steps of about 4.7e-10, so 1e-9 days, under 0.1 ms,
        // allows roughly two steps of rounding.
        EXPECT_NEAR(rec.m_dJdUtc, c.jdUtc, 1e-9) << c.line;
        EXPECT_NEAR(rec.m_dJdTT, c.jdTT, 1e-9) << c.line;
        EXPECT_DOUBLE_EQ(rec.m_dRa, c.ra) << c.line;
        EXPECT_DOUBLE_EQ(rec.m_dDec, c.dec) << c.line;
        for (int k = 0; k < 3; ++k) {
            // In astronomical units, about 30 km. The Earth's radius is about 4.3e-5, some two
            // hundred times more, so a Sun vector taken from the geocentre would not pass for a
            // site on the surface.
            EXPECT_NEAR(rec.m_dSun[k], c.sun[k], 2e-7) << c.line << " " << k;
        }
        EXPECT_EQ(std::string(rec.m_szLine), c.line);
        // Fields come back at their full column width: the designation keeps its five leading
        // blanks and the magnitude its trailing one.
        EXPECT_EQ(rec.GetDesignation(), CString("     K24E05Q"));
        EXPECT_EQ(rec.GetMagnitudeText(), CString("18.7 "));
        EXPECT_EQ(rec.GetBand(), 'V');
    }
}

TEST(ParseMpcLineTest, SunIsSeenFromTheSiteNotFromTheGeocentre)
{
    // The same instant from the geocentre (500) and from the job's site
    // (XXX): the Sun vectors differ by the site's geocentric position.
    CMPCObs geo, top;
    ASSERT_EQ(ParseMpcLine(geo, Edited(78, "500").c_str(), Codes()), 1);
    ASSERT_EQ(ParseMpcLine(top, Edited(78, "XXX").c_str(), Codes()), 1);
    double site[3];
    // XXX is another name for the entry stored under 247, so the site's longitude and parallax
    // constants are looked up there.
    GeocentricSite(geo.m_dJdUtc, Codes().FindObsCode("247")->longitude, Codes().FindObsCode("247")->rhoCos,
                   Codes().FindObsCode("247")->rhoSin, site);
    for (int k = 0; k < 3; ++k) {
        // With S the Sun from the geocentre, the site sees S minus its own position, so geocentric
        // minus topocentric gives back the site vector itself.
        EXPECT_NEAR(geo.m_dSun[k] - top.m_dSun[k], site[k], 1e-15);
    }
    // Guards the loop above: had the site been left at the geocentre, both sides would be zero and
    // agree. The bound is a little under one Earth radius in astronomical units.
    EXPECT_GT(std::sqrt(site[0] * site[0] + site[1] * site[1] + site[2] * site[2]), 4.0e-5);
}

TEST(ParseMpcLineTest, LineLengthsAndLineEnds)
{
    const std::string line = kObsLineCases[0].line;
    CMPCObs rec;
    CString reason;
    EXPECT_EQ(ParseMpcLine(rec, line.substr(0, 79).c_str(), Codes(), &reason), 0);
    // The refusal tells the user how many columns were found, here 79.
    EXPECT_NE(std::string(reason.GetString()).find("79 桁"), std::string::npos) << reason.GetString();
    EXPECT_EQ(ParseMpcLine(rec, "", Codes()), 0);
    EXPECT_EQ(ParseMpcLine(rec, nullptr, Codes()), 0);
    // 81 columns: the first 80 are the line.
    ASSERT_EQ(ParseMpcLine(rec, (line + "Z").c_str(), Codes()), 1);
    EXPECT_EQ(std::string(rec.m_szLine), line);
    // A line end does not count as a column.
    EXPECT_EQ(ParseMpcLine(rec, (line.substr(0, 79) + "\r\n").c_str(), Codes()), 0);
    ASSERT_EQ(ParseMpcLine(rec, (line + "\r\n").c_str(), Codes()), 1);
    EXPECT_EQ(std::string(rec.m_szLine), line);
}

TEST(ParseMpcLineTest, DeclinationSign)
{
    struct Case { std::string field; double dec; };
    // The sign has to be taken from its own column: -00 read as a number is plain zero, and -00 30
    // 00.0 would come out as +0.5 instead of -0.5. A blank sign counts as plus.
    const Case cases[] = {{"-00 30 00.0", -0.5}, {"+00 30 00.0", 0.5}, {" 00 30 00.0", 0.5}, {"-89 59 59.9", -(89 + 59 / 60.0 + 59.9 / 3600)}};
    for (const Case& c : cases) {
        CMPCObs rec;
        ASSERT_EQ(ParseMpcLine(rec, Edited(45, c.field).c_str(), Codes()), 1) << c.field;
        EXPECT_DOUBLE_EQ(rec.m_dDec, c.dec) << c.field;
    }
}

TEST(ParseMpcLineTest, RefusesFieldsThatDoNotReadOrAreOutOfRange)
{
    struct Case { int column; std::string text; const char* why; };
    // Each case names the column to overwrite, the new text and a piece of the reason it must
    // give: an impossible date, a field that cannot be read, a value out of range, or the unknown
    // code in quotes. The nan cases matter because comparisons with NaN are false, so a range test
    // written as "too small or too large" would let them through.
    const Case cases[] = {
        {16, "2024 13 11.21234", "ありえない日付"},     {16, "2024 00 11.21234", "ありえない日付"},
        {16, "2023 02 29.50000", "ありえない日付"},     {16, "2024 03 32.00000", "ありえない日付"},
        {16, "2024 03 00.50000", "ありえない日付"},     {16, "2024 03      nan", "ありえない日付"},
        {16, "2024 03 inf     ", "ありえない日付"},     {16, "YYYY 03 11.21234", "読めません"},
        {33, "24 35 37.85", "範囲外"},           {33, "15 61 37.85", "範囲外"},
        {33, "15 35 60.00", "範囲外"},           {33, "15 35 nan  ", "範囲外"},
        {33, "15 35 -1.00", "範囲外"},           {33, "xx 35 37.85", "読めません"},
        {45, "-11 61 23.2", "範囲外"},           {45, "-91 00 00.0", "範囲外"},
        {45, "+90 00 00.1", "範囲外"},           {45, "*11 27 23.2", "範囲外"},
        {45, "-11 27 nan ", "範囲外"},           {45, "-11 27 60.0", "範囲外"},
        {78, "999", "「999」"},                   {78, "   ", "「   」"},
    };
    for (const Case& c : cases) {
        CMPCObs rec;
        // A marker value: it survives only if the parser holds back its results until the whole
        // line has been accepted.
        rec.m_dRa = 123.0;
        CString reason;
        EXPECT_EQ(ParseMpcLine(rec, Edited(c.column, c.text).c_str(), Codes(), &reason), 0) << c.text;
        EXPECT_NE(std::string(reason.GetString()).find(c.why), std::string::npos) << c.text << ": " << reason.GetString();
        EXPECT_EQ(rec.m_dRa, 123.0) << "a refused line leaves the record alone";
    }
    // The last second of the day and of the right ascension still read.
    CMPCObs rec;
    // 29 February is valid in 2024, while the same day of 2023 is refused above.
    EXPECT_EQ(ParseMpcLine(rec, Edited(16, "2024 02 29.99999").c_str(), Codes()), 1);
    EXPECT_EQ(ParseMpcLine(rec, Edited(33, "23 59 59.99").c_str(), Codes()), 1);
    // The pole itself is allowed; a tenth of an arcsecond beyond it is refused above, although its
    // degrees alone are in range.
    EXPECT_EQ(ParseMpcLine(rec, Edited(45, "+90 00 00.0").c_str(), Codes()), 1);
}

// ---- ReadObservationFile and SortObservations ---------------------------------------------

TEST(ReadObservationFileTest, SkipsSeparatorsBlankAndCommentLines)
{
    ScratchFolder dir;
    // Three observations among a header, dashed separators, an empty line and one of blanks and
    // tabs, with LF and CR LF line ends mixed. The return value counts the observations, not the
    // lines.
    std::string text = "# header\n";
    text += std::string(kObsLineCases[0].line) + "\r\n";
    text += "----------\n";
    text += "\n";
    text += "   \t \n";
    text += std::string(kObsLineCases[1].line) + "\n";
    text += "---\r\n";
    text += std::string(kObsLineCases[2].line);  // no line end at the end
    const std::string path = dir.File("obs.txt", text);
    CMPCObsArray obs;
    CString error;
    ASSERT_EQ(ReadObservationFile(obs, path.c_str(), Codes(), &error), 3) << error.GetString();
    ASSERT_EQ(obs.GetSize(), 3);
    EXPECT_EQ(std::string(obs[2]->m_szLine), kObsLineCases[2].line);
}

TEST(ReadObservationFileTest, ABadLineMakesTheFileUnreadableAndTakesItsRecordsBack)
{
    ScratchFolder dir;
    const std::string good = dir.File("good.txt", std::string(kObsLineCases[0].line) + "\n");
    // Two good lines come before the broken third one, so two records have already been read when
    // the failure occurs and have to be removed again.
    const std::string bad = dir.File("bad.txt", std::string(kObsLineCases[1].line) + "\n" + kObsLineCases[2].line +
                                                    "\n" + Edited(16, "2024 13 11.21234") + "\n");
    CMPCObsArray obs;
    ASSERT_EQ(ReadObservationFile(obs, good.c_str(), Codes()), 1);
    CString error;
    EXPECT_EQ(ReadObservationFile(obs, bad.c_str(), Codes(), &error), -1);
    // The records of the earlier file stay; those of the bad file are gone.
    ASSERT_EQ(obs.GetSize(), 1);
    EXPECT_EQ(std::string(obs[0]->m_szLine), kObsLineCases[0].line);
    // The message begins with the line number, counted from 1, so that the user can find the line.
    EXPECT_EQ(std::string(error.GetString()).find("3 行目："), 0u) << error.GetString();

    EXPECT_EQ(ReadObservationFile(obs, (dir.Path() + "/missing.txt").c_str(), Codes(), &error), -1);
    EXPECT_EQ(std::string(error.GetString()), "ファイルを開けません。");
    // A file with no observation line reads as 0 observations.
    const std::string empty = dir.File("empty.txt", "# nothing\n----------\n");
    // Zero and -1 are different answers: the file was read and holds nothing, or it could not be
    // read.
    EXPECT_EQ(ReadObservationFile(obs, empty.c_str(), Codes()), 0);
}

TEST(ReadObservationFileTest, ReadsWhatTheSearchSideWritesAroundAnAppendedRun)
{
    // An appended astrometry run leaves a separator line between its lines
    // and the earlier ones; a long line is read as a whole, not in pieces.
    ScratchFolder dir;
    std::string text = std::string(kObsLineCases[0].line) + "\n----------\n" + kObsLineCases[1].line + "\n";
    text += std::string(kObsLineCases[2].line) + std::string(600, ' ') + "\n";
    const std::string path = dir.File("obs.txt", text);
    CMPCObsArray obs;
    ASSERT_EQ(ReadObservationFile(obs, path.c_str(), Codes()), 3);
}

TEST(SortObservationsTest, ByDesignationThenTime)
{
    CMPCObsArray obs;
    const char* designations[] = {"B", "A", "B", "A", "C"};
    const double tt[] = {5.0, 3.0, 1.0, 3.0, 0.0};
    for (int i = 0; i < 5; ++i) {
        auto* rec = new CMPCObs;
        // The designation is padded to the 12 columns it has in a real line, and the digit after
        // it records the original position, so the order can be checked after sorting.
        std::snprintf(rec->m_szLine, sizeof rec->m_szLine, "%-12s%d", designations[i], i);
        rec->m_dJdTT = tt[i];
        obs.Add(rec);
    }
    SortObservations(obs);
    // B at 1.0 (index 2) comes before B at 5.0 (index 0), and C is last although its time is the
    // earliest. The two A records share the time 3.0 and must keep their original order, 1 before
    // 3, so the sort has to be stable.
    const char* order[] = {"A           1", "A           3", "B           2", "B           0", "C           4"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(obs[i]->m_szLine), order[i]) << i;
    }
}

TEST(ObservationArrayTest, CopiesAreDeepAndSkipNullElements)
{
    CMPCObsArray a;
    a.Add(new CMPCObs);
    a.Add(nullptr);
    a[0]->m_dRa = 12.5;
    CMPCObsArray b;
    b.AppendCopies(a);
    ASSERT_EQ(b.GetSize(), 1);
    EXPECT_NE(b[0], a[0]);
    EXPECT_EQ(b[0]->m_dRa, 12.5);
    // Deleting the originals first makes the last check meaningful: a copy that shared its record
    // with a would now point at freed memory. DeleteAll also has to cope with the null element.
    a.DeleteAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(b[0]->m_dRa, 12.5);
}

// ---- observatory codes ----------------------------------------------------------------

TEST(ObsCodeTableTest, ShippedListHoldsTheGeocentreTheRovingCodeAndKnownObservatories)
{
    CObsCodeTable table;
    ASSERT_EQ(table.LoadObsCodes(VK_OBSCODE_FILE), 1);
    EXPECT_GE(table.GetCount(), 30);
    const tagOBSCODE* geo = table.FindObsCode("500");
    ASSERT_NE(geo, nullptr);
    // The parallax constants are distances from the Earth's axis and from the equatorial plane in
    // equatorial radii, so both are exactly zero at the centre.
    EXPECT_EQ(geo->rhoCos, 0.0);
    EXPECT_EQ(geo->rhoSin, 0.0);
    EXPECT_STREQ(geo->name, "Geocentric");
    ASSERT_NE(table.FindObsCode("247"), nullptr);
    const tagOBSCODE* css = table.FindObsCode("703");
    ASSERT_NE(css, nullptr);
    EXPECT_DOUBLE_EQ(css->longitude, 249.26736);
    EXPECT_DOUBLE_EQ(css->rhoCos, 0.845311);
    EXPECT_DOUBLE_EQ(css->rhoSin, 0.533211);
    EXPECT_STREQ(css->name, "Catalina Sky Survey");
    const tagOBSCODE* boyden = table.FindObsCode("074");
    ASSERT_NE(boyden, nullptr);
    // A southern observatory has a negative sine term, which shows that the sign column is read.
    EXPECT_DOUBLE_EQ(boyden->rhoSin, -0.48263);
    // Every observatory of the list lies on the Earth's surface (within the
    // heights of observatories).
    std::ifstream in(VK_OBSCODE_FILE);
    std::string line;
    // Drops the heading, which has no code to look up. Each line after it must begin with a
    // three-character code that the table knows, so an entry lost in loading is noticed here.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const tagOBSCODE* r = table.FindObsCode(line.substr(0, 3).c_str());
        ASSERT_NE(r, nullptr) << line;
        // The distance from the Earth's centre in equatorial radii. It is about 0.9966 at sea
        // level at the poles and 1 at the equator, which is where the limits below come from.
        // Entries without a position give 0 and are passed over.
        const double rho = std::hypot(r->rhoCos, r->rhoSin);
        if (rho != 0.0) {
            EXPECT_GT(rho, 0.996) << line;
            EXPECT_LT(rho, 1.002) << line;
        }
    }
}

TEST(ObsCodeTableTest, ColumnsShortLinesLongNamesAndRepeatedCodes)
{
    ScratchFolder dir;
    std::string text = "Code  Long.   cos      sin    Name\n";
    text += "ABC 123.45670.812345-0.582345An Observatory\n";
    text += "SHT  10.5\n";                                          // ends inside the cos column
    text += "LNG   1.0    0.5     +0.5     " + std::string(70, 'x') + "\n";
    text += "UTF   2.0    0.5     +0.5     " + std::string(62, 'y') + "\xc3\xa9z\n";  // 64th byte in a character
    text += "NAN nan      inf     +0.5     Bad numbers\r\n";
    text += "ABC   9.0    0.1     +0.2     Second line of ABC\n";
    const std::string path = dir.File("codes.txt", text);
    CObsCodeTable table;
    ASSERT_EQ(table.LoadObsCodes(path.c_str()), 1);

    const tagOBSCODE* abc = table.FindObsCode("ABC");
    ASSERT_NE(abc, nullptr);
    // The later line of a repeated code wins: 9.0, not the 123.4567 of the first ABC line.
    EXPECT_EQ(abc->longitude, 9.0);
    EXPECT_STREQ(abc->name, "Second line of ABC");

    const tagOBSCODE* sht = table.FindObsCode("SHT");
    ASSERT_NE(sht, nullptr);
    EXPECT_EQ(sht->longitude, 10.5);
    // Fields past the end of a short line read as zero and the name as empty; the entry itself is
    // kept.
    EXPECT_EQ(sht->rhoCos, 0.0);
    EXPECT_EQ(sht->rhoSin, 0.0);
    EXPECT_STREQ(sht->name, "");

    const tagOBSCODE* lng = table.FindObsCode("LNG");
    ASSERT_NE(lng, nullptr);
    // The name has room for 63 bytes and a terminator, so 7 of the 70 are dropped.
    EXPECT_EQ(std::strlen(lng->name), 63u);
    EXPECT_EQ(std::string(lng->name), std::string(63, 'x'));

    const tagOBSCODE* utf = table.FindObsCode("UTF");
    ASSERT_NE(utf, nullptr);
    // After 62 letters, byte 63 is the first half of a two-byte UTF-8 character and byte 64 the
    // second. Cutting at 63 would leave half a character, so the name ends at 62.
    EXPECT_EQ(std::string(utf->name), std::string(62, 'y')) << "a character cut in two is left out";

    const tagOBSCODE* bad = table.FindObsCode("NAN");
    ASSERT_NE(bad, nullptr);
    // Each field is judged separately: nan and inf become zero, while the valid sine of the same
    // line is kept.
    EXPECT_EQ(bad->longitude, 0.0);
    EXPECT_EQ(bad->rhoCos, 0.0);
    EXPECT_EQ(bad->rhoSin, 0.5);

    // No 247 in the file: the roving code is there for the job's site.
    const tagOBSCODE* own = table.FindObsCode("247");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->rhoCos, 0.0);
    // Compares pointers: XXX leads to the very entry stored under 247, not to a copy of it.
    EXPECT_EQ(table.FindObsCode("XXX"), own);
    EXPECT_EQ(table.FindObsCode("ZZZ"), nullptr);
    EXPECT_EQ(table.FindObsCode(nullptr), nullptr);

    EXPECT_EQ(table.LoadObsCodes((dir.Path() + "/missing.txt").c_str()), 0);
    // A failed load leaves the table empty, without the entries of the earlier file and without
    // 247.
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(ObsCodeTableTest, OwnSiteAgreesWithErfasGeodeticConversion)
{
    CObsCodeTable table;
    for (const OwnSiteCase& c : kOwnSiteCases) {
        table.SetOwnSite(tagSITE{c.lat, c.lon, c.height});
        const tagOBSCODE* own = table.FindObsCode("XXX");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->longitude, c.lon);
        // In equatorial radii, so 5e-6 is about 32 metres.
        EXPECT_NEAR(own->rhoCos, c.rhoCos, 5e-6) << c.lat;
        EXPECT_NEAR(own->rhoSin, c.rhoSin, 5e-6) << c.lat;
    }
    // Nothing was loaded, so SetOwnSite must create the entry itself, and each further call must
    // replace it and not add another.
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(ObsCodeTableTest, SetObserverPointsTheTimeRecordAtTheObservatory)
{
    const double jd = 2460400.3;
    tagATIME t{};
    const tagSITE job{kJobLatitude, kJobLongitude, kJobHeight};
    SetATimeJd(jd, 0.0, &job, &t);
    Codes().SetObserver(t, "703", jd);
    double site[3];
    CObsCodeTable::SiteVector(*Codes().FindObsCode("703"), jd, site);
    for (int k = 0; k < 3; ++k) {
        // The record holds the vector from the observer to the geocentre, the reverse of the site
        // vector. Both come from the same instant, so they must be exactly equal.
        EXPECT_EQ(t.observer[k], -site[k]);
    }
    // The sidereal angle is the Earth rotation angle plus the record's
    // longitude.
    const double era = std::fmod(0.7790572732640 + 1.00273781191135448 * (jd - 2451545.0), 1.0) * 360.0;
    // The longitude is still that of the job's site, although the observer was moved to 703.
    // remainder() folds the difference to within 180 degrees of zero, so 359.99999 against 0.00001
    // counts as close.
    EXPECT_NEAR(std::remainder(t.sidereal - (era + kJobLongitude), 360.0), 0.0, 1e-7);
    // An unknown code leaves the observer alone but still sets the angle.
    const double before[3] = {t.observer[0], t.observer[1], t.observer[2]};
    // A value no sidereal angle from 0 to 360 can have, so the check below shows that the angle
    // was written again despite the unknown code.
    t.sidereal = -1.0;
    Codes().SetObserver(t, "QQQ", jd);
    EXPECT_EQ(t.observer[0], before[0]);
    EXPECT_GE(t.sidereal, 0.0);
}

TEST(ObsCodeTableTest, FileIsLookedForInTheUserDataFolderFirst)
{
    ScratchFolder dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the string old points to. Afterwards old serves
    // only to tell a variable that was unset from one that was empty.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    // None in the data folder: the one beside the program.
    const std::string beside = CObsCodeTable::DefaultFilePath().GetString();
    EXPECT_EQ(fs::path(beside).filename(), "obscode.txt");
    EXPECT_TRUE(fs::exists(beside)) << beside << " is installed beside the programs";
    fs::create_directories(dir.Path() + "/Quenwick/VarkolinPro");
    const std::string mine = dir.File("Quenwick/VarkolinPro/obscode.txt", "500\n");
    EXPECT_EQ(std::string(CObsCodeTable::DefaultFilePath().GetString()), mine);
    // The environment belongs to the whole process, so it must be put back for later tests. The
    // checks above are EXPECT and not ASSERT so that a failure still reaches this point.
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(FixedFieldTest, ReadTextLineKeepsNulBytesAndEndsOnEveryInput)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        // 0 for the end of the file, -1 for a failure; a positive result means that a line was
        // delivered.
        int last;  // the result after the last line
    };
    const std::string longLine(kMaxTextLine, 'x');
    // Byte strings with a NUL are given their length explicitly, since they would otherwise end at
    // it. The last two cases mark the limit: kMaxTextLine characters and a line end are read, one
    // character more without an end is a failure and delivers no line.
    const Case cases[] = {
        {"a line that begins with NUL", std::string("\0abc\n", 5), {std::string("\0abc", 4)}, 0},
        {"a NUL alone on its line", std::string("\0\r\nB\n", 5), {std::string("\0", 1), "B"}, 0},
        {"CR LF, LF and no end", "a\r\nb\nc", {"a", "b", "c"}, 0},
        {"empty lines", "\n\r\n", {"", ""}, 0},
        {"nothing", "", {}, 0},
        {"the longest line", longLine + "\n", {longLine}, 0},
        {"a line without end beyond the longest", longLine + "y", {}, -1},
    };
    ScratchFolder dir;
    for (const Case& c : cases) {
        const std::string path = dir.File("lines.txt", c.bytes);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<std::string> lines;
        // Old contents that must not show up in the first line read, so the reader has to clear
        // the string itself.
        std::string line = "old";
        int r = 0;
        while ((r = ReadTextLine(f, line)) > 0) {
            lines.push_back(line);
        }
        std::fclose(f);
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(r, c.last) << c.what;
    }
    // An endless device ends the read with a failure instead of a loop.
    std::FILE* zero = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zero, nullptr);
    std::string line;
    EXPECT_EQ(ReadTextLine(zero, line), -1);
    EXPECT_TRUE(line.empty());
    std::fclose(zero);
}

TEST(FixedFieldTest, ObservationAndCodeFilesWithNulLinesAreRefusedOrReadSafely)
{
    ScratchFolder dir;
    const std::string obs = dir.File("obs.txt", std::string("\0\n", 2) + kObsLineCases[0].line + "\n");
    CMPCObsArray records;
    CString error;
    EXPECT_EQ(ReadObservationFile(records, obs.c_str(), Codes(), &error), -1);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(std::string(error.GetString()).find("1 行目："), 0u) << error.GetString();

    const std::string codes = dir.File("codes.txt", std::string("\0\n", 2) + "500   0.0000 0.62411 +0.77873 Geocentric\n");
    CObsCodeTable table;
    ASSERT_EQ(table.LoadObsCodes(codes.c_str()), 1);
    // The code table is more lenient: it passes over such a line and still reads the 500 entry
    // after it.
    ASSERT_NE(table.FindObsCode("500"), nullptr);
    EXPECT_STREQ(table.FindObsCode("500")->name, "Geocentric");
}

TEST(FixedFieldTest, NoReaderOfObservationOrCodeFilesHangsOnNonRegularFiles)
{
    ScratchFolder dir;
    const std::string path = dir.Path() + "/special.txt";
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        // Opening a FIFO for reading blocks until a writer appears, and an endless source would
        // never reach its end. The readers therefore run under a time limit first; the ASSERT
        // leaves the test before the unguarded calls below could hang it.
        ASSERT_TRUE(non_regular_files::EndsWithin([&] {
            CMPCObsArray records;
            ReadObservationFile(records, path.c_str(), Codes());
            CObsCodeTable table;
            table.LoadObsCodes(path.c_str());
        })) << non_regular_files::Name(kind);
        CMPCObsArray records;
        CString error;
        EXPECT_EQ(ReadObservationFile(records, path.c_str(), Codes(), &error), -1) << non_regular_files::Name(kind);
        EXPECT_EQ(std::string(error.GetString()), "通常のファイルではありません。") << non_regular_files::Name(kind);
        CObsCodeTable table;
        EXPECT_EQ(table.LoadObsCodes(path.c_str()), 0) << non_regular_files::Name(kind);
    }
}

TEST(FixedFieldTest, NumbersAndCopies)
{
    // The width limits what is read: six columns cover the number without the letters after it,
    // and three columns of 12345678 give 123. A string shorter than its width ends at its
    // terminator, as with 1.5 in ten columns.
    EXPECT_EQ(ParseFixedDouble("  12.5xyz", 6), 12.5);
    EXPECT_EQ(ParseFixedDouble("12345678", 3), 123.0);
    EXPECT_EQ(ParseFixedDouble("     ", 5), 0.0);
    EXPECT_EQ(ParseFixedDouble("1.5", 10), 1.5);
    EXPECT_EQ(ParseFixedDouble(" nan ", 5), 0.0);
    EXPECT_EQ(ParseFixedDouble("-inf", 4), 0.0);
    char buffer[5];
    // The filler shows whether CopyFixed writes the terminator itself. The buffer needs one byte
    // more than the width, 5 for 4.
    std::memset(buffer, 'Q', sizeof buffer);
    CopyFixed(buffer, "ABCDEFG", 4);
    EXPECT_STREQ(buffer, "ABCD");
    CopyFixed(buffer, "AB", 4);
    // Nothing of the earlier ABCD may show after a shorter text is copied over it.
    EXPECT_STREQ(buffer, "AB");
}

}  // namespace
