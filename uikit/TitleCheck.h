// Whether no document of the application's first document template has a
// title, compared without regard to case; the stock dialogs refuse a new
// image's title that is not unique. Without an application or a template
// every title is unique.
#pragma once

#include "CString.h"

int IsUniqueDocumentTitle(const CString& title);
