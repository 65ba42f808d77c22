// The search project: the parameters of every step, the image
// list, the masked-image list, the results of the two searches, the path of
// the project file and a modified flag.
//
// A project lives in its own folder, named after the project ID, in the
// folder "Search" under the search root:
//
//   <root>/Search/<ID>/<ID>.qpx       the project file (INI, CR LF)
//                      Image/         the project's images
//                      Mask/          the masked images
//                      Temp/          median, mask, sky flat, cut-outs
//                      <ID>.log       the search log (the main frame's)
//                      result.txt, result_pos.txt, obs.txt,
//                      matching_info.txt, matching_res.txt, identify.txt
//
// Paths use "/". Names of the folder are built from the path; the folders
// are made by MakeProjectFolder (the new-project dialog) and the steps that
// write into them, not by Open or New.
//
// The project ID and the image file names read from the project file
// become parts of paths: they are checked (CZelNames.h), and a project file
// that names an unusable ID or image file is refused with a message.
//
// Ownership: every loaded image that an entry of either list points to
// belongs to the project. RemoveAllImage, RemoveAllMaskImage, reading the
// project file, Close and the destructor delete them; removing entries
// alone never does.
//
// Step classes act on a project they are bound to (CFirstSearch(project)
// .Do(...)); they add no data to it.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CZelImage.h"
#include "CZelMaskImage.h"
#include "CZelParam.h"
#include "CZelResult.h"
#include "CfSize.h"
#include "Win32Types.h"

class CDlgProgress;
class COmbImage;

class CZelFile {
public:
    // An empty project: parameters as CZelParam's constructor leaves them,
    // empty lists, empty path, modified 0.
    CZelFile();
    // Constructs empty, then assigns.
    CZelFile(const CZelFile& other);
    // Copies the parameters, both result lists, the path and the modified
    // flag; the target's image lists (and their loaded images) stay as they
    // are and nothing of the source's lists is copied.
    CZelFile& operator=(const CZelFile& other);
    // Releases the loaded images, as Close does.
    virtual ~CZelFile();

    int IsOpened() const { return m_Path.IsEmpty() ? 0 : 1; }
    int IsModified() const { return m_bModified; }
    void SetModifiedFlag(int modified) { m_bModified = modified; }

    // --- Files of the project -------------------------------------------------

    // 0 and nothing changed when no file of that path exists, or when it is a
    // project file (CZelParam::IsValidFile) whose ID or image file names are
    // refused (the user is told). Otherwise stores the path, reads the whole
    // project (Update 0) and returns 1. A file that is not a project file
    // is read like one; callers check IsValidFile and tell the user.
    // First a replacement of the project's files that a kill interrupted
    // (a journal, SecondSearchFiles.h) is carried out to its end, or set
    // aside with a message when it names anything but the second search's
    // files; leftover temporaries of those files are removed. While
    // another program saves the project, the open only reads.
    int Open(const CString& path);
    // Creates the project file anew (an existing one is emptied) and writes
    // a fresh project with every default, the given ID and note, and both
    // lists empty; the result lists are emptied. 0 and nothing changed when
    // the ID is refused or the file cannot be written (the user is told,
    // the file named).
    int New(const CString& path, const CString& id, const CString& note);
    // Reads (0) or writes (1) the project file at the stored path: the
    // parameters, then the sections Image and MaskImage. Writing a list
    // replaces its section ("Count", then "Image%03d" per entry from 1);
    // reading releases the list's loaded images and reads it anew. The file
    // is read once and written whole in one step, so a kill leaves the old
    // or the new file. Returns 1; 0 without a path, or when the file cannot
    // be written (the user is told, naming the file, and the old file
    // stays).
    int Update(int save);
    // The numbers of the parameters and list entries as the project file
    // holds them once saved (the precision they are written with), which
    // the next open reads; texts and file names stay. The file is not
    // written. A step that starts from them gives the same results now and
    // after the project is opened again.
    void TakeStoredValues();
    // Releases the loaded images of both lists, empties both lists, the part
    // positions and both result lists, empties the path and clears the
    // modified flag. The parameters keep their values. Returns 1.
    int Close();

    // --- Names of the project folder (each a new string) ----------------------

    CString GetOpenFileName() const { return m_Path; }
    CString GetFileName() const;            // the project file's name with extension
    CString GetPathName() const;            // the project folder, no trailing "/"
    CString GetImagePathName() const;       // folder + "/Image"
    CString GetMaskPathName() const;        // folder + "/Mask"
    CString GetTempPathName() const;        // folder + "/Temp"
    CString GetLogFileName() const;         // the path with the extension "log"
    CString GetResultFileName() const;      // folder + "/result.txt"
    CString GetResultPosFileName() const;   // folder + "/result_pos.txt"
    CString GetObsFileName() const;         // folder + "/obs.txt"
    CString GetMatchingInfoFileName() const;  // folder + "/matching_info.txt"
    CString GetMatchingResFileName() const;   // folder + "/matching_res.txt"

