// The star-chart program's names and places, shared by the chart program
// and the element-data updater: its registry key, its per-user data folder
// and its element files.
#pragma once

#include "CString.h"

// The chart program's settings key (CRegistry::SetProgramKey) and the name
// of its per-user data folder ($XDG_DATA_HOME/Quenwick/VarkolinChart/).
constexpr const char* kChartRegistryKey = "Quenwick\\VarkolinChart\\1.0";
constexpr const char* kChartProgramName = "VarkolinChart";

// The element files: comets and minor planets, fixed records of 417 bytes
// (415 characters and CR LF).
constexpr const char* kCometElementFile = "qcxcmt.eld";
constexpr const char* kMinorPlanetElementFile = "qcxmpl.eld";
constexpr int kElementRecordSize = 417;

// The chart program's per-user data folder, with a trailing '/'.
CString GetChartDataFolder();

// Where the chart program reads a file of that name: its per-user data
// folder first, then beside the program (see DataFolder.h).
CString FindChartFile(const char* name);

// The element file a name stands for, compared without regard to case, as
// the system's file names are: the canonical name, or null when the name
// is not an element file of the system (a path, "..", any other name).
const char* KnownElementFileName(const char* name);
