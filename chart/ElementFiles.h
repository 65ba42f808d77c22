// The element files of the star chart ("qcxcmt.eld", "qcxmpl.eld"): fixed
// records of 417 bytes (415 characters and CR LF), read into the astronomy
// library's element sets; the filter that keeps the known minor planets
// near a field; the insertion and removal of records; the look-up of a
// record by identifier and date; the records the element editor writes.
//
// Nothing here shows anything: progress, cancelling and the messages about
// refused records go through CElementFilterObserver.
#pragma once

#include "AstroTypes.h"

#include <string>
#include <vector>

constexpr int kElementRecordBytes = 417;  // 415 characters, CR, LF
constexpr int kElementRecordText = 415;

// One record's text into an element set; columns past the end of a short
// line count as blanks.
void ParseElementRecord(tagORBIT& out, const std::string& record);

// The number in a field of width characters from start, or the default when
// the field holds only blanks (or lies past the end of the text).
double FieldToDouble(const std::string& record, int start, int width, double defaultValue);

// Why a comet or minor-planet record cannot give positions ("" when it
// can): a perihelion or epoch month outside 1..12, or q not above 0.
std::string ElementRecordFault(const std::string& record);

// The record's identifier (columns 188-202) and name (20-49), blanks cut.
std::string ElementRecordIdentifier(const std::string& record);
std::string ElementRecordName(const std::string& record);

// What the filter reports while it runs.
class CElementFilterObserver {
public:
    virtual ~CElementFilterObserver() = default;
    // A new whole percentage; true asks the filter to stop (cancel).
    virtual bool Progress(int percent) = 0;
    // Between records: lets the program handle its messages.
    virtual void Pump() {}
};

struct FilterCentre {
    double ra;   // degrees
    double dec;  // degrees
};

// Writes to destination the objects of source one of whose records (the
// first record 'C' or 'M' or a continuation record '+', each judged by its
// own elements) puts its body, at jd1 or at jd2 (UTC, seen from the
// geocentre), at or brighter than limitingMagnitude and within radius
// degrees of the centre; a kept object is written whole, its records in
// their order. Blank records ('N') are skipped. A record that cannot give
// positions (ElementRecordFault) is left out and named in rejected, and so
// is a passing object without a usable first record. The destination is
// replaced in one step when the whole source was read; a failure or a
// cancel leaves no destination file. 1 done, 0 failed or cancelled
// (*cancelled tells which).
int FilterKnownMinorPlanets(CElementFilterObserver* observer, const std::string& source,
                            const std::string& destination, double jd1, double jd2, double limitingMagnitude,
                            const FilterCentre& centre, double radius, int* cancelled,
                            std::vector<std::string>* rejected);

// Inserts count blank records ('N', 414 blanks, CR LF) at the byte offset
// (count > 0) or removes -count records there (count < 0). The new contents
// are written to a new file beside the old one, which then takes its place
// by a rename: the old file stays whole until then. count 0 succeeds without
// touching the file; an offset that is not a whole number of records, or
// past the end, or a removal past the end, fails. 1 / 0.
int ShiftElementRecords(const std::string& path, long long offset, int count);

// True when the folder of an element file is a symbolic link: the element
// file writers refuse to write through it (they return 0).
bool ElementFolderIsLink(const std::string& path);

// The records of the object whose first record stands at the offset: that
// record and every continuation record ('+') after it, each exactly 417
// bytes as read. Empty when the file or the offset cannot be read.
std::vector<std::string> ReadObjectRecords(const std::string& path, long long offset);

// Replaces oldCount records at the offset by records (each made exactly 417
// bytes, CR LF at the end), or appends them when offset is negative; the
// file is replaced in one step. 1 when every record was written. Both
// leave the file's modification time as it was (the release date the
// element-data updater reads from it).
int WriteElementRecords(const std::string& path, long long offset, int oldCount,
                        const std::vector<std::string>& records);

// The record the element editor starts a new object from: kind 'C' or 'M',
// the year right-aligned to column 54, the kind's default slope and
// eccentricity.
std::string NewElementRecord(char kind, int year);

// Marks edited records: '*' in column 414 of the first, '+' in column 0 of
// the others, each padded or cut to 415 characters and CR LF.
void MarkEditedRecords(std::vector<std::string>& records);

// Finds the record of an identifier valid at a Julian date.
class CElementLookup {
public:
    void SetFile(const std::string& path)
    {
        m_path = path;
        m_record.clear();
    }
    // The first record whose identifier (trailing blanks cut) equals id and
    // whose validity covers jd. 1 / 0.
    int FindRecord(const std::string& id, double jd);
    // The found record's columns of field n (0..19). 1, or 0 without a
    // record or for another n.
    int GetField(int n, std::string& out) const;
    const std::string& Record() const { return m_record; }

private:
    std::string m_path;
    std::string m_record;
};
