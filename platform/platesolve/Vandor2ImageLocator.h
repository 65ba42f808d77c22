// Vandor2ImageLocator: plate solution of one CCD image against a list of
// catalogue stars.
//
// A caller hands over the image (setImage), lets the locator find the stars
// in it (detectStars), gives it the catalogue stars around the expected
// field (addCatalogStar), matches the two star patterns about the expected
// centre and field size (match) and pairs the stars for the final plate
// constants (pairStars). The solution then gives the field's centre, scale
// and orientation, the astrometric error, the zero magnitude, the paired
// stars and the sky position of any pixel; it can be written as one text
// line (serializeSolution) and restored into a fresh locator
// (deserializeSolution).
//
// Coordinates: pixel (i, j) covers [i, i + 1) x [j, j + 1); j counts rows
// from the top of the image. Sky positions are degrees; the scale is pixels
// per degree; the position angle is that of the image's up direction (row
// numbers decreasing), from north through east, in [0, 360).
//
// Progress: when a notify window and a message number are set, each long
// operation sends that message to the window with the percentage done in
// wParam (lParam 0): star detection, matching and pairing each have their
// own number. The window's handler may call interrupt(); the running
// operation then throws Vandor2InterruptedException. An interrupt() made
// while nothing runs stops the next operation.
//
// Failures throw the exceptions of Vandor2Exceptions.h. Getters called
// before a solution exists return 0 (pixelToSky gives 0, 0).
#pragma once

#include "Vandor2Exceptions.h"
#include "Vandor2PairingStarData.h"
#include "Win32Types.h"

#include <cstdio>
#include <memory>

class CWnd;

class Vandor2ImageLocator {
public:
    Vandor2ImageLocator();
    virtual ~Vandor2ImageLocator();
    Vandor2ImageLocator(const Vandor2ImageLocator&) = delete;
    Vandor2ImageLocator& operator=(const Vandor2ImageLocator&) = delete;

    // Writes the solution as one text line (no line end) into buffer when
    // it fits (size > length) and returns the length it needs without the
    // terminating zero; 0 when there is no solution.
    virtual int serializeSolution(char* buffer, int size);
    // Restores a solution written by serializeSolution. Text that is not a
    // solution throws Vandor2ExaminationFailedException and leaves the
    // locator without a solution.
    virtual void deserializeSolution(const char* text);

    // Sky position of the image centre, degrees.
    virtual double getCenterRA();
    virtual double getCenterDecl();
    // Pixels per degree at the image centre.
    virtual double getScale();
    // Position angle of the image's up direction, degrees in [0, 360).
    virtual double getPositionAngle();
    virtual void pixelToSky(double x, double y, double* ra, double* dec);
    // Root-mean-square residuals of the paired stars in right ascension (on
    // the sky) and declination, arcseconds.
    virtual void getAstrometricError(double* ra, double* dec);
    // Magnitude of a star whose flux (its whole light less the sky, as an
    // aperture of twice the star width gathers it) is 1: magnitude = zero
    // magnitude - 2.5 log10(flux).
    virtual double getZeroMagnitude();

    // Log file for the progress of matching and pairing (not owned); null
    // for none.
    virtual void setLogFile(FILE* file);
    virtual void addCatalogStar(double ra, double dec, double magnitude);
    virtual void clearCatalogStars();
    // The image: width x height signed 16-bit pixels, rows from the top;
    // the value of a pixel is pixel x bscale + bzero. The pixels are copied.
    virtual void setImage(int width, int height, short* pixels, double bzero, double bscale);
    // 0: the log gets the summary of each operation; above 0 it also gets
    // every paired star.
    virtual void setLogOption(int option);
    // 1 (the default): the image may be mirrored with respect to the sky,
    // both senses are tried; 0: only the direct sense.
    virtual void setMatchOption(int option);
    // How many of the brightest detected stars take no part (saturated or
    // blended stars).
    virtual void setStarCountToRemove(int count);
    // How many paired stars with the largest residuals are left out of the
    // final plate constants.
    virtual void setStarCountToRejectInAstrometry(int count);
    // Nonzero: third-order plate constants when at least 30 stars pair;
    // linear ones otherwise.
    virtual void setDistortion(int distortion);
    // Pairs whose residual exceeds this many arcseconds are left out of the
    // final plate constants, worst first; 0 or less for no limit.
    virtual void setMaxResidual(double arcseconds);

    // The paired stars of the last pairStars (count 0 before). The array
    // stays valid until releasePairingStarList or the next pairStars.
    virtual Vandor2PairingStarDataArray* getPairingStarList();
    virtual void releasePairingStarList(Vandor2PairingStarDataArray* list);

    virtual void setNotifyWindow(CWnd* window);
    virtual void setStarDetectionMessage(UINT message);
    virtual void setMatchingMessage(UINT message);
    virtual void setPairingMessage(UINT message);
    // May be called from another thread or from the notify window's handler.
    virtual void interrupt();

    // Background, noise and stars of the image. A field without stars is not
    // an error here; matching it fails.
    virtual void detectStars();
    // Matches the detected stars with the catalogue stars projected about
    // (ra, dec); fieldX and fieldY are the expected field size in degrees
    // along the image's width and height (the scale may differ by up to a
    // third). Any rotation is found.
    virtual void match(double ra, double dec, double fieldX, double fieldY);
    // Pairs every detected star with its catalogue star through the match
    // and computes the final plate constants, errors and zero magnitude.
    virtual void pairStars();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
