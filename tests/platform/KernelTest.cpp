#include "Kernel.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <climits>
#include <sched.h>

namespace {

struct MulDivCase {
    int a, b, c, expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os)
{
    *os << c.a << "*" << c.b << "/" << c.c;
}

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalfAwayFromZeroAndReportsOverflow)
{
    const auto& p = GetParam();
    EXPECT_EQ(MulDiv(p.a, p.b, p.c), p.expected) << p.a << " * " << p.b << " / " << p.c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MulDivTest,
    ::testing::Values(MulDivCase{10, 10, 3, 33},     // 33.33
                      MulDivCase{10, 10, 6, 17},     // 16.67
                      MulDivCase{1, 1, 2, 1},        // 0.5 rounds up
                      MulDivCase{-1, 1, 2, -1},      // -0.5 rounds away from zero
                      MulDivCase{1, -3, 2, -2},      // -1.5
                      MulDivCase{3, 1, -2, -2},      // negative divisor
                      MulDivCase{-3, 1, -2, 2},
                      MulDivCase{5, 2, 4, 3},        // 2.5
                      MulDivCase{100, 50, 100, 50},
                      MulDivCase{0, 12345, 7, 0},
                      MulDivCase{5, 5, 0, -1},       // division by zero
                      MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
                      MulDivCase{INT_MAX, 2, 1, -1},  // overflow
                      MulDivCase{INT_MIN, 1, 1, -1},  // below the smallest result
                      MulDivCase{65536, 65536, 65536, 65536}));

TEST(KernelTest, TickCountCanBeDrivenByTests)
{
    DWORD now = 1000;
    SetTickCountSource([&] { return now; });
    EXPECT_EQ(GetTickCount(), 1000u);
    now += 250;
    EXPECT_EQ(GetTickCount(), 1250u);
    SetTickCountSource(nullptr);
    const DWORD a = GetTickCount();
    const DWORD b = GetTickCount();
    EXPECT_GE(static_cast<DWORD>(b - a), 0u);
}

TEST(KernelTest, KeyStateComesFromTheSource)
{
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
    bool escapeDown = true;
    SetKeyStateSource([&](int vk) { return vk == VK_ESCAPE && escapeDown; });
    EXPECT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    escapeDown = false;
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
    SetKeyStateSource(nullptr);
}

TEST(MessageBoxTest, TestHookAnswersAndRecords)
{
    SetAppName("vrkapp");
    CScopedMessageBoxAnswer answer(IDNO);
    EXPECT_EQ(AfxMessageBox("閉じますか？", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "閉じますか？");
    EXPECT_EQ(answer.Last().caption, "vrkapp");
    EXPECT_EQ(answer.Last().type, MB_YESNO | MB_ICONQUESTION);
}

TEST(MessageBoxTest, WithoutHandlerTheDefaultButtonAnswers)
{
    struct Case {
        UINT type;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.expected) << c.type;
    }
}

}  // namespace

// The default thread count follows the process's CPU mask (as taskset or a
// container's CPU set narrow it), not the machine's processor count.
TEST(KernelTest, DefaultThreadCountFollowsTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(DefaultThreadCount(), CPU_COUNT(&all));
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) {
            cpus.push_back(c);
        }
    }
    ASSERT_FALSE(cpus.empty());
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof(set), &set); }
    } restore{all};
    // The first processor alone, then (where there are at least two) the
    // first two: the count of the narrowed mask, whatever the machine has.
    for (size_t take : {size_t{1}, size_t{2}}) {
        if (take > cpus.size()) {
            continue;
        }
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t i = 0; i < take; ++i) {
            CPU_SET(cpus[i], &narrow);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrow), &narrow), 0);
        EXPECT_EQ(DefaultThreadCount(), static_cast<int>(take));
    }
}
