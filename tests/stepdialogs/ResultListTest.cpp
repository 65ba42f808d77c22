// The owner-drawn result lists: lines cut into their fields and each field
// drawn under its column header, whatever the width of the number.
#include "CDC.h"
#include "CList1stResult.h"
#include "CList2ndResult.h"
#include "CZelDialog.h"
#include "CZelResult.h"
#include "QtTestApp.h"
#include "StepDialogSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ResultListTest, LinesSplitIntoTheirFields)
{
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"  1 (    12,   -30) ( 100, 200)   512",
         {"  1", "(    12,   -30)", "( 100, 200)", "  512"}},
        {"  7 (   3.5, -12.0) (  10,  20)    64   2.75",
         {"  7", "(   3.5, -12.0)", "(  10,  20)", "   64", " 2.75"}},
        // Four digits and wide values widen only their own field.
        {"1000 (     1,     2) (   3,   4)     5", {"1000", "(     1,     2)", "(   3,   4)", "    5"}},
        {"999 (1234567,     2) (12345,   4) 1234567   12.50",
         {"999", "(1234567,     2)", "(12345,   4)", "1234567", "12.50"}},
        // Not a result line: the whole text is the first field.
        {"no result", {"no result"}},
        {"  1 (    12", {"  1", "(    12"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CList1stResult::SplitLine(c.line), c.fields) << c.line;
    }
}

// A window with one result list of each kind, fixed columns, the lists'
// font, and lines written as the dialogs write them.
class ResultListPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.Create(nullptr, "lists", WS_POPUP, CRect(0, 0, 600, 300), nullptr, 0);
        const DWORD style = WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL;
        ASSERT_TRUE(first.Create(style, CRect(0, 0, 560, 120), &parent, 1060));
        ASSERT_TRUE(second.Create(style, CRect(0, 140, 560, 260), &parent, 1057));
        for (CList1stResult* list : {&first, static_cast<CList1stResult*>(&second)}) {
            stepdlg::SetResultListFont(*list);
        }
        charWidth = QFontMetrics(first.GetWidget()->font()).horizontalAdvance(QLatin1Char('0'));
        ASSERT_GT(charWidth, 3);
        // Columns as far apart as the line's fields, with room for a fourth
        // digit of the number.
        const int tabs[5] = {3, 3 + 5 * charWidth, 3 + 21 * charWidth, 3 + 33 * charWidth, 3 + 40 * charWidth};
        for (int i = 0; i < 5; ++i) {
            first.m_nTab[i] = tabs[i];
            second.m_nTab[i] = tabs[i];
        }
    }

    // One line of the list painted alone, as the framework paints it.
    QImage PaintLine(CList1stResult& list, int index, UINT state = 0)
    {
        const int height = list.GetItemHeight(0);
        QImage image(560, height, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.setFont(list.GetWidget()->font());
        CDC dc(&painter);
        DRAWITEMSTRUCT dis;
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.pDC = &dc;
        dis.rcItem = RECT{0, 0, 560, height};
        list.DrawItem(&dis);
        painter.end();
        return image;
    }

    // The first column at or after x0 (before x1) with a pixel that is not
    // the background; -1 when there is none.
    static int InkFrom(const QImage& image, int x0, int x1)
    {
        const QRgb background = image.pixel(image.width() - 1, 0);
        for (int x = x0; x < x1 && x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) != background) {
                    return x;
                }
            }
        }
        return -1;
    }

    static CZelSearchResultItem Item(int number, int peak)
    {
        CZelSearchResultItem item;
        item.m_Number = number;
        item.m_Shift = CfSize(12, -30);
        item.m_Peak = peak;
        item.m_Extent = 2.5;
        return item;
    }

    CWnd parent;
    CList1stResult first;
    CList2ndResult second;
    CZelDialog writer{0, nullptr};
    int charWidth = 0;
};

TEST_F(ResultListPaintTest, NumbersOfOneThreeAndFourDigitsKeepTheColumns)
{
    std::vector<CZelSearchResultItem> items = {Item(1, 512), Item(123, 512), Item(1000, 512)};
    for (CZelSearchResultItem& item : items) {
        writer.AddResult(&first, &item, CPoint(100, 200), 0);
    }
    std::vector<QImage> lines;
    for (int i = 0; i < 3; ++i) {
        lines.push_back(PaintLine(first, i));
    }
    // The number: right-aligned in three characters, a fourth digit
    // widening its field to the right.
    const int digitsOf1 = InkFrom(lines[0], 0, first.m_nTab[1]);
    const int digitsOf123 = InkFrom(lines[1], 0, first.m_nTab[1]);
    const int digitsOf1000 = InkFrom(lines[2], 0, first.m_nTab[1]);
    EXPECT_NEAR(digitsOf123, first.m_nTab[0], 2);
    EXPECT_EQ(digitsOf1000, digitsOf123);
    EXPECT_NEAR(digitsOf1 - digitsOf123, 2 * charWidth, 1);
    // Every other column starts at its header (the peak right-aligned in
    // five characters), the same on the three lines.
    const int blanks[CList1stResult::kColumns] = {0, 0, 0, 2};
    for (int column = 1; column < CList1stResult::kColumns; ++column) {
        const int to = column + 1 < CList1stResult::kColumns ? first.m_nTab[column + 1] : 560;
        const int x = InkFrom(lines[0], first.m_nTab[column], to);
        ASSERT_GE(x, first.m_nTab[column]) << column;
        EXPECT_NEAR(x - first.m_nTab[column], blanks[column] * charWidth, 2) << column;
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(InkFrom(lines[i], first.m_nTab[column], to), x) << "line " << i << " column " << column;
        }
    }
    // Nothing of the fourth digit runs into the shift column.
    EXPECT_EQ(InkFrom(lines[2], digitsOf1000 + 4 * charWidth + 1, first.m_nTab[1]), -1);
}

