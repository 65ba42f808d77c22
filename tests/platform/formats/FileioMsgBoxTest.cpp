#include "FileioMsgBox.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileioMsgBoxTest, ShowsFileNameThenTextWithTitleAndStyle)
{
    CScopedMessageBoxAnswer answer(IDOK);
    FileioMsgBox(nullptr, FIO_TRUNCATED, "Varkolin", "/data/m31.fts", MB_ICONEXCLAMATION);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, std::string("/data/m31.fts\n") + FileioErrorText(FIO_TRUNCATED));
    EXPECT_EQ(answer.Last().caption, "Varkolin");
    EXPECT_EQ(answer.Last().type, MB_ICONEXCLAMATION);
}

TEST(FileioMsgBoxTest, WithoutFileNameShowsTheTextAlone)
{
    CScopedMessageBoxAnswer answer(IDOK);
    FileioMsgBox(nullptr, FIO_NO_MEMORY, "Varkolin", "", MB_ICONEXCLAMATION);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FileioErrorText(FIO_NO_MEMORY));
}

TEST(FileioMsgBoxTest, SuccessAndCancelShowNothing)
{
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(FileioMsgBox(nullptr, FIO_OK, "t", "f", MB_OK), 0);
    EXPECT_EQ(FileioMsgBox(nullptr, FIO_CANCELED, "t", "f", MB_OK), 0);
    EXPECT_EQ(answer.Count(), 0);
}

TEST(FileioMsgBoxTest, EveryCodeHasATextAndUnknownCodesAGeneralOne)
{
    const std::string general = FileioErrorText(9999);
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}) {
        EXPECT_NE(FileioErrorText(code), general) << code;
    }
}

}  // namespace
