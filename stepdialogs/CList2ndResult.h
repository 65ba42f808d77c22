// The second search's result list: the first search's columns and a fifth,
// the extent (see CList1stResult.h).
#pragma once

#include "CList1stResult.h"

class CList2ndResult : public CList1stResult {
public:
    CList2ndResult();
    ~CList2ndResult() override;

    // Number, motion or shift, position, peak, extent.
    static constexpr int kColumns = 5;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
};