TEST_F(ResultListPaintTest, SecondSearchLinesDrawTheExtentOnlyWhenTheLineHasOne)
{
    CZelSearchResultItem item = Item(5, 64);
    writer.AddResult(&second, &item, CPoint(10, 20), 1);
    writer.AddResult(&second, &item, CPoint(10, 20), 0);
    CString without;
    second.GetText(1, without);
    ASSERT_EQ(without.GetLength(), 37);
    const QImage with = PaintLine(second, 0);
    const QImage plain = PaintLine(second, 1);
    EXPECT_GE(InkFrom(with, second.m_nTab[4], 560), second.m_nTab[4]);
    EXPECT_EQ(InkFrom(plain, second.m_nTab[4], 560), -1);
    EXPECT_EQ(InkFrom(plain, second.m_nTab[3], second.m_nTab[4]), InkFrom(with, second.m_nTab[3], second.m_nTab[4]));
    // The first list draws four columns of a line with an extent.
    writer.AddResult(&first, &item, CPoint(10, 20), 1);
    EXPECT_EQ(InkFrom(PaintLine(first, 0), first.m_nTab[4], 560), -1);
}

TEST_F(ResultListPaintTest, SelectionIsHighlightedOnlyWhileTheListIsEnabled)
{
    CZelSearchResultItem item = Item(3, 64);
    writer.AddResult(&first, &item, CPoint(10, 20), 0);
    const QColor highlight = QColor::fromRgb(GetRValue(GetSysColor(COLOR_HIGHLIGHT)),
                                             GetGValue(GetSysColor(COLOR_HIGHLIGHT)),
                                             GetBValue(GetSysColor(COLOR_HIGHLIGHT)));
    const QColor window = QColor::fromRgb(GetRValue(GetSysColor(COLOR_WINDOW)), GetGValue(GetSysColor(COLOR_WINDOW)),
                                          GetBValue(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(QColor(PaintLine(first, 0, ODS_SELECTED).pixel(559, 0)), highlight);
    EXPECT_EQ(QColor(PaintLine(first, 0).pixel(559, 0)), window);

    first.EnableWindow(FALSE);
    const QImage disabled = PaintLine(first, 0, ODS_SELECTED);
    EXPECT_EQ(QColor(disabled.pixel(559, 0)), window);
    // The text is grey: the darkest ink is a grey, not black.
    int darkest = 255;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < disabled.height(); ++y) {
            const QColor c(disabled.pixel(x, y));
            EXPECT_EQ(c.red(), c.green());
            darkest = std::min(darkest, c.red());
        }
    }
    EXPECT_NEAR(darkest, 128, 12);
}

TEST_F(ResultListPaintTest, TheListWidgetPaintsItsLinesThroughDrawItem)
{
    std::vector<CZelSearchResultItem> items = {Item(1, 512), Item(1000, 512)};
    for (CZelSearchResultItem& item : items) {
        writer.AddResult(&first, &item, CPoint(100, 200), 0);
    }
    parent.ShowWindow(SW_SHOW);
    const QImage shot = first.GetWidget()->grab().toImage();
    RECT r0;
    RECT r1;
    ASSERT_EQ(first.GetItemRect(0, &r0), 0);
    ASSERT_EQ(first.GetItemRect(1, &r1), 0);
    EXPECT_EQ(r1.top - r0.top, first.GetItemHeight(0));
    // The shift column's bracket lies at the same x on both lines.
    auto ink = [&](const RECT& r, int x0, int x1) {
        const QImage line = shot.copy(0, r.top + 1, 500, r.bottom - r.top - 1);
        return InkFrom(line, x0, x1);
    };
    const int a = ink(r0, first.m_nTab[1], first.m_nTab[2]);
    ASSERT_GE(a, first.m_nTab[1]);
    EXPECT_EQ(ink(r1, first.m_nTab[1], first.m_nTab[2]), a);
}

}  // namespace
