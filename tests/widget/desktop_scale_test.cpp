#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/qt/desktop_scale.h"

namespace {

struct TScaleCase {
  const char* Name;
  const char* XftDpi;
  int Scale;
};
void PrintTo(const TScaleCase& row, std::ostream* os) {
  *os << "Xft.dpi \"" << row.XftDpi << "\"";
}

class DesktopScale : public testing::TestWithParam<TScaleCase> {};

TEST_P(DesktopScale, XftDpiGivesOneWholeFactor) {
  std::string error;
  const std::optional<double> dpi = ParseXftDpi(GetParam().XftDpi, error);
  ASSERT_TRUE(dpi.has_value()) << error;
  EXPECT_EQ(WindowScaleFor(*dpi), GetParam().Scale);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, DesktopScale,
    testing::Values(TScaleCase{"Plain", "96", 1}, TScaleCase{"Double", "192", 2},
                    TScaleCase{"OneAndAQuarter", "120", 1},
                    TScaleCase{"JustUnderAHalf", "143.9", 1}, TScaleCase{"AHalfRoundsUp", "144", 2},
                    TScaleCase{"OneAndThreeQuarters", "168", 2},
                    TScaleCase{"TwoAndAHalf", "240", 3}, TScaleCase{"Triple", "288", 3},
                    TScaleCase{"Largest", "960", 10}, TScaleCase{"BelowPlain", "48", 1},
                    TScaleCase{"Tiny", "1", 1}, TScaleCase{"Spaced", " \t192 ", 2}),
    [](const testing::TestParamInfo<TScaleCase>& info) { return std::string(info.param.Name); });

TEST(XftDpi, ABadValueIsAnErrorThatQuotesIt) {
  for (const char* value :
       {"", " ", "abc", "192dpi", "19 2", "+", "-96", "0", "961", "1e9", "inf", "nan"}) {
    std::string error;
    EXPECT_FALSE(ParseXftDpi(value, error).has_value()) << "'" << value << "'";
    EXPECT_NE(error.find("Xft.dpi in the X resources is "), std::string::npos) << error;
    EXPECT_NE(error.find(value), std::string::npos) << error;
  }
}

// Read as the toolkit reads it: the last line whose name is exactly Xft.dpi.
TEST(XftDpi, IsReadFromTheResourceLines) {
  EXPECT_EQ(XftDpiOf("Xft.dpi:\t144\n"), "144");
  EXPECT_EQ(XftDpiOf("Xcursor.size: 24\nXft.dpi :  192  \nXft.antialias: 1"), "192");
  EXPECT_EQ(XftDpiOf("Xft.dpi: 96\nXft.dpi: 120\n"), "120");
  EXPECT_EQ(XftDpiOf("Xft.dpi: abc"), "abc") << "a bad value is the parser's to report";
  EXPECT_EQ(XftDpiOf(""), std::nullopt);
  EXPECT_EQ(XftDpiOf("Xft.dpiX: 192\nmy.Xft.dpi: 192\nXft.dpi 192\n"), std::nullopt);
}

TEST(ScaleFactor, OnlyAFactorFromAHalfToTenIsOne) {
  for (const char* value : {"1", "2", " 1.5 ", "10", "0.5"}) {
    std::string error;
    EXPECT_TRUE(ParseScaleFactor(value, error).has_value()) << value << ": " << error;
  }
  for (const char* value :
       {"", "0", "-1", "nan", "inf", "1e30", "10.5", "2x", "abc", "0.001", "1e-300", "0.49"}) {
    std::string error;
    EXPECT_FALSE(ParseScaleFactor(value, error).has_value()) << "'" << value << "'";
    EXPECT_NE(error.find("QT_SCALE_FACTOR is \"" + std::string(value) + "\""), std::string::npos)
        << error;
  }
}

// Entries in screen order or by name, each a factor on its own and times QT_SCALE_FACTOR.
TEST(ScreenScaleFactors, EachEntryAndItsProductWithTheGlobalFactorIsAFactor) {
  struct TCase {
    const char* Value;
    double Global;
    std::vector<double> Factors;  // empty: refused
  };
  for (const TCase& row : std::initializer_list<TCase>{
           {"2", 1, {2}},     {"1;1.5", 1, {1, 1.5}}, {"HDMI-1=2;DP-1 = 0.5", 1, {2, 0.5}},
           {"a=b=3", 1, {3}}, {"2;;3;", 1, {2, 3}},   {"5", 2, {5}},
           {"1e30", 1, {}},   {"inf", 1, {}},         {"nan", 1, {}},
           {"0.001", 1, {}},  {"0", 1, {}},           {"-2", 1, {}},
           {"2;x", 1, {}},    {"screen=", 1, {}},     {"=2", 1, {}},
           {"", 1, {}},       {";", 1, {}},           {"6", 2, {}},
           {"0.5", 0.5, {}},
       }) {
    std::string error;
    const auto factors = ParseScreenScaleFactors(row.Value, row.Global, error);
    if (row.Factors.empty()) {
      EXPECT_FALSE(factors.has_value()) << "'" << row.Value << "' at " << row.Global;
      EXPECT_NE(error.find("QT_SCREEN_SCALE_FACTORS is \"" + std::string(row.Value) + "\""),
                std::string::npos)
          << error;
    } else {
      EXPECT_EQ(factors, row.Factors) << "'" << row.Value << "': " << error;
    }
  }
}

}  // namespace
