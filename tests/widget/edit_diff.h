#pragma once
// The edit box and the stock line edit side by side: the same random steps, by keys, mouse and
// input method, on both, compared after every step. Shared by the differential test and its
// fuzzer. Positions to click are chosen as text positions and found on each widget by its own
// point-to-position mapping, since the two draw differently: behaviour is compared, not pixels.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextCharFormat>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/qt/edit_box.h"
#include "word_units.h"

// The kinds of text a sequence starts from, and draws its typing and pastes from.
enum class TTextKind {
  AsciiWords,
  LongWord,
  Japanese,
  Katakana,
  RightToLeft,
  Combining,
  Emoji,
  Mixed
};
inline constexpr int TextKindCount = 8;

inline const char* TextKindName(TTextKind kind) {
  static const char* const names[] = {"ascii_words", "long_word", "japanese", "katakana",
                                      "rtl_digits",  "combining", "emoji",    "mixed"};
  return names[static_cast<int>(kind)];
}

class TEditDiff {
 public:
  using TNext = std::function<std::uint32_t()>;  // the source of every choice

  // What one widget shows after a step.
  struct TState {
    QString Text;
    qsizetype Cursor = 0;
    qsizetype SelectionStart = 0;
    qsizetype SelectionEnd = 0;
    bool Undo = false;
    bool Redo = false;
    QString Clipboard;
    int CaretX = 0;
    std::vector<qsizetype> Samples;  // positions at fixed points: unchanged when unscrolled
  };

