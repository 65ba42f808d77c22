// The framework's growable array template, as the system's lists use it
// (the image lists and result lists of a search project, for example).
// Header only and without Qt, so code that does not draw can use it.
//
// Indexes are int, as the system counts them. An index outside the array
// throws std::out_of_range instead of touching memory that is not there.
// Like the framework's array it cannot be copied by construction or
// assignment; Copy and Append copy explicitly.
#pragma once

#include "CObject.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() override = default;

    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }

    // New elements are value-initialised (default-constructed for classes);
    // growBy is accepted and left to the vector's own policy.
    void SetSize(int newSize, int growBy = -1)
    {
        (void)growBy;
        items_.resize(newSize > 0 ? static_cast<std::size_t>(newSize) : 0);
    }
    void RemoveAll() { items_.clear(); }
    void FreeExtra() { items_.shrink_to_fit(); }

    const TYPE& GetAt(int index) const { return items_.at(Index(index)); }
    void SetAt(int index, ARG_TYPE element) { items_.at(Index(index)) = element; }
    TYPE& ElementAt(int index) { return items_.at(Index(index)); }
    const TYPE& ElementAt(int index) const { return items_.at(Index(index)); }
    TYPE& operator[](int index) { return ElementAt(index); }
    const TYPE& operator[](int index) const { return GetAt(index); }
    TYPE* GetData() { return items_.data(); }
    const TYPE* GetData() const { return items_.data(); }

    // Grows the array when index lies past its end.
    void SetAtGrow(int index, ARG_TYPE element)
    {
        if (index < 0) {
            throw std::out_of_range("CArray index");
        }
        if (index >= GetSize()) {
            SetSize(index + 1);
        }
        items_[static_cast<std::size_t>(index)] = element;
    }
    // Appends a copy; returns its index.
    int Add(ARG_TYPE element)
    {
        items_.push_back(element);
        return GetUpperBound();
    }
    // Appends copies of src's elements; returns the index of the first.
    int Append(const CArray& src)
    {
        const int first = GetSize();
        if (&src == this) {
            const std::vector<TYPE> copy = items_;
            items_.insert(items_.end(), copy.begin(), copy.end());
        } else {
            items_.insert(items_.end(), src.items_.begin(), src.items_.end());
        }
        return first;
    }
    // This array becomes a copy of src, element by element.
    void Copy(const CArray& src)
    {
        if (&src != this) {
            items_ = src.items_;
        }
    }
    // Inserts count copies before index (at the end when index equals the
    // size).
    void InsertAt(int index, ARG_TYPE element, int count = 1)
    {
        if (index < 0 || index > GetSize() || count < 0) {
            throw std::out_of_range("CArray index");
        }
        const TYPE copy = element;  // element may refer into the array
        items_.insert(items_.begin() + index, static_cast<std::size_t>(count), copy);
    }
    void RemoveAt(int index, int count = 1)
    {
        if (index < 0 || count < 0 || index + count > GetSize()) {
            throw std::out_of_range("CArray index");
        }
        items_.erase(items_.begin() + index, items_.begin() + index + count);
    }

    // Iteration for the standard algorithms (sorting, searching).
    typename std::vector<TYPE>::iterator begin() { return items_.begin(); }
    typename std::vector<TYPE>::iterator end() { return items_.end(); }
    typename std::vector<TYPE>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<TYPE>::const_iterator end() const { return items_.end(); }

private:
    static std::size_t Index(int index)
    {
        if (index < 0) {
            throw std::out_of_range("CArray index");
        }
        return static_cast<std::size_t>(index);
    }

    std::vector<TYPE> items_;
};
