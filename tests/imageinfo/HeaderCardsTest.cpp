/*
 * Checks the editing of a FITS header as a list of 80-column cards with a selection: deleting,
 * moving, adding, replacing and copying. Each test builds its cards, hands the header to
 * CHeaderCards and works through the selection; the edits go straight into the header passed in,
 * so results are read back from there. SelectCards takes numbers counted from 1, while Select,
 * GetSelection and the result of New count from 0.
 */
#include "CHeaderCards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A header of n cards "CARDi = i" (1-based names, as the user counts).
CFitsHeader MakeHeader(int n)
{
    CFitsHeader header;
    for (int i = 1; i <= n; ++i) {
        header.Add(("CARD" + std::to_string(i) + " = " + std::to_string(i)).c_str());
    }
    return header;
}

// The names of the cards in order: {1, 3, ...} for CARD1, CARD3, ...
std::vector<int> Order(const CFitsHeader& header)
{
    std::vector<int> order;
    for (int i = 0; i < header.GetCount(); ++i) {
        const std::string card = header.GetAt(i).str();
        // A card that does not start with CARD is recorded as 0. stoi stops at the first character
        // after the digits, so the blanks and the value behind the name do no harm.
        order.push_back(card.rfind("CARD", 0) == 0 ? std::stoi(card.substr(4)) : 0);
    }
    return order;
}

void SelectCards(CHeaderCards& cards, std::initializer_list<int> userNumbers)
{
    for (int n : userNumbers) {
        cards.Select(n - 1, true);
    }
}