  explicit TEditDiff(const QFont& font) {
    FBoxWindow = std::make_unique<QWidget>();
    FStockWindow = std::make_unique<QWidget>();
    FBox = new TEditBox(FBoxWindow.get());
    FBox->SetFlat(true);
    FStock = new QLineEdit(FStockWindow.get());
    FStock->setMaxLength(INT_MAX);
    FStock->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid palette(shadow); background: palette(base); }"));
    for (QWidget* w : {static_cast<QWidget*>(FBox), static_cast<QWidget*>(FStock)}) {
      w->setFont(font);
      w->setGeometry(8, 3, 192, 26);
      w->window()->resize(208, 32);
      w->window()->show();
      w->setFocus();
    }
    // Timers are never run while steps are made, so that a triple click is the same click in
    // both; what the start-up queued runs now.
    QCoreApplication::processEvents();
  }

  // Puts a text of the kind in both and says what it was.
  std::string Start(TTextKind kind, const TNext& next) {
    FKind = kind;
    const QString text = MakeText(next);
    FBox->SetText(text);
    FStock->setText(text);
    QApplication::clipboard()->setText(Piece(next, 1 + next() % 12));
    FComposing = false;
    FLastKey = -1;
    Refresh();
    FBefore = {Read(Side::Box), Read(Side::Stock)};
    return std::string(TextKindName(kind)) + ", " + std::to_string(text.size()) + " units";
  }

  // Makes one step on both widgets and says what it was.
  std::string Step(const TNext& next) {
    FAction = Choose(next);
    const QString clip = QApplication::clipboard()->text();
    Apply(Side::Box);
    FAfter[0] = Read(Side::Box);
    QApplication::clipboard()->setText(clip);
    Apply(Side::Stock);
    FAfter[1] = Read(Side::Stock);
    return Describe();
  }

  // Empty when both agree after the step, or differ only as a listed departure (then both start
  // again from the box's state); else what differs.
  std::string Check() {
    std::string fault = Difference();
    if (!fault.empty()) {
      for (std::size_t i = 0; i < Departures().size(); ++i) {
        if (Departures()[i].Applies(*this)) {
          FTaken.resize(Departures().size());
          ++FTaken[i];
          ResyncNow();
          fault.clear();
          break;
        }
      }
    }
    FReported = FBefore;
    FBefore = FAfter;
    return fault;
  }

  // How often each departure was met, in the table's order.
  const std::vector<int>& DeparturesTaken() const { return FTaken; }
  // The state before the last step, for a report: the text near the caret, or near where a
  // mouse step pressed, and the caret and selection.
  std::string Before() const {
    const TState& s = FReported[0];
    const qsizetype near = IsMouse(FAction.Kind) ? FAction.From : s.Cursor;
    const qsizetype from = s.Text.size() <= 40 ? 0 : std::max<qsizetype>(0, near - 20);
    return "text " + Excerpt(s.Text, from + 4, 40) + " of " + std::to_string(s.Text.size()) +
           " units, " + Where(s);
  }
  // Both start again from what the box shows, with no history.
  void Resync();

  // One difference the stock widget has and the box deliberately does not share.
  struct TDeparture {
    const char* Name;
    const char* Reason;
    std::function<bool(const TEditDiff&)> Applies;
  };
  static const std::vector<TDeparture>& Departures();

 private:
  enum class Side { Box = 0, Stock = 1 };
  enum class Act {
    Type,
    Key,
    Clip,
    Click,
    DoubleClick,
    TripleClick,
    Drag,
    WordDrag,
    Preedit,
    Commit,
    Replace,
    Cancel,
    Focus
  };
  struct TAction {
    Act Kind = Act::Key;
    Qt::Key Key = Qt::Key_unknown;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    qsizetype From = 0;  // text positions, for the mouse
    qsizetype To = 0;
    qsizetype Via = 0;
    int FromX[2] = {0, 0};  // where each widget shows them
    int ToX[2] = {0, 0};
    int ReplaceFrom = 0;
    int ReplaceLength = 0;
  };
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
  };

  static const std::vector<TKey>& Keys() {
    static const Qt::KeyboardModifiers none = Qt::NoModifier;
    static const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    static const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    static const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    static const std::vector<TKey> keys = {
        {Qt::Key_Left, none, "Left"},
        {Qt::Key_Right, none, "Right"},
        {Qt::Key_Left, shift, "shift+Left"},
        {Qt::Key_Right, shift, "shift+Right"},
        {Qt::Key_Left, ctrl, "ctrl+Left"},
        {Qt::Key_Right, ctrl, "ctrl+Right"},
        {Qt::Key_Left, both, "ctrl+shift+Left"},
        {Qt::Key_Right, both, "ctrl+shift+Right"},
        {Qt::Key_Home, none, "Home"},
        {Qt::Key_End, none, "End"},
        {Qt::Key_Home, shift, "shift+Home"},
        {Qt::Key_End, shift, "shift+End"},
        {Qt::Key_Home, ctrl, "ctrl+Home"},
        {Qt::Key_End, ctrl, "ctrl+End"},
        {Qt::Key_Backspace, none, "Backspace"},
        {Qt::Key_Delete, none, "Delete"},
        {Qt::Key_Backspace, shift, "shift+Backspace"},
        {Qt::Key_Backspace, ctrl, "ctrl+Backspace"},
        {Qt::Key_Delete, ctrl, "ctrl+Delete"},
        {Qt::Key_A, ctrl, "ctrl+A"},
        {Qt::Key_Z, ctrl, "ctrl+Z"},
        {Qt::Key_Z, both, "ctrl+shift+Z"},
        {Qt::Key_Y, ctrl, "ctrl+Y"},
        {Qt::Key_C, ctrl, "ctrl+C"},
        {Qt::Key_X, ctrl, "ctrl+X"},
        {Qt::Key_V, ctrl, "ctrl+V"},
        {Qt::Key_Insert, shift, "shift+Insert"},
        {Qt::Key_Insert, ctrl, "ctrl+Insert"},
        {Qt::Key_Delete, shift, "shift+Delete"},
    };
    return keys;
  }

  static int KeyIndex(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const auto& keys = Keys();
    return static_cast<int>(
        std::find_if(keys.begin(), keys.end(),
                     [&](const TKey& k) { return k.Key == key && k.Modifiers == modifiers; }) -
        keys.begin());
  }
  static bool IsMouse(Act kind) {
    return kind == Act::Click || kind == Act::DoubleClick || kind == Act::TripleClick ||
           kind == Act::Drag || kind == Act::WordDrag;
  }

  // --- texts ---------------------------------------------------------------------------------

  static QString Unit(char32_t c) { return QString::fromUcs4(&c, 1); }
  static char32_t Pick(const TNext& next, std::initializer_list<char32_t> from) {
    return *(from.begin() + next() % from.size());
  }
  static char32_t InRange(const TNext& next, char32_t first, char32_t last) {
    return first + next() % (last - first + 1);
  }

  QString AsciiWord(const TNext& next, int letters) const {
    QString word;
    for (int i = 0; i < letters; ++i) {
      const std::uint32_t r = next() % 30;
      word += QChar(r < 24 ? u'a' + r % 26 : r < 27 ? u'A' + r % 26 : u'0' + r % 10);
    }
    return word;
  }
  // What lies between words: mostly a space, else any ASCII punctuation mark, or a space of
  // another class (the controls the box shows as spaces among them), alone or before a space.
  static QString Separator(const TNext& next) {
    const QString& marks = AsciiPunctuation();
    static const char16_t spaces[] = {u'\t',     u'\x1F',   u'\u0085', u'\u00A0',
                                      u'\u1680', u'\u2003', u'\u2009', u'\u2028',
                                      u'\u2029', u'\u202F', u'\u205F', u'\u3000'};
    const std::uint32_t r = next() % 12;
    const QChar unit = r < 5   ? QChar(u' ')
                       : r < 9 ? marks.at(next() % marks.size())
                               : QChar(spaces[next() % std::size(spaces)]);
    return next() % 3 ? QString(unit) : QString(unit) + u' ';
  }
  static QString Japanese(const TNext& next, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t r = next() % 20;
      s += Unit(r < 10 ? InRange(next, 0x3041, 0x3093)
                : r < 15
                    ? Pick(next, {0x6F22, 0x5B57, 0x65E5, 0x672C, 0x8A9E, 0x6587, 0x7AE0, 0x4EBA})
                : r < 18 ? InRange(next, 0x30A1, 0x30F3)
                         : Pick(next, {0x3001, 0x3002, 0x300C, 0x300D, 0x30FC}));
    }
    return s;
  }
  static QString Katakana(const TNext& next, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
      s += Unit(next() % 12 ? InRange(next, 0x30A1, 0x30FA) : Pick(next, {0x30FC, 0x30FB}));
    }
    return s;
  }
  static QString RightToLeft(const TNext& next) {
    QString s;
    const int n = 1 + static_cast<int>(next() % 6);
    switch (next() % 5) {
      case 0:
      case 1:
        for (int i = 0; i < n; ++i)
          s += Unit(InRange(next, 0x05D0, 0x05EA));
        break;
      case 2:
      case 3:
        for (int i = 0; i < n; ++i)
          s += Unit(InRange(next, 0x0627, 0x064A));
        break;
      default:
        for (int i = 0; i < n; ++i)
          s += Unit(next() % 2 ? InRange(next, u'0', u'9') : InRange(next, 0x0660, 0x0669));
    }
    return s + Unit(Pick(next, {u' ', u' ', u' ', u',', u'.', u'-', u' '}));
  }
  static QString Combining(const TNext& next) {
    QString s = Unit(next() % 8 ? InRange(next, u'a', u'z') : Pick(next, {u' ', 0x05D0, 0x0915}));
    const int marks =
        next() % 10 == 0 ? 20 + static_cast<int>(next() % 21) : static_cast<int>(next() % 4);
    for (int i = 0; i < marks; ++i) {
      s += Unit(next() % 6 ? InRange(next, 0x0300, 0x036F) : Pick(next, {0x20DD, 0x0951, 0x094D}));
    }
    return s;
  }
  static QString Emoji(const TNext& next) {
    QString s;
    switch (next() % 7) {
      case 0:
        s = Unit(InRange(next, 0x1F600, 0x1F64F)) + Unit(InRange(next, 0x1F3FB, 0x1F3FF));
        break;
      case 1:  // a family joined by ZWJ
        s = Unit(0x1F468) + Unit(0x200D) + Unit(0x1F469) + Unit(0x200D) +
            Unit(InRange(next, 0x1F466, 0x1F467));
        break;
      case 2:
        s = Unit(InRange(next, 0x1F1E6, 0x1F1FF)) + Unit(InRange(next, 0x1F1E6, 0x1F1FF));
        break;
      case 3:
        s = Unit(InRange(next, u'0', u'9')) + Unit(0xFE0F) + Unit(0x20E3);
        break;
      case 4:
        s = Unit(0x2764) + Unit(0xFE0F);
        break;
      default:
        s = Unit(InRange(next, 0x1F300, 0x1F5FF));
    }
    return next() % 4 ? s : s + u' ';
  }

  // A piece of about n units of the sequence's kind.
  QString Piece(const TNext& next, int n) const {
    QString s;
    while (s.size() < n) {
      s += Token(FKind, next);
    }
    return s;
  }
  QString Token(TTextKind kind, const TNext& next) const {
    switch (kind) {
      case TTextKind::AsciiWords:
        return AsciiWord(next, 1 + static_cast<int>(next() % 10)) + Separator(next);
      case TTextKind::LongWord:
        return next() % 5 ? AsciiWord(next, 1 + static_cast<int>(next() % 6)) : Separator(next);
      case TTextKind::Japanese:
        return Japanese(next, 1 + static_cast<int>(next() % 8));
      case TTextKind::Katakana:
        return Katakana(next, 1 + static_cast<int>(next() % 8));
      case TTextKind::RightToLeft:
        return RightToLeft(next);
      case TTextKind::Combining:
        return Combining(next);
      case TTextKind::Emoji:
        return Emoji(next);
      case TTextKind::Mixed:
        break;
    }
    const auto other = static_cast<TTextKind>(next() % (TextKindCount - 1));
    return other == TTextKind::LongWord ? AsciiWord(next, 3) + u' ' : Token(other, next);
  }

  // Short texts mostly, some of a few screens, a few up to about 5,000 units.
  QString MakeText(const TNext& next) const {
    const std::uint32_t r = next() % 20;
    int length = r < 10   ? static_cast<int>(next() % 60)
                 : r < 16 ? 60 + static_cast<int>(next() % 800)
                          : 800 + static_cast<int>(next() % 4200);
    switch (FKind) {
      case TTextKind::LongWord: {
        // One word longer than the stretch the box lays out, between short ones.
        const QString before = Piece(next, static_cast<int>(next() % 40));
        return before + AsciiWord(next, 2100 + static_cast<int>(next() % 2500)) +
               Piece(next, static_cast<int>(next() % 40));
      }
      case TTextKind::Katakana: {
        QString s;
        length = std::max(length, 700);
        while (s.size() < length) {
          s += Katakana(next, 700 + static_cast<int>(next() % 1800)) +
               Unit(Pick(next, {0x306E, 0x3002, u' '}));
        }
        s.truncate(length);  // one unit a character: no pair is cut
        return s;
      }
      case TTextKind::Japanese:
        if (next() % 3 == 0) {
          length = 4500 + static_cast<int>(next() % 700);
        }
        break;
      default:
        break;
    }
    return Piece(next, length);
  }

  // One character as a key would type it.
  QString TypedCharacter(const TNext& next) const {
    const QString token = Token(FKind, next);
    qsizetype at = static_cast<qsizetype>(next() % token.size());
    if (token.at(at).isLowSurrogate() && at > 0) {
      --at;
    }
    return token.mid(at, token.at(at).isHighSurrogate() ? 2 : 1);
  }

  // --- steps ---------------------------------------------------------------------------------

  TAction Choose(const TNext& next) {
    TAction a;
    const TState& now = FBefore[0];
    const qsizetype size = now.Text.size();
    if (FComposing) {
      // An input method holds the keys while it composes: only it, a click or a focus change.
      const std::uint32_t r = next() % 12;
      if (r < 4) {
        a.Kind = Act::Preedit;
      } else if (r < 6) {
        a.Kind = Act::Commit;
      } else if (r < 7) {
        a.Kind = Act::Replace;
      } else if (r < 8) {
        a.Kind = Act::Cancel;
      } else if (r < 10 && now.Cursor > 0) {
        a.Kind = Act::Click;
      } else {
        a.Kind = Act::Focus;
      }
    } else if (FLastKey >= 0 && next() % 3 == 0) {
      a.Kind = Act::Key;  // runs of the same key: deletions and undos in a row
    } else if (FLastKey >= 0 && Keys()[FLastKey].Modifiers == Qt::NoModifier &&
               (Keys()[FLastKey].Key == Qt::Key_Backspace ||
                Keys()[FLastKey].Key == Qt::Key_Delete) &&
               next() % 3 == 0) {
      a.Kind = Act::Key;  // a run of deletions undone: how many steps it takes back
      FLastKey = KeyIndex(Qt::Key_Z, Qt::ControlModifier);
    } else {
      const std::uint32_t r = next() % 100;
      a.Kind = r < 14   ? Act::Type
               : r < 58 ? Act::Key
               : r < 61 ? Act::Clip
               : r < 69 ? Act::Click
               : r < 74 ? Act::DoubleClick
               : r < 76 ? Act::TripleClick
               : r < 81 ? Act::Drag
               : r < 83 ? Act::WordDrag
               : r < 89 ? Act::Preedit
               : r < 93 ? Act::Commit
               : r < 96 ? Act::Replace
                        : Act::Focus;
      if (a.Kind == Act::Key) {
        FLastKey = static_cast<int>(next() % Keys().size());
      }
    }
    if (a.Kind != Act::Key) {
      FLastKey = -1;
    } else {
      a.Key = Keys()[FLastKey].Key;
      a.Modifiers = Keys()[FLastKey].Modifiers;
    }
    switch (a.Kind) {
      case Act::Type:
        a.Text = TypedCharacter(next);
        break;
      case Act::Clip:
        a.Text = Piece(
            next, next() % 8 ? 1 + static_cast<int>(next() % 20) : static_cast<int>(next() % 600));
        break;
      case Act::Preedit:
        a.Text = next() % 2 ? Japanese(next, 1 + static_cast<int>(next() % 4))
                            : Piece(next, 1 + static_cast<int>(next() % 3));
        break;
      case Act::Commit:
        a.Text = next() % 2 ? Japanese(next, 1 + static_cast<int>(next() % 4))
                            : Piece(next, 1 + static_cast<int>(next() % 3));
        break;
      case Act::Replace: {
        a.Text = Japanese(next, static_cast<int>(next() % 3));
        // The range is the input method's, around the caret once a selection has gone.
        const qsizetype cursor =
            now.SelectionStart < now.SelectionEnd ? now.SelectionStart : now.Cursor;
        const qsizetype left = size - (now.SelectionEnd - now.SelectionStart);
        const qsizetype back = std::min<qsizetype>(cursor, 6);
        a.ReplaceFrom = static_cast<int>(static_cast<qsizetype>(next() % (back + 3)) - back);
        a.ReplaceFrom = static_cast<int>(std::min<qsizetype>(a.ReplaceFrom, left - cursor));
        a.ReplaceLength =
            static_cast<int>(std::min<qsizetype>(next() % 5, left - cursor - a.ReplaceFrom));
        break;
      }
      default:
        break;
    }
    if (IsMouse(a.Kind)) {
      ChoosePositions(a, next);
    }
    if (a.Kind == Act::Click && next() % 4 == 0 && !FComposing) {
      a.Modifiers = Qt::ShiftModifier;
    }
    return a;
  }

  // Text positions both widgets show, picked from what each maps its points to. A press near
  // the last double click is a triple click, so a point is used only where that is so on both.
  // A step of more than one event keeps off the line's ends, where the first event scrolls
  // and what the next one reaches depends on how far each view went; to what both show in the
  // same place, since the two scroll each in its own way (the box keeps a position in view, the
  // stock widget a pixel offset) and from different views the same click may scroll one only;
  // and away from the last double click, where its first press would select all and scroll.
  void ChoosePositions(TAction& a, const TNext& next) {
    const std::vector<qsizetype> maps[2] = {Map(Side::Box), Map(Side::Stock)};
    const bool single = a.Kind == Act::Click;
    const int margin = single ? 0 : 8;
    const auto inside = [&](int x) { return x >= margin && x < FBox->width() - margin; };
    std::vector<qsizetype> common;
    for (const qsizetype p : maps[0]) {
      if (std::find(common.begin(), common.end(), p) != common.end() ||
          (FComposing && p >= FBefore[0].Cursor)) {
        continue;
      }
      const int boxX = Middle(maps[0], p);
      const int stockX = Middle(maps[1], p);
      if (stockX >= 0 && inside(boxX) && inside(stockX) &&
          NearDouble(Side::Box, boxX) == NearDouble(Side::Stock, stockX) &&
          (single || (std::abs(boxX - stockX) <= 3 && Ordinary(maps[0], boxX, p) &&
                      Ordinary(maps[1], stockX, p) && !NearDouble(Side::Box, boxX)))) {
        common.push_back(p);
      }
    }
    if (common.empty()) {
      a.Kind = Act::Focus;  // nothing both show: a harmless step instead
      return;
    }
    a.From = common[next() % common.size()];
    a.To = common[next() % common.size()];
    // On the way, a position between, as the pointer passes it: a point taken halfway in pixels
    // may lie inside an emoji sequence that the toolkit maps to the far end of the line.
    a.Via = a.To;
    for (const qsizetype p : common) {
      if (std::abs(2 * p - a.From - a.To) < std::abs(2 * a.Via - a.From - a.To)) {
        a.Via = p;
      }
    }
    for (int side = 0; side < 2; ++side) {
      a.FromX[side] = Middle(maps[side], a.From);
      a.ToX[side] = Middle(maps[side], a.To);
    }
  }
  // Whether the points around x map to positions near p: inside some emoji sequences the
  // toolkit's QTextLine::xToCursor answers a position far along the line, on both widgets but
  // each with its own line, and a step of several events there compares two wrong answers.
  static bool Ordinary(const std::vector<qsizetype>& map, int x, qsizetype p) {
    for (int i = std::max(0, x - 12); i < std::min(static_cast<int>(map.size()), x + 13); ++i) {
      if (std::abs(map[static_cast<std::size_t>(i)] - p) > 32) {
        return false;
      }
    }
    return true;
  }
  bool NearDouble(Side side, int x) const {
    const int last = FDoubleX[static_cast<int>(side)];
    return last >= 0 && std::abs(x - last) < QApplication::startDragDistance();
  }

  // The position each x of the widget maps to.
  std::vector<qsizetype> Map(Side side) const {
    const QWidget* w = Widget(side);
    std::vector<qsizetype> map(static_cast<std::size_t>(w->width()));
    for (int x = 0; x < w->width(); ++x) {
      map[static_cast<std::size_t>(x)] = PositionAt(side, x);
    }
    return map;
  }
  qsizetype PositionAt(Side side, int x) const {
    const QPoint p(x, Widget(side)->height() / 2);
    return side == Side::Box ? FBox->PositionAt(p) : FStock->cursorPositionAt(p);
  }
  // The middle of the first run of points that map to a position, or -1.
  static int Middle(const std::vector<qsizetype>& map, qsizetype want) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < static_cast<int>(map.size()); ++x) {
      if (map[static_cast<std::size_t>(x)] == want) {
        if (first < 0) {
          first = x;
        }
        last = x;
      } else if (first >= 0) {
        break;
      }
    }
    return first < 0 ? -1 : (first + last) / 2;
  }
  // Where a drag goes on this widget as it shows now, having maybe scrolled since the press.
  int DragTarget(Side side, qsizetype to) const {
    const int x = Middle(Map(side), to);
    return x >= 0 ? x : FAction.ToX[static_cast<int>(side)];
  }
  // Where a double click's later events go on this widget as it shows now: its first press may
  // have scrolled, in text whose caret is drawn away from the point pressed, and the two views,
  // a pixel or two apart, then show different positions at the points picked before it. At the
  // position meant, or the one shown nearest it, two views that scrolled alike are pressed alike.
  int PointNow(Side side, qsizetype position) const {
    const std::vector<qsizetype> map = Map(side);
    qsizetype nearest = map.front();
    for (const qsizetype p : map) {
      if (std::abs(p - position) < std::abs(nearest - position)) {
        nearest = p;
      }
    }
    return Middle(map, nearest);
  }

  void Apply(Side side) {
    QWidget* w = Widget(side);
    const int x0 = FAction.FromX[static_cast<int>(side)];
    const int y = w->height() / 2;
    const TAction& a = FAction;
    // Between a user's mouse events the widget paints, and the stock widget scrolls as it paints.
    const auto press = [&](int x, Qt::KeyboardModifiers m = {}) {
      QTest::mousePress(w, Qt::LeftButton, m, QPoint(x, y));
      w->repaint();
    };
    const auto release = [&](int x, Qt::KeyboardModifiers m = {}) {
      QTest::mouseRelease(w, Qt::LeftButton, m, QPoint(x, y));
      w->repaint();
    };
    const auto click = [&](int x, Qt::KeyboardModifiers m = {}) {
      press(x, m);
      release(x, m);
    };
    const auto doubleClick = [&] {
      click(x0);
      const int x = PointNow(side, a.From);
      QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(x, y));
      w->repaint();
      FDoubleX[static_cast<int>(side)] = x;
      return x;
    };
    const auto move = [&](int x) {
      QTest::mouseMove(w, QPoint(x, y));
      w->repaint();
    };
    switch (a.Kind) {
      case Act::Type: {
        const QChar c = a.Text.at(0);
        const Qt::Key key = c.unicode() < 0x80 && c.isLetterOrNumber()
                                ? Qt::Key(c.toUpper().unicode())
                            : c == u' ' ? Qt::Key_Space
                                        : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, a.Text, Qt::NoModifier);
        break;
      }
      case Act::Key:
        QTest::keyClick(w, a.Key, a.Modifiers);
        break;
      case Act::Clip:
        QApplication::clipboard()->setText(a.Text);
        break;
      case Act::Click:
        click(x0, a.Modifiers);
        if (side == Side::Stock)
          FComposing = false;
        break;
      case Act::DoubleClick:
      case Act::TripleClick: {
        const int x = doubleClick();
        release(x);
        if (a.Kind == Act::TripleClick) {
          click(x);
        }
        break;
      }
      case Act::WordDrag:
        doubleClick();
        move(PointNow(side, a.To));
        release(PointNow(side, a.To));
        break;
      case Act::Drag:
        press(x0);
        move(DragTarget(side, a.Via));
        move(DragTarget(side, a.To));
        release(DragTarget(side, a.To));
        break;
      case Act::Preedit: {
        const QList<QInputMethodEvent::Attribute> attributes = {
            {QInputMethodEvent::Cursor, static_cast<int>(a.Text.size()), 1, {}},
            {QInputMethodEvent::TextFormat, 0, static_cast<int>(a.Text.size()), Underlined()}};
        QInputMethodEvent event(a.Text, attributes);
        QApplication::sendEvent(w, &event);
        if (side == Side::Stock)
          FComposing = true;
        break;
      }
      case Act::Commit:
      case Act::Replace:
      case Act::Cancel: {
        QInputMethodEvent event;
        if (a.Kind == Act::Commit) {
          event.setCommitString(a.Text);
        } else if (a.Kind == Act::Replace) {
          event.setCommitString(a.Text, a.ReplaceFrom, a.ReplaceLength);
        }
        QApplication::sendEvent(w, &event);
        if (side == Side::Stock)
          FComposing = false;
        break;
      }
      case Act::Focus: {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
        QFocusEvent in(QEvent::FocusIn, Qt::BacktabFocusReason);
        QApplication::sendEvent(w, &in);
        break;
      }
    }
    w->repaint();  // the stock widget scrolls as it paints
  }

  static QTextCharFormat Underlined() {
    QTextCharFormat format;
    format.setFontUnderline(true);
    return format;
  }

  // --- comparing -----------------------------------------------------------------------------

  QWidget* Widget(Side side) const {
    return side == Side::Box ? static_cast<QWidget*>(FBox) : static_cast<QWidget*>(FStock);
  }

  void Refresh() {
    FBox->repaint();
    FStock->repaint();
  }

  TState Read(Side side) const {
    TState s;
    if (side == Side::Box) {
      s.Text = FBox->Text();
      s.Cursor = FBox->CursorPosition();
      s.SelectionStart = FBox->SelectionStart();
      s.SelectionEnd = FBox->SelectionEnd();
      s.Undo = FBox->IsUndoAvailable();
      s.Redo = FBox->IsRedoAvailable();
    } else {
      s.Text = FStock->text();
      s.Cursor = FStock->cursorPosition();
      s.SelectionStart = FStock->hasSelectedText() ? FStock->selectionStart() : s.Cursor;
      s.SelectionEnd = FStock->hasSelectedText() ? FStock->selectionEnd() : s.Cursor;
      s.Undo = FStock->isUndoAvailable();
      s.Redo = FStock->isRedoAvailable();
    }
    s.Clipboard = QApplication::clipboard()->text();
    const QWidget* w = Widget(side);
    s.CaretX = w->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    for (int x = 2; x < w->width() - 2; x += 6) {
      s.Samples.push_back(PositionAt(side, x));
    }
    return s;
  }

  // A way on screen; a pixel either way is the rounding of a scroll, not a move.
  static int Way(int dx) { return (dx > 1) - (dx < -1); }

  std::string Difference() const {
    const TState& box = FAfter[0];
    const TState& stock = FAfter[1];
    if (box.Text != stock.Text) {
      qsizetype at = 0;
      while (at < box.Text.size() && at < stock.Text.size() && box.Text[at] == stock.Text[at]) {
        ++at;
      }
      return "text: " + std::to_string(box.Text.size()) + " units in the box, " +
             std::to_string(stock.Text.size()) + " in the stock widget, first difference at " +
             std::to_string(at) + ": box " + Excerpt(box.Text, at) + ", stock " +
             Excerpt(stock.Text, at);
    }
    if (box.Cursor != stock.Cursor || box.SelectionStart != stock.SelectionStart ||
        box.SelectionEnd != stock.SelectionEnd) {
      return "caret and selection: box " + Where(box) + ", stock " + Where(stock);
    }
    if (box.Undo != stock.Undo || box.Redo != stock.Redo) {
      return std::string("undo/redo available: box ") + (box.Undo ? "yes" : "no") + "/" +
             (box.Redo ? "yes" : "no") + ", stock " + (stock.Undo ? "yes" : "no") + "/" +
             (stock.Redo ? "yes" : "no");
    }
    if (box.Clipboard != stock.Clipboard) {
      return "clipboard: box " + Excerpt(box.Clipboard, 0) + ", stock " +
             Excerpt(stock.Clipboard, 0);
    }
    // Which way the caret went on screen, where neither view scrolled and the text stayed.
    const bool still = FBefore[0].Text == box.Text && FBefore[0].Samples == box.Samples &&
                       FBefore[1].Samples == stock.Samples;
    const int boxWay = Way(box.CaretX - FBefore[0].CaretX);
    const int stockWay = Way(stock.CaretX - FBefore[1].CaretX);
    // The two views may stand a pixel apart, so a move and a stay differ by more than rounding
    // only when the moves differ by more than two pixels; every character here is wider.
    const int apart =
        std::abs((box.CaretX - FBefore[0].CaretX) - (stock.CaretX - FBefore[1].CaretX));
    if (still && boxWay != stockWay && apart > 2) {
      return "the caret went " + WayName(boxWay) + " on screen in the box (x " +
             std::to_string(FBefore[0].CaretX) + " to " + std::to_string(box.CaretX) + "), " +
             WayName(stockWay) + " in the stock widget (x " + std::to_string(FBefore[1].CaretX) +
             " to " + std::to_string(stock.CaretX) + ")";
    }
    return {};
  }

  static std::string WayName(int sign) {
    return sign < 0 ? "left" : sign > 0 ? "right" : "nowhere";
  }
  static std::string Where(const TState& s) {
    std::string where = "caret " + std::to_string(s.Cursor);
    if (s.SelectionStart != s.SelectionEnd) {
      where +=
          " selecting " + std::to_string(s.SelectionStart) + ".." + std::to_string(s.SelectionEnd);
    }
    return where;
  }

  // Up to n units from a little before a position, non-ASCII as \u escapes.
  static std::string Excerpt(const QString& text, qsizetype at, qsizetype n = 24) {
    std::string out = "\"";
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    for (qsizetype i = from; i < std::min(text.size(), from + n); ++i) {
      const char16_t c = text[i].unicode();
      if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
        out += static_cast<char>(c);
      } else {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
        out += buffer;
      }
    }
    return out + (from + n < text.size() ? "...\"" : "\"") +
           (from > 0 ? " (from " + std::to_string(from) + ")" : "");
  }

  std::string Describe() const {
    const TAction& a = FAction;
    const auto at = [&](std::size_t i) {
      const qsizetype p = i == 0 ? a.From : a.To;
      const int* x = i == 0 ? a.FromX : a.ToX;
      return std::to_string(p) + " (x " + std::to_string(x[0]) + "/" + std::to_string(x[1]) + ")";
    };
    switch (a.Kind) {
      case Act::Type:
        return "type " + Excerpt(a.Text, 0);
      case Act::Key:
        return Keys()[FLastKey].Name;
      case Act::Clip:
        return "clipboard " + Excerpt(a.Text, 0) + " (" + std::to_string(a.Text.size()) + " units)";
      case Act::Click:
        return std::string(a.Modifiers ? "shift+click at " : "click at ") + at(0);
      case Act::DoubleClick:
        return "double click at " + at(0);
      case Act::TripleClick:
        return "triple click at " + at(0);
      case Act::Drag:
        return "drag from " + at(0) + " to " + at(1);
      case Act::WordDrag:
        return "double click at " + at(0) + " and drag to " + at(1);
      case Act::Preedit:
        return "preedit " + Excerpt(a.Text, 0);
      case Act::Commit:
        return "commit " + Excerpt(a.Text, 0);
      case Act::Replace:
        return "commit " + Excerpt(a.Text, 0) + " replacing " + std::to_string(a.ReplaceLength) +
               " from " + std::to_string(a.ReplaceFrom);
      case Act::Cancel:
        return "preedit cancelled";
      case Act::Focus:
        return "focus out by Tab and back";
    }
    return {};
  }

  void ResyncNow() {
    const TState& s = FAfter[0];
    if (FComposing) {
      QInputMethodEvent cancel;
      QApplication::sendEvent(FBox, &cancel);
      QApplication::sendEvent(FStock, &cancel);
      FComposing = false;
    }
    const qsizetype anchor = s.Cursor == s.SelectionStart ? s.SelectionEnd : s.SelectionStart;
    FBox->SetText(s.Text);
    FBox->SetSelection(anchor, s.Cursor);
    FStock->setText(s.Text);
    FStock->setSelection(static_cast<int>(anchor), static_cast<int>(s.Cursor - anchor));
    if (anchor == s.Cursor) {
      FStock->setCursorPosition(static_cast<int>(s.Cursor));
    }
    FLastKey = -1;
    Refresh();
    FAfter = {Read(Side::Box), Read(Side::Stock)};
  }

  std::unique_ptr<QWidget> FBoxWindow;
  std::unique_ptr<QWidget> FStockWindow;
  TEditBox* FBox = nullptr;
  QLineEdit* FStock = nullptr;
  TTextKind FKind = TTextKind::AsciiWords;
  TAction FAction;
  int FLastKey = -1;
  bool FComposing = false;
  std::vector<TState> FBefore = std::vector<TState>(2);
  std::vector<TState> FAfter = std::vector<TState>(2);
  std::vector<TState> FReported = std::vector<TState>(2);
  std::vector<int> FTaken;
  int FDoubleX[2] = {-1, -1};  // the last double click's point on each, for a triple click
};

