// The framework's exception class: the root of the exceptions that the
// system's libraries throw. Header only, no Qt, so libraries below the
// framework layer can derive from it.
#pragma once

#include "CObject.h"

class CException : public CObject {
public:
    CException() = default;
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    ~CException() override = default;
};
