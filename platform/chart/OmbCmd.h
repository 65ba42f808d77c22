// The statement classes that the chart engine hands its plug-ins: the
// statement in execution (COmbCmd), its words (CStkString, CStkStr), the
// engine's file search (COmbPath) and its object-name lookup (COmbLookUp).
//
// A statement addressed to a plug-in's object ("ArtificialSatellite.NO2.
// Magnitude = 3.5") reaches the plug-in's DoStk as
//   words   word 0 the object, then the path's words: "ArtificialSatellite",
//           "NO2", "Magnitude"
//   cmd     GetProc() 1 for an assignment, 24 for a query (2 and 3 for
//           "+=" and "-="); SetValue(variable) moves the statement's value
//           into the variable on an assignment, or the variable into the
//           reply on a query.
// A verb "Show word ..." / "Hide word ..." that names no engine object
// reaches each plug-in's CmdShowHide with word 0 the word after the verb.
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <functional>
#include <vector>

// A name table: rows {name, id}, ended by a row whose name is null.
struct tagOmbName {
    const char* name;
    int id;
};

// One word of a statement.
class CStkStr {
public:
    CStkStr() = default;
    CStkStr(const char* text) : m_str(text) {}
    CStkStr(const CString& text) : m_str(text) {}

    const CString& GetString() const { return m_str; }
    operator const char*() const { return m_str; }
    BOOL IsEmpty() const { return m_str.IsEmpty(); }
    // Non-zero when the word is a name of the table (compared without case);
    // *id receives its id.
    BOOL TableSearch(const tagOmbName* table, int* id) const;

private:
    CString m_str;
};

// The words of a statement, word 0 the object; at most kMaxWords.
class CStkString {
public:
    static constexpr int kMaxWords = 10;

    CStkString() = default;
    // Splits text at full stops and blanks.
    explicit CStkString(const char* text);

    int GetCount() const { return m_count; }
    // Non-zero when word i equals text, compared without case.
    BOOL SameP(int i, const char* text) const;
    BOOL TableSearchP(int i, const tagOmbName* table, int* id) const;
    CStkStr GetParamP(int i) const;
    // Word i as an integer (atoi), the default when it is absent.
    int atoiP(int i, int defaultValue) const;
    // Drops word i; the words after it move down by one.
    void ShiftP(int i);
    BOOL IsEmptyP(int i) const;

    // For the engine: append a word; false when full.
    bool Add(const CString& word);
    const CStkStr& GetText() const { return m_text; }

private:
    CStkStr m_text;
    int m_count = 0;
    CStkStr m_words[kMaxWords];
};

// Property words of a statement, as the engine keeps them.
class COmbProperty {
public:
    static int GetMaxParam() { return 10; }
    CStkStr m_param[10];
};

// The engine's file search: the extra path that a host may set, the user's
// data folder ($XDG_DATA_HOME/Quenwick/Quorvane, default
// ~/.local/share/...), then the folder of the engine's library.
class COmbPath {
public:
    COmbPath() = default;

    // The folder of the engine's library, with a trailing slash.
    const CString& GetModulePath();
    // The folder of a file as it is on the disk (links and "." and ".."
    // resolved), with a trailing slash; "./" for a bare name. A path that
    // does not resolve keeps its own folder part.
    static std::string FolderOfFile(const char* file);
    CString GetModulePathStr() { return GetModulePath(); }
    void SetExtPath(const CString& path) { m_extPath = path; }
    const CString& GetExtPath() const { return m_extPath; }
    // Non-zero when a file of this name (a plain name, no folder) is in one
    // of the search folders; found receives its path. Names with a folder
    // part are refused, so a statement cannot reach outside the folders.
    BOOL OmbSearchFile(const char* name, CString& found);

private:
    CString m_modulePath;
    CString m_dataPath;
    CString m_extPath;
};

// The engine's lookup of object names (a "find object" of the chart).
class COmbLookUp {
public:
    struct Entry {
        CString name;
        int id;
        int index;
    };

    // Registers a name with the caller's id and index; 0 when the name is
    // taken (names compared without case).
    int CheckAndAdd(const char* name, int id, int index);
    const Entry* Find(const char* name) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    void RemoveAll() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

class COmbCmd {
public:
    enum Proc { kAssign = 1, kAdd = 2, kSubtract = 3, kQuery = 24 };
    enum Error { kErrNone = 0, kErrNotThisObject = 1, kErrBadProperty = 3 };

    COmbCmd() = default;
    // One line of text split into words at blanks, tabs and commas (a table
    // row, for example), for atoi.
    explicit COmbCmd(const char* line);

    // The statement in execution; set by the engine.
    void SetStatement(const CString& text, int proc, const CString& value);

    int GetProc() const { return m_proc; }
    // On an assignment the statement's value goes into the variable (and
    // 0 is returned, the variable unchanged, when the value does not fit);
    // "+=" and "-=" change a number; on a query the variable's value becomes
    // the reply. A colour is written RGB(r,g,b); a text may be quoted.
    int SetValue(bool& value);
    int SetValue(int& value);
    int SetValue(unsigned long& colour);
    int SetValue(COLORREF& colour);
    int SetValue(double& value);
    int SetValue(CString& value);

    void SetErr(int code) { m_err = code; }
    int GetErr() const { return m_err; }
    void DispErrMsg(int flag) { m_dispErr = flag; }

    // Word n of a line (COmbCmd(line)) as an integer; the default when absent.
    int atoi(int n, int defaultValue) const;

    const CString& GetCommandLineA() const { return m_text; }
    static int GetMaxParam() { return 10; }
    COmbPath& GetOmbPath() { return m_path; }
    void SetOmbPath(const COmbPath& path) { m_path = path; }
    const CString& GetRetValue() const { return m_ret; }
    void SetRetValue(const CString& reply) { m_ret = reply; }
    void SetExtPath(const CString& path) { m_path.SetExtPath(path); }
    const CString& GetExtPath() const { return m_path.GetExtPath(); }

private:
    template <typename T>
    int Number(T& value);

    CString m_text;
    int m_err = 0;
    int m_dispErr = 0;
    COmbPath m_path;
    CString m_ret;
    int m_proc = 0;
    CString m_value;
    std::vector<CString> m_words;
};

// The value classes of the engine's statements: plain records that a
// statement's value is read into and copied whole. A time: ten numbers (its
// parts as the statement gives them); a location: two groups of three
// numbers (24 bytes each); a colour, a line style and a font size carry no
// data of their own (their statements' values go through COmbCmd).
class COmbTimeValue {
public:
    static constexpr int kValues = 10;
    double m_value[kValues] = {};
};

class COmbLocationValue {
public:
    double m_first[3] = {};
    double m_second[3] = {};
};

class COmbColorValue {};
class COmbLineStyleValue {};
class COmbFontSizeValue {};
