// Matching step: the plate solution of the project's reference image
// against a star catalogue, through the plate solver (Vandor2ImageLocator).
//
// Called in this order by the matching dialog and the wizard driver:
//   CMatching(project).Create(reference, notify);
//   CMatching(project).StarDetection(progress, notify);
//   CMatching(project).Do(catalogue, location, progress, notify, outputStarData, outputLog);
//   CMatching::Destroy();
// The window that receives the solver's progress messages (WM_USER+34 star
// detection, +35 matching, +36 pairing, wParam the percentage) calls
// CMatching::Stop() when the user cancels.
//
// The solver, the 16-bit copy of the reference image, the parameters and
// the flags are module state: one matching runs at a time. A successful Do
// writes the project folder's matching_info.txt (the solution as one text
// line, which the astrometry step restores) and matching_res.txt (one line
// per paired star) and puts the solution into the project's parameters
// (not saved; the caller saves).
#pragma once

#include "CString.h"

class CDlgProgress;
class COmbImage;
class CWnd;
class CZelFile;
class Vandor2ImageLocator;

class CMatching {
public:
    // Catalogues of Do.
    static constexpr int kCatalogueGscAct = 0;  // location: the catalogue folder
    static constexpr int kCatalogueUsno = 1;    // location: the catalogue folder
    static constexpr int kCatalogueText = 2;    // location: the star list's path

    explicit CMatching(CZelFile& project) : m_project(project) {}
    explicit CMatching(CZelFile* project) : m_project(*project) {}
    CMatching(const CMatching& other) = default;
    virtual ~CMatching() = default;

    // Creates the solver and hands it a 16-bit copy of the reference image
    // (the first plane); 0 when the image cannot be converted.
    int Create(COmbImage* reference, CWnd* notify);
    // 1 when the solver found the image's stars; 0 without a solver or when
    // it failed or was stopped (no message).
    int StarDetection(CDlgProgress* progress, CWnd* notify);
    // Reads the catalogue stars about the project's centre, matches, pairs
    // and writes the results; 1 on success. Failures show their message and
    // return 0 with the project unchanged.
    int Do(int catalogue, CString location, CDlgProgress* progress, CWnd* notify, int outputStarData, int outputLog);
    // Interrupts the solver; a running Do reports that it was stopped.
    static void Stop();
    // Deletes the solver and the image copy.
    static void Destroy();

    // For tests: the function that makes the solver (null: the real one).
    using LocatorFactory = Vandor2ImageLocator* (*)();
    static void SetLocatorFactory(LocatorFactory factory);

private:
    int SetImage(COmbImage* reference, CWnd* notify);
    int MatchingDo(int catalogue, CString location, CDlgProgress* progress, CWnd* notify);
    void WritePairingStarData();
    void GetParam();
    void SetParam();

    CZelFile& m_project;
};
