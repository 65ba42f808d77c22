// The project's numbers as its file holds them (CZelFile::TakeStoredValues)
// while a StoredValues lives, and the project's own again afterwards, so the
// steps after it in the program's run see what they saw before. The second
// search runs inside one, so the same candidates give the same objects
// before and after the project is opened again.
#pragma once

#include "CZelParam.h"
#include "CfPoint.h"

#include <utility>
#include <vector>

class CZelFile;

class StoredValues {
public:
    explicit StoredValues(CZelFile& project);
    ~StoredValues();
    StoredValues(const StoredValues&) = delete;
    StoredValues& operator=(const StoredValues&) = delete;

private:
    CZelFile& project_;
    CZelParam param_;
    std::vector<std::pair<double, CfPoint>> images_;
    std::vector<std::pair<double, double>> masks_;
};
