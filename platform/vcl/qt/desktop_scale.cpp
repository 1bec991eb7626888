#include "desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr double MaxDpi = 960;  // ten times 96: no desktop comes near it
constexpr double MaxScale = MaxDpi / 96;
// The toolkit takes any factor above 0: below 1/400 the window's smaller side rounds to no
// pixel and X never maps it, and long before that its text is dots. At half size the text
// is still some five pixels high and every control can be clicked.
constexpr double MinScale = 0.5;
constexpr const char* ScaleRange = "from 0.5 to 10";

// The variables through which a user sets the toolkit's own scaling; any one of them wins.
constexpr const char* ToolkitScalingVariables[] = {
    "QT_ENABLE_HIGHDPI_SCALING",       "QT_SCALE_FACTOR",     "QT_SCREEN_SCALE_FACTORS",
    "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI",
};

std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// The whole of value as a number, spaces and tabs around it aside.
std::optional<double> Number(const std::string& value) {
  const std::string_view text = Trimmed(value);
  double number = 0;
  const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || status != std::errc() || stop != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

bool InScaleRange(double factor) {
  return std::isfinite(factor) && factor >= MinScale && factor <= MaxScale;
}

std::string Shown(double factor) {
  return QByteArray::number(factor).toStdString();
}

// A variable of the toolkit's that would leave no usable window: said in one line, then unset.
void IgnoreVariable(const std::string& programName, const char* variable,
                    const std::string& error) {
  std::fprintf(stderr, "%s: %s; it is ignored\n", programName.c_str(), error.c_str());
  qunsetenv(variable);
}

}  // namespace

std::optional<std::string> XftDpiOf(const std::string& resources) {
  std::optional<std::string> value;
  std::string_view rest = resources;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == "Xft.dpi") {
      value = std::string(Trimmed(line.substr(colon + 1)));
    }
  }
  return value;
}

std::optional<double> ParseScaleFactor(const std::string& value, std::string& error) {
  const std::optional<double> factor = Number(value);
  if (!factor || !InScaleRange(*factor)) {
    error = "QT_SCALE_FACTOR is \"" + value + "\", not a scale factor " + ScaleRange;
    return std::nullopt;
  }
  return factor;
}

std::optional<std::vector<double>> ParseScreenScaleFactors(const std::string& value,
                                                           double globalFactor,
                                                           std::string& error) {
  std::vector<double> factors;
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    const std::string_view entry = Trimmed(std::string_view(value).substr(start, end - start));
    start = end + 1;
    if (entry.empty()) {
      continue;  // the toolkit skips an empty entry, as between two semicolons
    }
    // "factor" for the screens in order, or "name=factor"; the name ends at the last '='.
    const std::size_t equals = entry.rfind('=');
    const std::string text(
        equals == std::string_view::npos || equals == 0 ? entry : entry.substr(equals + 1));
    const std::optional<double> factor = Number(text);
    if (!factor || !InScaleRange(*factor)) {
      error = "QT_SCREEN_SCALE_FACTORS is \"" + value + "\": \"" + std::string(entry) +
              "\" is not a scale factor " + ScaleRange;
      return std::nullopt;
    }
    if (!InScaleRange(*factor * globalFactor)) {
      error = "QT_SCREEN_SCALE_FACTORS is \"" + value + "\": \"" + std::string(entry) +
              "\" with QT_SCALE_FACTOR=" + Shown(globalFactor) + " scales by " +
              Shown(*factor * globalFactor) + ", not " + ScaleRange;
      return std::nullopt;
    }
    factors.push_back(*factor);
  }
  if (factors.empty()) {
    error = "QT_SCREEN_SCALE_FACTORS is \"" + value + "\", with no scale factor in it";
    return std::nullopt;
  }
  return factors;
}

std::optional<double> ParseXftDpi(const std::string& value, std::string& error) {
  const auto first = value.find_first_not_of(" \t");
  const auto last = value.find_last_not_of(" \t");
  double dpi = 0;
  bool whole = false;
  if (first != std::string::npos) {
    const char* begin = value.data() + first;
    const char* end = value.data() + last + 1;
    const auto [stop, status] = std::from_chars(begin, end, dpi);
    whole = status == std::errc() && stop == end;
  }
  if (!whole || !std::isfinite(dpi)) {
    error = "Xft.dpi in the X resources is \"" + value + "\", not a number of dots per inch";
    return std::nullopt;
  }
  if (dpi <= 0 || dpi > MaxDpi) {
    error = "Xft.dpi in the X resources is " + value.substr(first, last + 1 - first) +
            ", outside 0 to 960 dots per inch";
    return std::nullopt;
  }
  return dpi;
}

int WindowScaleFor(double dpi) {
  return std::max(1, static_cast<int>(std::floor(dpi / 96 + 0.5)));
}

void ScaleLikeTheDesktop(const std::string& programName,
                         const std::optional<std::string>& xResources) {
  double globalFactor = 1;
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    std::string error;
    if (const auto factor = ParseScaleFactor(qgetenv("QT_SCALE_FACTOR").toStdString(), error)) {
      globalFactor = *factor;
    } else {
      IgnoreVariable(programName, "QT_SCALE_FACTOR", error);
    }
  }
  if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
    std::string error;
    if (!ParseScreenScaleFactors(qgetenv("QT_SCREEN_SCALE_FACTORS").toStdString(), globalFactor,
                                 error)) {
      IgnoreVariable(programName, "QT_SCREEN_SCALE_FACTORS", error);
    }
  }
  for (const char* variable : ToolkitScalingVariables) {
    if (qEnvironmentVariableIsSet(variable)) {
      return;
    }
  }
  if (!xResources) {
    return;  // not drawing on X: in a Wayland session the toolkit takes the compositor's factor
  }
  int scale = 1;
  if (const std::optional<std::string> value = XftDpiOf(*xResources)) {
    std::string error;
    if (const std::optional<double> dpi = ParseXftDpi(*value, error)) {
      scale = WindowScaleFor(*dpi);
    } else {
      std::fprintf(stderr, "%s: %s; the window is not scaled\n", programName.c_str(),
                   error.c_str());
    }
  }
  // The toolkit's own scaling from Xft.dpi would keep a fraction (1.5 at 144 dpi), or else
  // round the factor and make up for it in the dots per inch it reports, which enlarges the
  // style's parts but not the form's: the window would no longer scale as one.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_FONT_DPI", "96");
  if (scale > 1) {
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  }
}
