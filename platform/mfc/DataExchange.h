// The framework's data exchange functions for controls found by id. Each
// one, in save direction, reads the control into the member; in load
// direction, writes the member into the control. A text that is not a
// number of the member's kind tells the user so and fails the exchange, and
// the member keeps its value.
#pragma once

#include "CDataExchange.h"
#include "CString.h"

// Framework texts (string ids of the framework's own table). They share
// the chain with every program's and library's table, so they keep clear
// of the ids the programs use (the chart program's messages run from
// 0xF105 up).
constexpr UINT AFX_IDP_PARSE_INT = 0xFE10;
constexpr UINT AFX_IDP_PARSE_REAL = 0xFE13;

// The control's text. Numbers are read whole, blanks around them allowed,
// in the C locale; an int is written "%d", a double "%.15g".
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, double& value);

// A check box: 0 unchecked, 1 checked.
void DDX_Check(CDataExchange* pDX, int id, int& value);

// A group of radio buttons: id is the first button of the group; the group
// runs in creation order up to the next control with WS_GROUP or the first
// control that is no radio button. The value is the index of the checked
// button, -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