    // The project file of an ID under a search root: root + "/Search/" + id
    // + "/" + id + ".qpx" (names of folders that exist are matched without
    // regard to case, as Windows does).
    static CString GetProjectFileName(const CString& root, const CString& id);
    // Makes the project folder of an ID under a search root with its
    // folders Image, Mask and Temp (those that exist, in any case, are
    // kept) and returns the project file's path (GetProjectFileName); empty
    // when the ID is refused (the user is told) or a folder cannot be made.
    static CString MakeProjectFolder(const CString& root, const CString& id);

    // --- Images -------------------------------------------------------------------

    // Releases the loaded images, then reads every entry from the Image
    // folder in list order. Before each entry the progress dialog pumps
    // messages; a cancel releases everything read and returns 0. A failed
    // read returns 0 at once (the images read so far stay loaded). After
    // entry i the overall bar (1) goes to 100 * i / count. The progress
    // dialog may be null (no pumping, no cancel).
    int ReadAllImage(CDlgProgress* progress);
    // Writes every loaded image back to its file, with the same pumping,
    // cancel (0, nothing undone) and bar. Refused (the user is told, 0,
    // nothing written) while the loaded images are masked.
    int WriteAllImage(CDlgProgress* progress);
    // 0 for an empty list; else 1 when every entry has a loaded image.
    int IsImageReaded() const { return m_Image.IsAllLoaded(); }
    // Deletes the loaded images of the image list; the entries stay. The
    // images are no longer masked.
    void RemoveAllImage();
    // Do nothing (kept for the callers that call them).
    void DeleteAllImage() {}
    void DeleteAllMaskImage() {}

    // The same loop over the masked images from the Mask folder, without
    // releasing first; a cancel releases them (RemoveAllMaskImage).
    int ReadAllMaskImage(CDlgProgress* progress);
    int IsMaskImageReaded() const { return m_MaskImage.IsAllLoaded(); }
    // Deletes the loaded masked images and empties the part positions.
    void RemoveAllMaskImage();

    // Reads, for one motion, the part of every masked image that a
    // search-frame rectangle covers (right and bottom exclusive): for entry i
    // the part moved by the left and top of its search rectangle
    // (CZelImage::GetMaskSearchRect with MaskImageSize); a part that misses
    // the masked image gives a placeholder image of 32 x 32 pixels, 16 bits.
    // The part positions are emptied first and left for the caller to fill.
    // The cancel flag is polled (without pumping) before each entry; a
    // cancel releases the masked images and returns 0; a failed read
    // returns 0. 0 too when the image list is no time series.
    int ReadAllMaskImagePart(int q, CSize shift, const CRect* part, CDlgProgress* progress);
    // The square of side size + 16 around a search point, read as above;
    // then one part position per entry: the corner of its read rectangle,
    // a negative coordinate set to 0.
    int ReadAllMaskImagePart(int q, CSize shift, CPoint centre, int size, CDlgProgress* progress);

    // --- Results ----------------------------------------------------------

    // Both lists from the sections FirstSearch and SecondSearch of
    // result.txt; a missing file gives empty lists. 0 without a project.
    int ReadResult();
    // Both lists to result.txt, in one step. 0 without a project, or when
    // the file cannot be written (the user is told; the old file stays).
    int WriteResult();
    // result_pos.txt anew: a section "<ID>-NNN" per second-search object
    // with "Count" (the number of images) and "Image%03d" per image:
    // "%s, %f, %.2f, %.2f" of its file name, Julian date and the object's
    // position in that image's frame, in one step. 0 (the file left as it
    // is) without a project or images, or when the image list is no time
    // series; without objects 0, and the file is removed (an earlier run's
    // positions belong to no object); 0 when the file cannot be written
    // (the user is told, or the open save group that holds it).
    int WriteResultPos();

    // --- Stacking ----------------------------------------------------------------

    // Sigma clipping of values[0 .. n): sort ascending; median := element
    // n / 2; mean and population deviation sd of the sample; keep the values
    // strictly between median - k * sd and median + k * sd, moved to the
    // front in their order. With repeat, clip the kept values again until a
    // round rejects none or every value is rejected. n := the number kept;
    // 1 when it is above 0. A sample of equal values (sd 0) is rejected whole,
    // and so is a sample holding a value that is not finite (its deviation
    // is NaN).
    static int SigmaClipping(int& n, double values[], double k, int repeat);
    // The size x size cut-out around the search-frame point centre for the
    // motion of quadrant q and absolute shift: each pixel is the clipped
    // median (MedianSigma, RepeatSigmaClipping) of the masked images moved
    // along the motion, SkyMedian where no value remains; images that do
    // not cover a point give SkyMedian. The whole masked images must be
    // loaded. The image is new, the caller's: 32-bit float, one plane,
    // marked as from a 16-bit FITS file. 0 when there are no masked images,
    // size is not positive, or the user cancelled (the dialog is pumped
    // after each row).
    int MakeResultImage(int q, CSize shift, CPoint centre, int size, COmbImage** out, CDlgProgress* progress);
    // The same for a sub-pixel motion and centre (exact offsets, points
    // truncated toward zero); with ReadPartImage it reads the parts of a
    // partial read through their part positions. progress may be null.
    int MakeResultImagef(int q, CfSize shift, CfPoint centre, int size, COmbImage** out, CDlgProgress* progress);
    // The standard deviation of the median combination (clipped, k 3,
    // repeated) of the aligned project images over rect (first image's
    // frame). 0 when the image list is empty, an image is not loaded, the
    // rectangle is empty or inverted, or the user cancelled.
    int CalcSkyStddevMedian(CRect* rect, double* deviation, CDlgProgress* progress);

