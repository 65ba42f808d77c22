// The names of a search project that become parts of paths: the project ID
// (the project's folder, its file, the cut-outs "ID-NNN.fts" and the
// designations "ID-NNN" of its observation lines) and the file names of its
// images and masked images, which are read from the project file.
//
// A project ID is 1 to 8 printable ASCII characters (an observation line
// holds "ID-NNN" in its 12 designation columns) without blanks, without any
// of  / \ : * ? " < > |  (separators and what Windows refuses in a name),
// without "-" (renaming a search splits the designations and section names
// "ID-NNN" at their first "-") and without "[" or "]" (result_pos.txt names
// its sections "[ID-NNN]"); a name made only of dots ("." or "..") is
// refused. The comparison of IDs is without regard to case.
//
// An image file name is not empty, holds no control character and none of
// / \ : * ? " < > |, and is not made only of dots. Other characters,
// Japanese text in UTF-8 included, are allowed.
#pragma once

class CZelNames {
public:
    static constexpr int kMaxIdLength = 8;

    static int IsValidId(const char* id);
    static int IsValidFileName(const char* name);

    // The same, telling the user why a name is refused (messages 13100 and
    // 13101, OK button) and returning 0 then.
    static int CheckId(const char* id);
    static int CheckFileName(const char* name);
};
