#include "TitleCheck.h"

#include "CDocTemplate.h"
#include "CDocument.h"
#include "CWinApp.h"

int IsUniqueDocumentTitle(const CString& title)
{
    const CWinApp* app = AfxGetApp();
    const CDocTemplate* first = app && app->GetDocTemplateCount() > 0 ? app->GetDocTemplate(0) : nullptr;
    if (!first) {
        return 1;
    }
    for (const CDocument* doc : first->GetDocuments()) {
        if (doc && doc->GetTitle().CompareNoCase(title) == 0) {
            return 0;
        }
    }
    return 1;
}