    // --- Disk space ---------------------------------------------------------------

    // Room of one image stored as 16-bit FITS:
    // ((2 * width * height + 2879) / 32768 + 1) * 32768 bytes.
    static ULONGLONG CalcImageFileSize(int width, int height);
    // 1 when the volume of the Image folder has room for count images of the
    // size of imageFile. Otherwise tells the user (13040 when the file's
    // header cannot be read, 13041 with the volume and the shortfall in KB)
    // and returns 0.
    int IsEnoughDiskSpace(const CString& imageFile, int count) const;
    // Decimal with a "," before every group of three digits from the right.
    static CString FormatThousands(ULONGLONG value);

    // --- Defaults offered by the step dialogs -----------------------------------
    // meanRes = (PixelResX + PixelResY) / 2; rounding is half away from zero.

    int CalcMaskValue(double k) const;      // round(k * SkyStddev + SkyMedian)
    int CalcThreshold(double k) const;      // round(k * SkyStddevMedian)
    int CalcStep() const;                   // meanRes > 0: min(10 / meanRes, 20) truncated; else 5
    int CalcRejectScope(int step) const;    // meanRes > 0: round(8 * step / meanRes); else 4 * step
    int CalcScope() const;                  // round(first search's Step / 2)
    double CalcRejectExtent() const;        // meanRes > 0: min(8 / meanRes, 5.0); else 4.0
    // The astrometry interval in minutes from the span of the image list
    // (last minus first entry): a = span * 240; a >= 10 gives a rounded to
    // tens, else min(max(1, round(a)), span in minutes truncated). A span
    // that is not positive (one image, a list out of order) or longer than a
    // year gives 0.
    int CalcAstrometryArc() const;

    // --- Renaming -------------------------------------------------------------------

    // Renames a whole search: the folder, the project file and its
    // [General] ID, the log file, the designations in obs.txt, the sections
    // of result_pos.txt and the cut-outs Temp/<oldId>-*.fts; deletes
    // identify.txt. The IDs are the folders' last components; the new one
    // must be a usable ID (else the user is told), and the new folder must
    // stand in the same folder as the old one, its path resolved as a whole
    // (so "Search/../../elsewhere/ID" is refused). An existing folder of the
    // new name is never replaced. First a save of the second search that a
    // kill interrupted is finished (its journal names the old ID); while
    // another program saves the project, or when that save cannot be
    // finished, nothing is renamed (0, the user told). The project is held
    // against other programs' saves while it is renamed. The first failing
    // file operation ends it with 0 (what was moved stays moved). 1 on
    // success.
    static int RenameSearch(const CString& oldFolder, const CString& newFolder);
    // Rewrites the designations of folder/fileName (observation lines):
    // a designation (first 12 characters) holding "-" becomes newId plus its
    // part from the first "-" on; separator lines "----------" stay. The
    // rewritten file replaces the original in one step (an exclusive
    // temporary file renamed over it), which is never deleted first. 1 when
    // done or when there is no such file; 0 (the file unchanged) on failure
    // or a refused ID.
    static int RenameObsTxt(const char* fileName, const CString& folder, const CString& newId);
    // The same for the section names "[<oldId>-NNN]" of a position file.
    static int RenamePosTxt(const char* fileName, const CString& folder, const CString& newId);

    // --- Data -------------------------------------------------------------------------

    CZelParam m_Param;
    CZelImage m_Image;
    CZelMaskImage m_MaskImage;
    CZelResult m_FirstResult;
    CZelResult m_SecondResult;
    CString m_Path;
    int m_bModified = 0;
    // 1 while the loaded images of the image list are masked and cropped
    // (the mask pattern step's work), so that they are never written over
    // the originals in the Image folder. Stays with the loaded images: not
    // copied by assignment.
    int m_bImageMasked = 0;

private:
    void UpdateImageList(int save);
    void UpdateMaskImageList(int save);
    // The names of a project file that become path parts are usable; tells
    // the user about the first that is not.
    int CheckNames() const;
    double MeanRes() const;
};
