/*
 * Resolves dotted property paths to rows with a getter, a setter and flags, and reads, sets or
 * lists properties through them. Add and Members grow a tree of words through Walk; Find follows a
 * list of words down it and fills a Match with the row and the member numbers met, which Query,
 * Assign and Change then use. rows_ owns the rows and fixes their order, while nodes and matches
 * only point at them.
 */
#include "COmbPropertyRegistry.h"

#include <cmath>

// One word of a path; the root stands for no word. Nodes are held through unique_ptr, so the
// addresses kept in order stay valid when the map rehashes.
struct COmbPropertyRegistry::Node {
    std::string word;  // as registered (for enumeration)
    std::unordered_map<std::string, std::unique_ptr<Node>> children;  // lower-case words
    std::vector<const Node*> order;  // children in registration order
    std::unique_ptr<Node> hashMember;  // "#n"
    std::unique_ptr<Node> noMember;    // "No" n
    // Called with the numbers of the enclosing members, so an inner count may depend on the outer
    // member. While it is unset, Find refuses the member and EnumerateNode skips it.
    Counter count;  // on a member node: the number of members
    const Row* row = nullptr;
};

namespace {

// n of "#n" or "No" n; 0 when the word is not of that form.
int MemberNumber(std::string_view word, bool hash)
{
    size_t start = 0;
    if (hash) {
        if (word.empty() || word[0] != '#') {
            return 0;
        }
        start = 1;
    } else {
        if (word.size() < 2 || (word[0] != 'N' && word[0] != 'n') || (word[1] != 'O' && word[1] != 'o')) {
            return 0;
        }
        start = 2;
    }
    // Nine digits at most keep n within an int: 999999999 is below 2147483647. A bare "#" gives 0,
    // as "#0" does, so member numbers start at 1.
    if (start >= word.size() || word.size() - start > 9) {
        return 0;
    }
    int n = 0;
    for (size_t i = start; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') {
            return 0;
        }
        n = n * 10 + (word[i] - '0');
    }
    return n;
}

}  // namespace

COmbPropertyRegistry::COmbPropertyRegistry() : root_(std::make_unique<Node>()) {}

COmbPropertyRegistry::~COmbPropertyRegistry() = default;

