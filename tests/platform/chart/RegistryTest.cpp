// The property registry: rows found by path without case, members of
// collections by rule and only within their count, read-only rows, relative
// changes, and the enumeration a script is made from.
#include "COmbPropertyRegistry.h"
#include "OmbStatement.h"

#include <gtest/gtest.h>

namespace {

// The rows read and write the fields at the end of the fixture, so a test can check what a setter
// really changed. The three slots hold 0, 2 and 5 items, which covers an empty collection and
// unequal counts.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.Add(
            "View.Angle", OmbKind::Double, [this](const OmbIndex&) { return OmbValue::Number(angle); },
            [this](const OmbIndex&, const OmbValue& v) {
                // A setter refuses a value by returning false before it stores anything. Zero is
                // refused as well as negative numbers.
                if (v.number <= 0.0) {
                    return false;
                }
                angle = v.number;
                return true;
            },
            COmbPropertyRegistry::kRelative);
        // Without a setter the row is read-only: it can be queried, but assignment fails and the
        // enumeration passes over it.
        registry.Add("View.Zooming", OmbKind::Bool, [](const OmbIndex&) { return OmbValue::Flag(true); });
        registry.Members("Slot.#{}", [](const OmbIndex&) { return 3; });
        // The count of an inner collection depends on the outer member. Numbers in paths start at
        // 1 and the array at 0, so slot 2 reads items[1] and has two items.
        registry.Members("Slot.#{}.No{}", [this](const OmbIndex& i) { return items[static_cast<size_t>(i[0] - 1)]; });
        registry.Add(
            "Slot.#{}.Visible", OmbKind::Bool,
            [this](const OmbIndex& i) { return OmbValue::Flag(visible[static_cast<size_t>(i[0] - 1)]); },
            [this](const OmbIndex& i, const OmbValue& v) {
                visible[static_cast<size_t>(i[0] - 1)] = v.flag;
                return true;
            });
        // Each pair of braces fills one place of the index in path order: "Slot.#3.No5.Name" gives
        // i[0] = 3 and i[1] = 5.
        registry.Add("Slot.#{}.No{}.Name", OmbKind::Text, [](const OmbIndex& i) {
            return OmbValue::Label("item " + std::to_string(i[0]) + "/" + std::to_string(i[1]));
        });
    }

    bool Find(const char* path, COmbPropertyRegistry::Match& m)
    {
        std::vector<std::string_view> words;
        return OmbSplitPath(path, words) && registry.Find(words, m);
    }
    // A path that matches no row leaves the reply empty, which is how the tests below see a
    // refusal.
    std::string Query(const char* path)
    {
        COmbPropertyRegistry::Match m;
        std::string reply;
        if (Find(path, m)) {
            registry.Query(m, reply);
        }
        return reply;
    }

    COmbPropertyRegistry registry;
    double angle = 60.0;
    bool visible[3] = {false, false, false};
    int items[3] = {0, 2, 5};
};

TEST_F(RegistryTest, PathsMatchWithoutCase)
{
    EXPECT_EQ(Query("view.angle"), "60");
    EXPECT_EQ(Query("VIEW.ANGLE"), "60");
    // A path has to end where a row ends. Words beyond a row match nothing, and neither does the
    // mere beginning of one.
    EXPECT_EQ(Query("View.Angle.Nothing"), "");
    EXPECT_EQ(Query("View"), "");
}

TEST_F(RegistryTest, MembersAreNumberedFromOneWithinTheirCount)
{
    COmbPropertyRegistry::Match m;
    EXPECT_TRUE(Find("Slot.#3.Visible", m));
    EXPECT_EQ(m.index[0], 3);
    EXPECT_FALSE(Find("Slot.#4.Visible", m));
    EXPECT_FALSE(Find("Slot.#0.Visible", m));
    // A member number needs digits and nothing after them, and one too large for an int must be
    // refused rather than wrapped into the valid range.
    EXPECT_FALSE(Find("Slot.#.Visible", m));
    EXPECT_FALSE(Find("Slot.#2x.Visible", m));
    EXPECT_FALSE(Find("Slot.#99999999999.Visible", m));
    EXPECT_EQ(Query("slot.#2.no2.NAME"), "item 2/2");
    EXPECT_EQ(Query("Slot.#2.No3.Name"), "") << "slot 2 holds two items";
    EXPECT_EQ(Query("Slot.#3.No5.Name"), "item 3/5");
    EXPECT_EQ(Query("Slot.#1.No1.Name"), "") << "an empty slot has no items";
    EXPECT_EQ(Query("Slot.#3.No.Name"), "");
}

TEST_F(RegistryTest, AssignmentsParseByKindAndRefusalsChangeNothing)
{
    COmbPropertyRegistry::Match m;
    ASSERT_TRUE(Find("View.Angle", m));
    EXPECT_TRUE(registry.Assign(m, "12.5"));
    EXPECT_EQ(angle, 12.5);
    EXPECT_FALSE(registry.Assign(m, "TRUE"));
    EXPECT_FALSE(registry.Assign(m, "-1"));
    EXPECT_EQ(angle, 12.5);
    // The flag chooses the direction: false adds and true subtracts. From 12.5 the angle goes to
    // 15 and then to 10.
    EXPECT_TRUE(registry.Change(m, "2.5", false));
    EXPECT_TRUE(registry.Change(m, "5", true));
    EXPECT_EQ(angle, 10.0);
    EXPECT_FALSE(registry.Change(m, "20", true)) << "the setter refuses a result of -10";
    EXPECT_EQ(angle, 10.0);

    ASSERT_TRUE(Find("View.Zooming", m));
    EXPECT_FALSE(registry.Assign(m, "FALSE")) << "read-only";
    // This row can be assigned, but it is a flag and was added without kRelative.
    ASSERT_TRUE(Find("Slot.#1.Visible", m));
    EXPECT_FALSE(registry.Change(m, "1", false)) << "flags take no relative change";
}

TEST_F(RegistryTest, EnumerationExpandsMembersInRowOrderAndSkipsReadOnlyRows)
{
    std::vector<std::string> paths;
    // Of the five kinds of row, the two with setters remain. The slot row is repeated for members
    // 1 to 3 before the enumeration ends.
    registry.Enumerate([&](const std::string& path, const std::string& value) { paths.push_back(path + "=" + value); });
    const std::vector<std::string> expected = {"View.Angle=60", "Slot.#1.Visible=FALSE", "Slot.#2.Visible=FALSE",
                                               "Slot.#3.Visible=FALSE"};
    EXPECT_EQ(paths, expected);
}

}  // namespace
