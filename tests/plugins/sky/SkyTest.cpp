#include <gtest/gtest.h>
TEST(SkyPlaceholder, Builds) {}