// Goes down one node per word between dots: "A.#{}.B" passes the child "a", then hashMember, then
// the child "b". With create, missing nodes are made on the way; without it the first missing one
// gives null. Even an empty pattern counts as one empty word, so the root is never returned.
COmbPropertyRegistry::Node* COmbPropertyRegistry::Walk(std::string_view pattern, bool create)
{
    Node* node = root_.get();
    size_t start = 0;
    while (node && start <= pattern.size()) {
        const size_t dot = pattern.find('.', start);
        const std::string_view word = pattern.substr(start, dot == std::string_view::npos ? pattern.npos : dot - start);
        std::unique_ptr<Node>* slot = nullptr;
        if (word == "#{}") {
            slot = &node->hashMember;
        } else if (word == "No{}") {
            slot = &node->noMember;
        } else {
            auto it = node->children.find(OmbLower(word));
            if (it == node->children.end()) {
                if (!create) {
                    return nullptr;
                }
                auto child = std::make_unique<Node>();
                child->word = std::string(word);
                node->order.push_back(child.get());
                it = node->children.emplace(OmbLower(word), std::move(child)).first;
            }
            node = it->second.get();
        }
        if (slot) {
            if (!*slot) {
                if (!create) {
                    return nullptr;
                }
                *slot = std::make_unique<Node>();
                (*slot)->word = std::string(word);
                node->order.push_back(slot->get());
            }
            node = slot->get();
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return node;
}

// The pattern has to end in the member word, as in "A.#{}", because the count is read from that
// node. The call may come before or after the Add calls beneath it, since either makes the nodes
// it needs.
void COmbPropertyRegistry::Members(std::string_view pattern, Counter count)
{
    Node* node = Walk(pattern, true);
    node->count = std::move(count);
}

void COmbPropertyRegistry::Add(std::string_view pattern, OmbKind kind, Getter get, Setter set, unsigned flags,
                               const std::vector<std::string>* names)
{
    Node* node = Walk(pattern, true);
    auto row = std::make_unique<Row>(Row{std::string(pattern), kind, names, std::move(get), std::move(set), flags});
    // A pattern registered again overwrites its row in place, so the address held by the node and
    // by earlier matches stays valid and the row keeps its place in rows_.
    if (node->row) {
        for (auto& r : rows_) {
            if (r.get() == node->row) {
                *r = std::move(*row);
                return;
            }
        }
    }
    node->row = row.get();
    rows_.push_back(std::move(row));
}

bool COmbPropertyRegistry::Find(const std::vector<std::string_view>& words, Match& out) const
{
    const Node* node = root_.get();
    OmbIndex index;
    std::string lower;
    for (const std::string_view word : words) {
        lower.assign(word);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        // Plain words are tried first, so a child registered as "No1" hides member 1 of a "No{}"
        // beside it.
        const auto it = node->children.find(lower);
        if (it != node->children.end()) {
            node = it->second.get();
            continue;
        }
        const Node* member = nullptr;
        int n = 0;
        if (node->hashMember && (n = MemberNumber(word, true)) > 0) {
            member = node->hashMember.get();
        } else if (node->noMember && (n = MemberNumber(word, false)) > 0) {
            member = node->noMember.get();
        }
        // index still holds only the outer members when count is asked. With a count of 2, "#3"
        // fails here, as does nesting deeper than index.n has room for.
        if (!member || index.count >= static_cast<int>(index.n.size()) || !member->count ||
            n > member->count(index)) {
            return false;
        }
        index.n[static_cast<size_t>(index.count++)] = n;
        node = member;
    }
    // Words that end on a mere step of longer paths, or an empty list, which stays at the root,
    // match nothing; out is untouched on failure.
    if (!node->row) {
        return false;
    }
    out.row = node->row;
    out.index = index;
    return true;
}

bool COmbPropertyRegistry::Query(const Match& m, std::string& reply) const
{
    if (!m.row || !m.row->get) {
        return false;
    }
    reply = OmbFormatReply(m.row->get(m.index));
    return true;
}

bool COmbPropertyRegistry::Assign(const Match& m, std::string_view valueText) const
{
    if (!m.row || !m.row->set) {
        return false;
    }
    OmbValue v;
    if (!OmbParseValue(m.row->kind, valueText, m.row->names, v)) {
        return false;
    }
    return m.row->set(m.index, v);
}

// Adds to the value the getter returns and hands the sum to the setter that Assign also uses. An
// integer takes whole steps only: 0.5 is refused, not rounded.
bool COmbPropertyRegistry::Change(const Match& m, std::string_view numberText, bool subtract) const
{
    if (!m.row || !m.row->set || !(m.row->flags & kRelative)) {
        return false;
    }
    double delta = 0.0;
    if (!OmbParseNumber(numberText, delta)) {
        return false;
    }
    if (subtract) {
        delta = -delta;
    }
    OmbValue v = m.row->get(m.index);
    if (v.kind == OmbKind::Double) {
        v.number += delta;
        if (!std::isfinite(v.number)) {
            return false;
        }
    } else if (v.kind == OmbKind::Int) {
        if (delta != std::floor(delta)) {
            return false;
        }
        const double sum = static_cast<double>(v.integer) + delta;
        // Tested as a double before the cast: 2147483000 plus 1000 gives 2147484000 and is
        // refused.
        if (std::fabs(sum) > 2147483647.0) {
            return false;
        }
        v.integer = static_cast<std::int64_t>(sum);
    } else {
        return false;
    }
    return m.row->set(m.index, v);
}

// Goes depth first, a node's own row before its children. The whole recursion shares path and
// index, so each step undoes what it added before the next.
void COmbPropertyRegistry::EnumerateNode(
    const Node* node, std::string& path, OmbIndex& index,
    const std::function<void(const Node*, const std::string&, const OmbIndex&)>& visit) const
{
    if (node->row) {
        visit(node, path, index);
    }
    for (const Node* child : node->order) {
        const size_t mark = path.size();
        if (child == node->hashMember.get() || child == node->noMember.get()) {
            if (!child->count || index.count >= static_cast<int>(index.n.size())) {
                continue;
            }
            const int count = child->count(index);
            const bool hash = child == node->hashMember.get();
            for (int n = 1; n <= count; ++n) {
                // Cuts off the previous member: with mark at 1, "A.#1" shrinks to "A" before
                // "A.#2" is built.
                path.resize(mark);
                if (!path.empty()) {
                    path += '.';
                }
                path += hash ? "#" : "No";
                path += std::to_string(n);
                index.n[static_cast<size_t>(index.count++)] = n;
                EnumerateNode(child, path, index, visit);
                index.n[static_cast<size_t>(--index.count)] = 0;
            }
        } else {
            if (!path.empty()) {
                path += '.';
            }
            path += child->word;
            EnumerateNode(child, path, index, visit);
        }
        path.resize(mark);
    }
}

void COmbPropertyRegistry::Enumerate(
    const std::function<void(const std::string& path, const std::string& value)>& visit) const
{
    // Rows in registration order: walk the tree once per row would be slow,
    // so collect the concrete paths per row and replay them in row order.
    std::unordered_map<const Row*, std::vector<std::pair<std::string, std::string>>> byRow;
    std::string path;
    OmbIndex index;
    EnumerateNode(root_.get(), path, index, [&](const Node* node, const std::string& p, const OmbIndex& i) {
        const Row* row = node->row;
        if (!row->set || (row->flags & kNoScript) || !row->get) {
            return;
        }
        byRow[row].emplace_back(p, OmbFormatStatement(row->get(i)));
    });
    // The tree gives all of #1 before #2, the replay goes by row: A.#1.X, A.#2.X, then A.#1.Y,
    // A.#2.Y. The getters have all run before the first visit.
    for (const auto& row : rows_) {
        const auto it = byRow.find(row.get());
        if (it == byRow.end()) {
            continue;
        }
        for (const auto& [p, v] : it->second) {
            visit(p, v);
        }
    }
}
