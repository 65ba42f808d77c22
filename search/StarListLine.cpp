/*
 * Reads the fields of one line in order through a single cursor that each number moves on, then
 * turns the sexagesimal parts into degrees.
 */
#include "StarListLine.h"

#include "CLocale.h"

#include <cmath>

bool ParseStarListLine(const std::string& line, double* ra, double* dec, double* mag)
{
    if (line.size() <= 14) {
        return false;
    }
    const char* p = line.c_str() + 14;
    char* end = nullptr;
    auto integer = [&p, &end](long* v) {
        *v = clocale_io::StrToL(p, &end, 10);
        if (end == p) {
            return false;
        }
        p = end;
        return true;
    };
    auto real = [&p, &end](double* v) {
        *v = clocale_io::StrToD(p, &end);
        if (end == p || !std::isfinite(*v)) {
            return false;
        }
        p = end;
        return true;
    };
    long rh = 0;
    long rm = 0;
    double rs = 0.0;
    long dd = 0;
    long dm = 0;
    double ds = 0.0;
    if (!integer(&rh) || !integer(&rm) || !real(&rs)) {
        return false;
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    // The sign is kept apart from the number because zero degrees cannot carry it: "-00 30 00"
    // gives dd 0 and d 0.5, and only this flag makes the declination -0.5.
    bool south = false;
    if (*p == '+' || *p == '-') {
        south = *p == '-';
        ++p;
        // The sign belongs to the degrees; nothing may stand between them.
        if (!(*p >= '0' && *p <= '9')) {
            return false;
        }
    }
    // A line that fails here leaves ra and dec untouched, but mag may already be overwritten.
    if (!integer(&dd) || !integer(&dm) || !real(&ds) || !real(mag)) {
        return false;
    }
    *ra = (rh + rm / 60.0 + rs / 3600.0) * 15.0;
    const double d = dd + dm / 60.0 + ds / 3600.0;
    *dec = south ? -d : d;
    return true;
}
