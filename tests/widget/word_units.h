#pragma once
// The units the word rules are tried on against the stock widgets, by the tests of both widgets
// and by their comparisons with the stock ones.
#include <QChar>
#include <QString>
#include <iterator>
#include <string>
#include <vector>

// Every ASCII punctuation mark: each ends a word but the underscore.
inline const QString& AsciiPunctuation() {
  static const QString marks = [] {
    QString s;
    for (char16_t c = 0x21; c < 0x7F; ++c) {
      if (!QChar(c).isLetterOrNumber()) {
        s += QChar(c);
      }
    }
    return s;
  }();
  return marks;
}

// A unit of every class the text engine takes for a space: the ASCII ones, a control the edit
// box shows as a space, the Latin-1 ones, Unicode's space, line and paragraph separators.
constexpr char16_t kSpaceUnits[] = {u'\t',     u'\n',     u'\v',     u'\f',     u'\r',
                                    u'\x1F',   u' ',      u'\u0085', u'\u00A0', u'\u1680',
                                    u'\u2000', u'\u2005', u'\u200A', u'\u2028', u'\u2029',
                                    u'\u202F', u'\u205F', u'\u3000'};
// The spaces a key types into either widget as a printable unit.
constexpr char16_t kTypedSpaces[] = {u'\u00A0', u'\u1680', u'\u2003', u'\u2009',
                                     u'\u2028', u'\u202F', u'\u205F', u'\u3000'};
// Units that look like spaces and are none: a zero-width space, a word joiner, a byte order mark.
constexpr char16_t kNotSpaces[] = {u'\u200B', u'\u2060', u'\uFEFF'};

// The table of a word rules test: the punctuation, the spaces and those that are not.
inline std::vector<char16_t> WordRuleUnits() {
  std::vector<char16_t> units;
  for (const QChar c : AsciiPunctuation()) {
    units.push_back(c.unicode());
  }
  units.insert(units.end(), std::begin(kSpaceUnits), std::end(kSpaceUnits));
  units.insert(units.end(), std::begin(kNotSpaces), std::end(kNotSpaces));
  return units;
}

// The text a unit is tried in: inside a word, after a space, doubled, and at the end.
inline QString WordRuleText(QChar Unit) {
  const QString c(Unit);
  return "ab" + c + "cd " + c + c + "ef" + c + " g" + c;
}

inline std::string UnitName(char16_t Unit) {
  return QStringLiteral("U+%1").arg(int(Unit), 4, 16, QChar(u'0')).toStdString();
}
