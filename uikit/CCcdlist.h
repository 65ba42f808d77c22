// The camera list: a comma-separated text file "PYMCCD.TXT" in the folder of
// the program file, one camera a line:
//
//   maker, model, binning, chip width (mm), chip height (mm),
//   pixel width (um), pixel height (um), pixels across, pixels down,
//   ADU factor, read noise
//
// Each field is trimmed of blanks; numbers are read in the C locale. Lines
// that begin with '#' are comments. Any other line with fewer than eleven
// fields (an empty line among them) ends the list there; a line with more
// fields gives its first eleven.
#pragma once

#include "CString.h"

#include <cstdio>

class CCcdlist {
public:
    // The list beside the program file.
    CCcdlist();
    // The list at path (null: beside the program file).
    explicit CCcdlist(const char* path);
    ~CCcdlist();
    CCcdlist(const CCcdlist&) = delete;
    CCcdlist& operator=(const CCcdlist&) = delete;

    // The folder of the running program file, with a '/' at the end; empty
    // when it cannot be found.
    static CString GetProgramFolder();

    const CString& GetPath() const { return m_strPath; }

    // Opens the file for reading; 0 when it cannot be opened.
    int Open();
    // Reads the next camera into the fields: 1, or 0 at the end of the file
    // or at a line of fewer than eleven fields, which ends the list (comment
    // lines, beginning with '#', are passed over).
    int ReadNext();
    void Close();

    const CString& GetLine() const { return m_strLine; }
    const CString& GetMaker() const { return m_strMaker; }
    const CString& GetModel() const { return m_strModel; }
    int GetBinning() const { return m_nBinning; }
    double GetChipW() const { return m_dChipW; }
    double GetChipH() const { return m_dChipH; }
    double GetPixelW() const { return m_dPixelW; }
    double GetPixelH() const { return m_dPixelH; }
    int GetPixelNumX() const { return m_nPixelX; }
    int GetPixelNumY() const { return m_nPixelY; }
    double GetAdu() const { return m_dAdu; }
    double GetNoise() const { return m_dNoise; }

    // Splits one line into the fields; 1 when it holds eleven fields (the
    // fields then change), 0 otherwise.
    int ParseLine(const char* line);

private:
    CString m_strPath;
    std::FILE* m_pFile = nullptr;
    CString m_strLine;
    CString m_strMaker;
    CString m_strModel;
    int m_nBinning = 0;
    double m_dChipW = 0.0;
    double m_dChipH = 0.0;
    double m_dPixelW = 0.0;
    double m_dPixelH = 0.0;
    int m_nPixelX = 0;
    int m_nPixelY = 0;
    double m_dAdu = 0.0;
    double m_dNoise = 0.0;
};