inline void TEditDiff::Resync() {
  ResyncNow();
  FBefore = FAfter;
}

inline const std::vector<TEditDiff::TDeparture>& TEditDiff::Departures() {
  static const std::vector<TDeparture> departures = {
      {"ctrl+Home and ctrl+End",
       "The stock widget binds only Home and End and ignores them with ctrl; the box goes to the "
       "start or the end, as a Windows edit control does.",
       [](const TEditDiff& d) {
         const TState& before = d.FBefore[1];
         const TState& box = d.FAfter[0];
         const TState& stock = d.FAfter[1];
         return d.FAction.Kind == Act::Key && d.FAction.Modifiers == Qt::ControlModifier &&
                (d.FAction.Key == Qt::Key_Home || d.FAction.Key == Qt::Key_End) &&
                stock.Cursor == before.Cursor && stock.SelectionStart == before.SelectionStart &&
                stock.SelectionEnd == before.SelectionEnd && box.Text == stock.Text &&
                box.SelectionStart == box.SelectionEnd &&
                box.Cursor == (d.FAction.Key == Qt::Key_Home ? 0 : box.Text.size());
       }},
      {"a word delete with a selection",
       "Qt 6.4's stock widget first moves the caret by a word from the selection's anchor and "
       "deletes what that leaves selected, often nothing; later Qt releases delete the selection, "
       "as the box does.",
       [](const TEditDiff& d) {
         const TState& before = d.FBefore[0];
         const TState& box = d.FAfter[0];
         QString removed = before.Text;
         removed.remove(before.SelectionStart, before.SelectionEnd - before.SelectionStart);
         return d.FAction.Kind == Act::Key && d.FAction.Modifiers == Qt::ControlModifier &&
                (d.FAction.Key == Qt::Key_Backspace || d.FAction.Key == Qt::Key_Delete) &&
                before.SelectionStart != before.SelectionEnd && box.Text == removed &&
                box.Cursor == before.SelectionStart && box.SelectionStart == box.SelectionEnd;
       }},
      {"a redo that leaves the stock widget's caret or selection outside its text",
       "The stock widget's redo restores its records' own marks: a selection from -1, a caret "
       "past the text's end. The box keeps both inside its text.",
       [](const TEditDiff& d) {
         const TState& box = d.FAfter[0];
         const TState& stock = d.FAfter[1];
         return (stock.SelectionStart < 0 || stock.Cursor > stock.Text.size()) &&
                box.Text == stock.Text && box.Cursor <= box.Text.size();
       }},
      {"a double click whose stock word does not hold the point clicked",
       "Qt 6.4's word boundaries step back past several emoji and flags at once, so the stock "
       "widget can select a stretch that ends before the point double-clicked; the box selects "
       "the word under the pointer.",
       [](const TEditDiff& d) {
         const TState& box = d.FAfter[0];
         const TState& stock = d.FAfter[1];
         const qsizetype at = d.FAction.From;
         return d.FAction.Kind == Act::DoubleClick && box.Text == stock.Text &&
                (at < stock.SelectionStart || at > stock.SelectionEnd) &&
                box.SelectionStart <= at && at <= box.SelectionEnd;
       }},
      {"a drag after a double click",
       "The box extends the selection by whole words and keeps the word double-clicked, as a "
       "Windows edit control and most editors do; the stock widget extends it by characters.",
       [](const TEditDiff& d) {
         const TState& box = d.FAfter[0];
         const TState& stock = d.FAfter[1];
         return d.FAction.Kind == Act::WordDrag && box.Text == stock.Text &&
                box.SelectionStart <= stock.SelectionStart &&
                box.SelectionEnd >= stock.SelectionEnd;
       }},
  };
  return departures;
}