TEST(HeaderCardsTest, DeletingCardsTwoAndFourOfSixKeepsTheOthersInOrderAndSelectsNothing)
{
    CFitsHeader header = MakeHeader(6);
    CHeaderCards cards(header);
    // Selected out of order on purpose. Both indices, 3 and 1, refer to the header before the
    // deletion: if index 1 went first and index 3 were then used unchanged, CARD5 would go instead
    // of CARD4.
    SelectCards(cards, {4, 2});
    cards.Delete();
    EXPECT_EQ(Order(header), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_TRUE(cards.GetSelection().empty());
}

struct MoveCase {
    const char* name;
    std::initializer_list<int> selected;  // 1-based
    bool up;
    bool moves;
    std::vector<int> order;
    std::vector<int> selection;  // 0-based indices afterwards
};

TEST(HeaderCardsTest, UpAndDownMoveExactlyTheSelectedCards)
{
    // Each selected card passes the unselected one next to it. For {3, 5} up, CARD3 passes CARD2
    // and CARD5 passes CARD4, giving 1 3 2 5 4 6 with the selection at 1 and 3. One selected card
    // at the edge stops the whole move: {1, 3} up leaves CARD3 in place too.
    const MoveCase cases[] = {
        {"3 to 5 up", {3, 4, 5}, true, true, {1, 3, 4, 5, 2, 6}, {1, 2, 3}},
        {"3 to 5 down", {3, 4, 5}, false, true, {1, 2, 6, 3, 4, 5}, {3, 4, 5}},
        {"3 and 5 up", {3, 5}, true, true, {1, 3, 2, 5, 4, 6}, {1, 3}},
        {"2 and 4 down", {2, 4}, false, true, {1, 3, 2, 5, 4, 6}, {2, 4}},
        {"first cannot go up", {1, 3}, true, false, {1, 2, 3, 4, 5, 6}, {0, 2}},
        {"last cannot go down", {6}, false, false, {1, 2, 3, 4, 5, 6}, {5}},
        {"nothing selected", {}, true, false, {1, 2, 3, 4, 5, 6}, {}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFitsHeader header = MakeHeader(6);
        CHeaderCards cards(header);
        SelectCards(cards, c.selected);
        // Asked before the move, because the move can change the answer: after "3 to 5 down" the
        // last card is selected.
        EXPECT_EQ(c.up ? cards.CanMoveUp() : cards.CanMoveDown(), c.moves);
        EXPECT_EQ(c.up ? cards.MoveUp() : cards.MoveDown(), c.moves);
        EXPECT_EQ(Order(header), c.order);
        EXPECT_EQ(cards.GetSelection(), c.selection);
    }
}

TEST(HeaderCardsTest, NewCardGoesBeforeTheFirstSelectedOrAtTheEndAndIsSelectedAlone)
{
    {
        CFitsHeader header = MakeHeader(6);
        CHeaderCards cards(header);
        EXPECT_EQ(cards.New("CARD7 = 7"), 6);
        EXPECT_EQ(Order(header), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(cards.GetSelection(), (std::vector<int>{6}));
    }
    {
        CFitsHeader header = MakeHeader(6);
        CHeaderCards cards(header);
        // CARD3 counts as the first selected by its place in the header, although CARD6 was
        // selected earlier.
        SelectCards(cards, {6, 3});
        EXPECT_EQ(cards.New("CARD9 = 9"), 2);
        EXPECT_EQ(Order(header), (std::vector<int>{1, 2, 9, 3, 4, 5, 6}));
        EXPECT_EQ(cards.GetSelection(), (std::vector<int>{2}));
    }
}

TEST(HeaderCardsTest, CardsArePaddedOrCutToEightyColumns)
{
    CFitsHeader header = MakeHeader(2);
    CHeaderCards cards(header);
    cards.Select(1, true);
    ASSERT_TRUE(cards.Edit("END"));
    EXPECT_EQ(header.GetAt(1).str(), "END" + std::string(77, ' '));
    EXPECT_EQ(cards.GetEditText(1), "END");

    const std::string longText = "COMMENT " + std::string(90, 'x');
    // Edits the same card without selecting it again, so Edit has to keep the selection. The text
    // has 98 characters, of which the last 18 are dropped.
    ASSERT_TRUE(cards.Edit(longText.c_str()));
    EXPECT_EQ(header.GetAt(1).str(), longText.substr(0, 80));

    cards.ClearSelection();
    const int index = cards.New("");
    EXPECT_EQ(header.GetAt(index).str(), std::string(80, ' '));
    EXPECT_EQ(CHeaderCards::MakeCard("A").GetLength(), 80);
}

TEST(HeaderCardsTest, TextsOutsidePrintableAsciiAreRefusedAndChangeNothing)
{
    const char* refused[] = {"OBJECT  = 'M31\xE6\x98\x9F'", "TAB\tX", "BELL\x07", "DEL\x7F"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CHeaderCards::IsPrintableAscii(text));
        CFitsHeader header = MakeHeader(3);
        CHeaderCards cards(header);
        cards.Select(1, true);
        EXPECT_FALSE(cards.Edit(text));
        // A refused text gives -1 and must leave card 1 selected, whereas a successful New moves
        // the selection to the new card.
        EXPECT_EQ(cards.New(text), -1);
        EXPECT_EQ(Order(header), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(cards.GetSelection(), (std::vector<int>{1}));
    }
    // Blank and ~ are the two ends of the accepted range.
    EXPECT_TRUE(CHeaderCards::IsPrintableAscii(" !~azAZ09'=/"));
}

TEST(HeaderCardsTest, CommandsFollowTheSelection)
{
    CFitsHeader header = MakeHeader(4);
    CHeaderCards cards(header);
    struct State {
        std::initializer_list<int> selected;
        bool edit, del, up, down;
    };
    // With {1, 4} the cards can go neither way, since one is at the top and the other at the
    // bottom.
    const State states[] = {
        {{}, false, false, false, false},
        {{1}, true, true, false, true},
        {{4}, true, true, true, false},
        {{2, 3}, false, true, true, true},
        {{1, 4}, false, true, false, false},
    };
    for (const State& s : states) {
        cards.ClearSelection();
        SelectCards(cards, s.selected);
        EXPECT_EQ(cards.CanEdit(), s.edit);
        EXPECT_EQ(cards.CanDelete(), s.del);
        EXPECT_EQ(cards.CanMoveUp(), s.up);
        EXPECT_EQ(cards.CanMoveDown(), s.down);
    }
    // Editing needs exactly one card.
    cards.ClearSelection();
    SelectCards(cards, {2, 3});
    EXPECT_FALSE(cards.Edit("X"));
    EXPECT_EQ(Order(header), (std::vector<int>{1, 2, 3, 4}));
}

TEST(HeaderCardsTest, CopyTextIsEveryCardWithCrLf)
{
    CFitsHeader header = MakeHeader(2);
    const CHeaderCards cards(header);
    const std::string text = cards.CopyText().str();
    // Two cards of 80 columns, each followed by two line end characters, the last one included.
    ASSERT_EQ(text.size(), 2u * 82u);
    EXPECT_EQ(text.substr(80, 2), "\r\n");
    EXPECT_EQ(text.substr(82, 10), "CARD2 = 2 ");
}

}  // namespace
