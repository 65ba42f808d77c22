// The chart engine's one registry of named properties. Every setting that a
// statement reaches is a row: its path, its value kind, a getter, and a
// setter when it may be assigned. Queries, assignments, "+=" and "-=", the
// "Default" verb and the script of the engine's state all go through the
// rows, so a property exists for every caller once it is registered.
//
// Collections register their members by rule: a path word "#{}" stands for
// "#n" and "No{}" for "No" followed by n (n counted from 1), and the member
// count comes from a function given once for that place of the path, for
// example
//     registry.Members("Constellation.No{}", [](const OmbIndex&) { return 88; });
//     registry.Add("Constellation.No{}.Line.Visible", OmbKind::Bool, get, set);
// The getter and setter receive the member numbers of the path in order.
// Words are matched without case.
#pragma once

#include "OmbValue.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The member numbers of a path, outermost first; unused places are 0.
struct OmbIndex {
    std::array<int, 4> n{};
    int count = 0;
    int operator[](int i) const { return n[static_cast<size_t>(i)]; }
};

class COmbPropertyRegistry {
public:
    using Getter = std::function<OmbValue(const OmbIndex&)>;
    using Setter = std::function<bool(const OmbIndex&, const OmbValue&)>;
    using Counter = std::function<int(const OmbIndex&)>;

    enum Flags : unsigned {
        kRelative = 1,  // "+=" and "-=" are allowed (numeric rows)
        kNoScript = 2,  // another row already carries the value into a script
    };

    struct Row {
        std::string pattern;  // as registered, e.g. "AdfSystem.#{}.File"
        OmbKind kind;
        const std::vector<std::string>* names;  // Name rows: the allowed words
        Getter get;
        Setter set;  // empty: read-only
        unsigned flags;
    };

    struct Match {
        const Row* row = nullptr;
        OmbIndex index;
    };

    COmbPropertyRegistry();
    ~COmbPropertyRegistry();
    COmbPropertyRegistry(const COmbPropertyRegistry&) = delete;
    COmbPropertyRegistry& operator=(const COmbPropertyRegistry&) = delete;

    // The member count of a collection place; pattern ends with "#{}" or
    // "No{}". Register it before the rows below it.
    void Members(std::string_view pattern, Counter count);
    // A row; setter empty for a read-only row. Registering a path twice
    // replaces the first row's getter and setter.
    void Add(std::string_view pattern, OmbKind kind, Getter get, Setter set = nullptr, unsigned flags = 0,
             const std::vector<std::string>* names = nullptr);

    // The row of a path given as words, with its member numbers; false when
    // no row has that path or a member number is outside its collection.
    bool Find(const std::vector<std::string_view>& words, Match& out) const;

    // Query, assignment and relative change through a row. Assign parses the
    // value text by the row's kind; all three give false, and change
    // nothing, when the row refuses.
    bool Query(const Match& m, std::string& reply) const;
    bool Assign(const Match& m, std::string_view valueText) const;
    bool Change(const Match& m, std::string_view numberText, bool subtract) const;

    // Every concrete path of every assignable, scripted row in registration
    // order (members expanded from 1 to their count), with the value as a
    // statement writes it.
    void Enumerate(const std::function<void(const std::string& path, const std::string& value)>& visit) const;

    size_t RowCount() const { return rows_.size(); }

private:
    struct Node;

    Node* Walk(std::string_view pattern, bool create);
    void EnumerateNode(const Node* node, std::string& path, OmbIndex& index,
                       const std::function<void(const Node*, const std::string&, const OmbIndex&)>& visit) const;

    std::unique_ptr<Node> root_;
    std::vector<std::unique_ptr<Row>> rows_;
};
