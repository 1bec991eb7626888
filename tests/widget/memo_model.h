#pragma once
// The same random user steps on the program's memo and on a stock QPlainTextEdit holding one
// paragraph per line, compared after every step. Shared by the differential test and its fuzzer.
//
// Positions are chosen as text positions and mapped to points on each widget, since the two
// draw differently: what is compared is behaviour, never pixels.
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "case_listing/case_listing.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/qt/memo_box.h"
#include "word_units.h"

struct TTextPos {
  int Line = 0;
  int Column = 0;
  bool operator==(const TTextPos&) const = default;
};

inline std::string Escaped(const QString& Text, qsizetype Limit = 80) {
  std::string out;
  for (qsizetype i = 0; i < Text.size() && i < Limit; ++i) {
    const char16_t unit = Text[i].unicode();
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      out += static_cast<char>(unit);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned{unit});
      out += buffer;
    }
  }
  if (Text.size() > Limit) {
    out += "...(" + std::to_string(Text.size()) + " units)";
  }
  return out;
}

inline std::string ToString(TTextPos At) {
  return std::to_string(At.Line) + ":" + std::to_string(At.Column);
}

// The middle of a caret's rectangle when all of it is inside the view; a rectangle of no
// height at the view's bottom edge is not shown.
inline std::optional<QPoint> Inside(const QRect& Caret, const QWidget& View) {
  if (Caret.isNull() || Caret.top() < 0 || Caret.top() >= View.height() ||
      Caret.bottom() >= View.height() || Caret.left() < 0 || Caret.right() >= View.width()) {
    return std::nullopt;
  }
  return Caret.center();
}

// What the steps need of a memo: where its events go, and what it holds and shows.
class TMemoSide {
 public:
  virtual ~TMemoSide() = default;
  virtual QWidget* Widget() const = 0;   // keys and input-method events
  virtual QWidget* Surface() const = 0;  // mouse and wheel events
  virtual int LineCount() const = 0;
  virtual QString Line(int Index) const = 0;  // every unit as the line holds it
  virtual TTextPos Caret() const = 0;
  virtual TTextPos Anchor() const = 0;
  // The middle of the caret's place before Column on Surface, when it is shown whole.
  virtual std::optional<QPoint> PointOf(TTextPos At) const = 0;
  // Scrolls, without moving the caret, so that the row holding At is the first shown.
  virtual void ShowAtTop(TTextPos At) = 0;
  // The start of the first row shown.
  virtual TTextPos FirstShown() const = 0;
  // What a copy of the selection puts on the clipboard; empty without a selection.
  virtual QString Copied() = 0;
  // Scrolled to the end, the last line is shown; the view is put back as it was.
  virtual bool LastLineReachable() = 0;
  virtual QString AccessibleText() const = 0;
  // A listing, as the buttons make it.
  virtual void List(const UnicodeString& Text, TCaseDirection Direction) = 0;

  virtual void Select(TTextPos Anchor, TTextPos Caret) = 0;
  // Brings what a step left pending up to date (see TStockSide).
  virtual void Settle() {}
  // Brings the caret's row into view, as the widget means to after an input method's event.
  virtual void ShowCaret() {}
  // Pixels the first row shown is drawn off the place it belongs, below the top margin or the
  // viewport's top (see TStockSide).
  virtual int TopRowOffGrid() const { return 0; }
  QStringList Lines() const {
    QStringList lines;
    for (int i = 0; i < LineCount(); ++i) {
      lines += Line(i);
    }
    return lines;
  }
  int LineLength(int Index) const { return static_cast<int>(Line(Index).size()); }
  int Length() const {
    int length = LineCount() - 1;
    for (int i = 0; i < LineCount(); ++i) {
      length += LineLength(i);
    }
    return length;
  }
  // Flat positions count the break between two lines as one.
  TTextPos At(int Flat) const {
    int line = 0;
    while (line + 1 < LineCount() && Flat > LineLength(line)) {
      Flat -= LineLength(line) + 1;
      ++line;
    }
    return {line, std::clamp(Flat, 0, LineLength(line))};
  }
  TTextPos Clamped(TTextPos At) const {
    const int line = std::clamp(At.Line, 0, LineCount() - 1);
    return {line, std::clamp(At.Column, 0, LineLength(line))};
  }
  // The selected units with LF between lines, as the lines hold them.
  QString SelectedUnits() const {
    TTextPos from = Anchor();
    TTextPos to = Caret();
    if (to.Line < from.Line || (to.Line == from.Line && to.Column < from.Column)) {
      std::swap(from, to);
    }
    QString text;
    for (int line = from.Line; line <= to.Line; ++line) {
      const QString units = Line(line);
      const int start = line == from.Line ? from.Column : 0;
      const int end = line == to.Line ? to.Column : static_cast<int>(units.size());
      text += units.mid(start, end - start);
      if (line != to.Line) {
        text += u'\n';
      }
    }
    return text;
  }
};

// The stock widget takes some units in a paragraph for a break, and draws U+FFFC as an object of
// no height; the memo holds them in its line and draws a picture (see the departures). The
// stock side holds each such unit of a listed line as the same picture, so that rows are as
// high as the memo's, and reads it back one to one: no step types or pastes a picture.
constexpr char16_t kStockPictures[][2] = {
    {u'\n', 0x240A},  {u'\r', 0x240D},  {0x2029, 0x2424},
    {0xFDD0, 0x2426}, {0xFDD1, 0x2425}, {0xFFFC, 0xFFFD},
};
inline QString StockPictures(QString Line) {
  for (QChar& unit : Line) {
    for (const auto& [from, to] : kStockPictures) {
      if (unit == QChar(from)) {
        unit = QChar(to);
        break;
      }
    }
  }
  return Line;
}
// What the stock side pastes of its own copy: the pictures of units a paste takes for breaks
// are those units again, as the memo's copy holds them; the others stay pictures, units of a
// line in either widget.
inline QString StockCopy(QString Text) {
  for (QChar& unit : Text) {
    for (const auto& [from, to] : kStockPictures) {
      if (unit == QChar(to) && (from == u'\n' || from == u'\r' || from == 0x2029)) {
        unit = QChar(from);
      }
    }
  }
  return Text;
}
inline QString StockUnits(QString Line) {
  for (QChar& unit : Line) {
    for (const auto& [from, to] : kStockPictures) {
      if (unit == QChar(to)) {
        unit = QChar(from);
        break;
      }
    }
  }
  return Line;
}

// The stock widget, its paragraphs the lines.
class TStockSide final : public TMemoSide {
 public:
  explicit TStockSide(QPlainTextEdit& Edit) : FEdit(Edit) {}

  QWidget* Widget() const override { return &FEdit; }
  QWidget* Surface() const override { return FEdit.viewport(); }
  int LineCount() const override { return FEdit.document()->blockCount(); }
  QString Line(int Index) const override {
    return FEdit.document()->findBlockByNumber(Index).text();
  }
  TTextPos Caret() const override { return ToText(FEdit.textCursor().position()); }
  TTextPos Anchor() const override { return ToText(FEdit.textCursor().anchor()); }
  std::optional<QPoint> PointOf(TTextPos At) const override {
    QTextCursor cursor(FEdit.document());
    cursor.setPosition(ToFlat(At));
    return Inside(FEdit.cursorRect(cursor), *FEdit.viewport());
  }
  // After a commit that joins the caret's line to the one above, the stock memo brings the caret
  // into view from the top paragraph the commit took away, and leaves it above the view.
  void ShowCaret() override { FEdit.ensureCursorVisible(); }
  // The scroll range follows the document's size, which is signalled only when the number of
  // paragraphs changes: an edit that changes a paragraph's rows alone leaves the range stale,
  // a row hidden above the top with room below (see the departures).
  void Settle() override {
    QAbstractTextDocumentLayout* layout = FEdit.document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
  }
  void Select(TTextPos Anchor, TTextPos Caret) override {
    QTextCursor cursor = FEdit.textCursor();
    cursor.setPosition(ToFlat(Anchor));
    cursor.setPosition(ToFlat(Caret), QTextCursor::KeepAnchor);
    FEdit.setTextCursor(cursor);
  }
  void ShowAtTop(TTextPos At) override {
    const int position = ToFlat(At);
    const QTextBlock block = FEdit.document()->findBlock(position);
    FEdit.document()->documentLayout()->blockBoundingRect(block);  // lays the block out
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const int start = block.position() + (line.isValid() ? line.textStart() : 0);
    // The scroll value counts rows by the rows of the paragraphs laid out so far, so the row
    // it names can be off from the one meant until the paragraphs above are laid out.
    QScrollBar* bar = FEdit.verticalScrollBar();
    bar->setValue(block.firstLineNumber() + std::max(line.isValid() ? line.lineNumber() : 0, 0));
    for (int tries = 0; tries < 1000; ++tries) {
      const int top = TopFlat();
      const int value = bar->value();
      if (top == start || (top < start && value == bar->maximum()) || (top > start && value == 0)) {
        break;
      }
      bar->setValue(value + (top < start ? 1 : -1));
    }
  }
  // Its offset into the top paragraph is the unrounded bottom of the row above the top row, and
  // it scrolls by whole pixels, keeping the fraction: the rows can sit a pixel off.
  int TopRowOffGrid() const override {
    const int flat = ToFlat(FirstShown());
    const QTextBlock block = FEdit.document()->findBlock(flat);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(flat - block.position());
    const int first = FEdit.cursorRect(QTextCursor(block)).top() - int(layout->lineAt(0).y());
    const int top = first + int(line.isValid() ? line.y() : 0);
    const bool textTop = block.blockNumber() == 0 && (!line.isValid() || line.lineNumber() == 0);
    return top - (textTop ? int(FEdit.document()->documentMargin()) : 0);
  }
  // As drawn: the widget draws from its top paragraph and the row within it, which an edit can
  // leave apart from what its scroll value names.
  TTextPos FirstShown() const override {
    // The paragraph at the top, then its row there by the rows' tops, as a point's text position
    // can be the end of the row before (or, right to left, either end).
    const QTextBlock block = FEdit.cursorForPosition(QPoint(0, 1)).block();
    const QTextLayout* layout = block.layout();
    const qreal first = FEdit.cursorRect(QTextCursor(block)).top() - layout->lineAt(0).y();
    int row = 0;
    while (row + 1 < layout->lineCount() && first + layout->lineAt(row + 1).y() <= 1) {
      ++row;
    }
    return ToText(block.position() + layout->lineAt(row).textStart());
  }
  // A stock copy turns U+00A0 into a space and U+2028 into LF; the memo keeps every unit (see
  // the departures), so the stock side reports its selection's units.
  QString Copied() override { return SelectedUnits(); }
  bool LastLineReachable() override {
    QCoreApplication::processEvents();
    QScrollBar* bar = FEdit.verticalScrollBar();
    const int was = bar->value();
    bar->setValue(bar->maximum());
    QTextCursor last(FEdit.document());
    last.movePosition(QTextCursor::End);
    const QRect rect = FEdit.cursorRect(last);
    const bool shown = rect.top() >= 0 && rect.bottom() <= FEdit.viewport()->height();
    bar->setValue(was);
    return shown;
  }
  QString AccessibleText() const override {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&FEdit);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
  }

  void List(const UnicodeString& Text, TCaseDirection Direction) override {
    TStringList lines;
    FillCaseLines(Text, Direction, lines);
    QString text;
    for (int i = 0; i < lines.Count(); ++i) {
      text += StockPictures(QString::fromStdU16String(lines[i])) + u'\n';
    }
    FEdit.setPlainText(text);
    // Each line added goes in at the caret, which stays after it; the view stays at the top.
    QTextCursor end = FEdit.textCursor();
    end.movePosition(QTextCursor::End);
    FEdit.setTextCursor(end);
    FEdit.verticalScrollBar()->setValue(0);
  }

 private:
  // The start of the row at the top, as the widget finds it from its scroll value.
  int TopFlat() const {
    const QTextDocument* doc = FEdit.document();
    const int value = FEdit.verticalScrollBar()->value();
    const QTextBlock block = doc->findBlockByLineNumber(value);
    doc->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(value - block.firstLineNumber());
    return block.position() + (line.isValid() ? line.textStart() : 0);
  }
  int ToFlat(TTextPos At) const {
    At = Clamped(At);
    return FEdit.document()->findBlockByNumber(At.Line).position() + At.Column;
  }
  TTextPos ToText(int Flat) const {
    const QTextBlock block = FEdit.document()->findBlock(Flat);
    return {block.blockNumber(), Flat - block.position()};
  }

  QPlainTextEdit& FEdit;
};

// One step, chosen as text positions so that it can be made on either side.
struct TUserStep {
  enum TKind {
    skKey,
    skType,
    skClick,
    skDoubleClick,
    skTripleClick,
    skDrag,
    skWheel,
    skScroll,
    skTrough,  // a click on the scroll bar's trough, below the thumb for a Delta of 1
    skInputMethod,
    skPaste,
    skList
  };
  TKind Kind = skKey;
  Qt::Key Key = Qt::Key_unknown;
  Qt::KeyboardModifiers Modifiers;
  QString Text;
  TTextPos At;
  TTextPos To;
  int Flat = -1;   // when set, At is this flat position, found on each side
  int Delta = 0;   // wheel notches, or the replaced units' start for an input method
  int Length = 0;  // the units an input method's commit replaces
  TCaseDirection Direction = cdUpper;

  std::string Describe() const {
    const std::string mods = std::string(Modifiers & Qt::ControlModifier ? "ctrl+" : "") +
                             (Modifiers & Qt::ShiftModifier ? "shift+" : "");
    switch (Kind) {
      case skKey:
        return mods + QKeySequence(Key).toString().toStdString();
      case skType:
        return "type '" + Escaped(Text) + "'";
      case skClick:
        return mods + "click at " + (Flat >= 0 ? "flat " + std::to_string(Flat) : ToString(At));
      case skDoubleClick:
        return "double click at " + ToString(At);
      case skTripleClick:
        return "triple click at " + ToString(At) + (To == At ? "" : " and drag to " + ToString(To));
      case skDrag:
        return "drag from " + ToString(At) + " to " + ToString(To);
      case skWheel:
        return "wheel " + std::to_string(Delta);
      case skScroll:
        return "scroll " + ToString(At) + " to the top";
      case skTrough:
        return std::string("click the trough ") + (Delta > 0 ? "below" : "above") + " the thumb";
      case skInputMethod:
        return "input method: preedit, commit '" + Escaped(Text) + "' replacing " +
               std::to_string(Delta) + "+" + std::to_string(Length);
      case skPaste:
        return "paste '" + Escaped(Text) + "'";
      case skList:
        return std::string("list ") + std::to_string(Text.size()) + " units " +
               (Direction == cdUpper ? "upper" : "lower") + " '" + Escaped(Text, 24) + "'";
    }
    return {};
  }
};

class TMemoDiff {
 public:
  using TNext = std::function<std::uint32_t()>;  // the source of every choice

  TMemoDiff(TMemoSide& Own, TMemoSide& Stock) : FSides{&Own, &Stock} { WaitOutDoubleClick(); }

  // The checks Compare leaves out, by the word that starts their report ("lines", "caret",
  // "first", "copy", "scrolled", "accessible"), to look past a difference already known.
  std::string Skipped;

  // Draws a step from the state the two sides share.
  TUserStep Choose(const TNext& Next) const {
    const TMemoSide& own = *FSides[0];
    const auto anywhere = [&] { return own.At(static_cast<int>(Next() % (own.Length() + 1))); };
    TUserStep step;
    const std::uint32_t kind = Next() % 100;
    if (kind < 36) {
      static const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
      } keys[] = {
          {Qt::Key_Left, {}},
          {Qt::Key_Right, {}},
          {Qt::Key_Up, {}},
          {Qt::Key_Down, {}},
          {Qt::Key_Left, Qt::ShiftModifier},
          {Qt::Key_Right, Qt::ShiftModifier},
          {Qt::Key_Up, Qt::ShiftModifier},
          {Qt::Key_Down, Qt::ShiftModifier},
          {Qt::Key_Left, Qt::ControlModifier},
          {Qt::Key_Right, Qt::ControlModifier},
          {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
          {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
          {Qt::Key_Home, {}},
          {Qt::Key_End, {}},
          {Qt::Key_Home, Qt::ShiftModifier},
          {Qt::Key_End, Qt::ShiftModifier},
          {Qt::Key_Home, Qt::ControlModifier},
          {Qt::Key_End, Qt::ControlModifier},
          {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier},
          {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
          {Qt::Key_PageUp, {}},
          {Qt::Key_PageDown, {}},
          {Qt::Key_PageUp, Qt::ShiftModifier},
          {Qt::Key_PageDown, Qt::ShiftModifier},
          {Qt::Key_Backspace, {}},
          {Qt::Key_Delete, {}},
          {Qt::Key_Backspace, Qt::ControlModifier},
          {Qt::Key_Delete, Qt::ControlModifier},
          {Qt::Key_Return, {}},
          {Qt::Key_Return, Qt::ShiftModifier},
          {Qt::Key_A, Qt::ControlModifier},
          {Qt::Key_Z, Qt::ControlModifier},
          {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
          {Qt::Key_Y, Qt::ControlModifier},
          {Qt::Key_C, Qt::ControlModifier},
          {Qt::Key_X, Qt::ControlModifier},
          {Qt::Key_V, Qt::ControlModifier},
          {Qt::Key_Up, Qt::ControlModifier},
          {Qt::Key_Down, Qt::ControlModifier},
      };
      const auto& key = keys[Next() % std::size(keys)];
      step.Key = key.Key;
      step.Modifiers = key.Modifiers;
    } else if (kind < 50) {
      // Letters, and between them a space, any ASCII punctuation mark or a space of another
      // class that a key types.
      static const char16_t typed[] = {u'a',   u'b',   u'Z',   u' ',   0x00DF,
                                       0x00E9, 0x0301, 0x05E9, 0x03A3, u'7'};
      step.Kind = TUserStep::skType;
      const int n = 1 + static_cast<int>(Next() % 4);
      for (int i = 0; i < n; ++i) {
        const std::uint32_t r = Next() % 16;
        const QString& marks = AsciiPunctuation();
        step.Text += r < 11   ? QChar(typed[Next() % std::size(typed)])
                     : r < 14 ? marks.at(Next() % marks.size())
                              : QChar(kTypedSpaces[Next() % std::size(kTypedSpaces)]);
      }
    } else if (kind < 68) {
      static const TUserStep::TKind clicks[] = {TUserStep::skClick, TUserStep::skClick,
                                                TUserStep::skDoubleClick, TUserStep::skTripleClick,
                                                TUserStep::skDrag};
      step.Kind = clicks[Next() % std::size(clicks)];
      step.At = step.To = anywhere();
      step.Modifiers =
          step.Kind == TUserStep::skClick && Next() % 3 == 0 ? Qt::ShiftModifier : Qt::NoModifier;
      if (step.Kind == TUserStep::skDrag ||
          (step.Kind == TUserStep::skTripleClick && Next() % 2 == 0)) {
        const int line =
            std::clamp(step.At.Line + static_cast<int>(Next() % 7) - 3, 0, own.LineCount() - 1);
        step.To = {line, static_cast<int>(Next() % (own.LineLength(line) + 1))};
      }
    } else if (kind < 72) {
      step.Kind = TUserStep::skWheel;
      step.Delta = static_cast<int>(Next() % 5) - 2;
    } else if (kind < 76) {
      step.Kind = TUserStep::skScroll;
      step.At = anywhere();
    } else if (kind < 84) {
      static const char16_t* commits[] = {u"\u6F22", u"ka", u"\U0001F600", u"\u00E9", u""};
      step.Kind = TUserStep::skInputMethod;
      step.Text = QString::fromUtf16(commits[Next() % std::size(commits)]);
      // Units around the caret within its line; a selection goes first, so none with one.
      const TTextPos caret = own.Caret();
      const bool selection = own.Anchor() != caret;
      const int back = static_cast<int>(Next() % 3);
      const int length = static_cast<int>(Next() % 3);
      if (!selection) {
        step.Delta = -std::min(back, caret.Column);
        step.Length = std::min(length, own.LineLength(caret.Line) - caret.Column - step.Delta);
      }
    } else if (kind < 94) {
      static const char16_t* pastes[] = {u"p\nq\u2028r\n", u"a\r\nb",       u"x\ry\r",
                                         u"1\u20292",      u"\r\n",         u"tail\n",
                                         u"one",           u"\n\n\n",       u"e\u0301\U0001F600",
                                         u"\u00A0 \u00A0", u"\u2028\u2028", u"\u2029"};
      step.Kind = TUserStep::skPaste;
      step.Text = QString::fromUtf16(pastes[Next() % std::size(pastes)]);
    } else {
      static const char16_t listed[] = {u'a',   u'B',   0x00A0, u'\n',  u'\r',  0x2028,
                                        0x2029, 0x0000, 0xD800, 0xDC00, 0x00DF, 0x0085,
                                        0xFFFC, u'\t',  0x03A3, 0x0001, 0xFDD0, u' '};
      step.Kind = TUserStep::skList;
      const int n =
          Next() % 8 == 0 ? 500 + static_cast<int>(Next() % 2500) : static_cast<int>(Next() % 60);
      for (int i = 0; i < n; ++i) {
        step.Text += QChar(listed[Next() % std::size(listed)]);
      }
      step.Direction = Next() % 2 ? cdUpper : cdLower;
    }
    return step;
  }

  void Apply(const TUserStep& Step) {
    FLastKind = Step.Kind;
    FOffGridTurn = false;
    FTopBefore = FSides[0]->FirstShown();
    if (Step.Kind == TUserStep::skClick || Step.Kind == TUserStep::skDoubleClick ||
        Step.Kind == TUserStep::skTripleClick || Step.Kind == TUserStep::skDrag) {
      WaitOutDoubleClick();
    }
    for (int side = 0; side < 2; ++side) {
      ApplyTo(side, Step);
    }
    if (Step.Kind == TUserStep::skDoubleClick || Step.Kind == TUserStep::skTripleClick) {
      LastDoubleClick().start();
    }
  }

  bool Checked(const char* Word) const { return Skipped.find(Word) == std::string::npos; }

  // Empty when the two sides' lines and carets agree, else what differs.
  std::string TextDifference() const {
    const TMemoSide& own = *FSides[0];
    const TMemoSide& stock = *FSides[1];
    if (Checked("lines") && own.LineCount() != stock.LineCount()) {
      return "lines: " + std::to_string(own.LineCount()) + ", stock " +
             std::to_string(stock.LineCount());
    }
    for (int i = 0; Checked("lines") && i < own.LineCount(); ++i) {
      const QString line = own.Line(i);
      if (line != StockUnits(stock.Line(i))) {
        return "line " + std::to_string(i) + ": '" + Escaped(line) + "', stock '" +
               Escaped(StockUnits(stock.Line(i))) + "'";
      }
    }
    if (Checked("caret") && (own.Caret() != stock.Caret() || own.Anchor() != stock.Anchor())) {
      return "caret " + ToString(own.Caret()) + " anchor " + ToString(own.Anchor()) +
             ", stock caret " + ToString(stock.Caret()) + " anchor " + ToString(stock.Anchor());
    }
    return {};
  }

  // Empty when the two sides agree, else what differs.
  std::string Compare() {
    TMemoSide& own = *FSides[0];
    TMemoSide& stock = *FSides[1];
    if (std::string difference = TextDifference(); !difference.empty()) {
      return difference;
    }
    if (Checked("first") && own.FirstShown() != stock.FirstShown()) {
      if (!((FLastKind == TUserStep::skWheel || FLastKind == TUserStep::skScroll) &&
            SeveralRowsBetween(own, own.FirstShown(), stock.FirstShown(), FTopBefore)) &&
          !FOffGridTurn) {
        return "first row shown starts at " + ToString(own.FirstShown()) + ", stock at " +
               ToString(stock.FirstShown());
      }
      // A departure: the stock side is shown from where the memo is, so the next steps are
      // compared from one view.
      stock.ShowAtTop(own.FirstShown());
    }
    const QString copied = own.Copied();
    if (Checked("copy") && copied != own.SelectedUnits()) {
      return "copy gives '" + Escaped(copied) + "', the selection holds '" +
             Escaped(own.SelectedUnits()) + "'";
    }
    if (Checked("scrolled") && stock.LastLineReachable() && !own.LastLineReachable()) {
      return "scrolled to the end, the last line is not shown";
    }
    QString joined;
    for (int i = 0; i < own.LineCount(); ++i) {
      joined += (i ? QStringLiteral("\n") : QString()) + own.Line(i);
    }
    const QString accessible = own.AccessibleText();
    if (Checked("accessible") && accessible != joined) {
      return "accessible text '" + Escaped(accessible) + "', the lines '" + Escaped(joined) + "'";
    }
    return {};
  }

 private:
  void ApplyTo(int Index, const TUserStep& Step) {
    TMemoSide& side = *FSides[Index];
    QWidget* widget = side.Widget();
    QWidget* surface = side.Surface();
    // The point of a text position, scrolled into view first when it is not shown.
    const auto point = [&](TTextPos At) {
      At = side.Clamped(At);
      if (std::optional<QPoint> p = side.PointOf(At)) {
        return *p;
      }
      side.ShowAtTop(At);
      return side.PointOf(At).value_or(QPoint(1, 1));
    };
    TUserStep step = Step;
    if (step.Flat >= 0) {
      step.At = step.To = side.At(step.Flat);
    }
    switch (step.Kind) {
      case TUserStep::skKey: {
        const bool copies = step.Modifiers == Qt::ControlModifier &&
                            (step.Key == Qt::Key_C || step.Key == Qt::Key_X);
        const QString selected = side.SelectedUnits();
        if (step.Modifiers == Qt::ControlModifier && step.Key == Qt::Key_V) {
          QApplication::clipboard()->setText(FClipboard[Index]);
        }
        const bool history = Index == 1 && step.Modifiers & Qt::ControlModifier &&
                             (step.Key == Qt::Key_Z || step.Key == Qt::Key_Y);
        const QStringList lines = history ? side.Lines() : QStringList();
        // A page turn brings the caret into view first; done before it here, as the turn would,
        // it shows whether the stock rows the turn starts from are off the pixel grid.
        const bool turn = step.Key == Qt::Key_PageDown || step.Key == Qt::Key_PageUp;
        bool offGrid = false;
        if (Index == 1 && turn) {
          side.ShowCaret();
          offGrid = side.TopRowOffGrid() != 0;
        }
        QTest::keyClick(widget, step.Key, step.Modifiers);
        // The stock history also holds steps that change no line (see the departures): while
        // one was all a key did and the sides differ, it is pressed again; where the key
        // changed no line at all, the stock caret is put where the memo's is.
        for (int presses = 1; history && side.Lines() == lines; ++presses) {
          if (TextDifference().empty()) {
            break;
          }
          if (presses == 4) {
            side.Select(FSides[0]->Anchor(), FSides[0]->Caret());
            break;
          }
          QTest::keyClick(widget, step.Key, step.Modifiers);
        }
        // A departure: a page turn from or to stock rows a pixel off the viewport's top turns
        // the view and moves the caret by the rows the stock memo sees there, which can be a row
        // short of or past the memo's.
        offGrid = offGrid || (Index == 1 && turn && side.TopRowOffGrid() != 0);
        FOffGridTurn = offGrid;
        if (offGrid && TextDifference().rfind("caret", 0) == 0) {
          side.Select(FSides[0]->Anchor(), FSides[0]->Caret());
        }
        if (copies && !selected.isEmpty()) {
          // Each side pastes what it copied itself; the stock copy's losses are a departure.
          FClipboard[Index] = Index == 0 ? QApplication::clipboard()->text() : StockCopy(selected);
        }
        break;
      }
      case TUserStep::skType:
        for (const QChar unit : step.Text) {
          QKeyEvent press(QEvent::KeyPress, unit.isLetter() ? Qt::Key_A : Qt::Key_unknown,
                          Qt::NoModifier, QString(unit));
          QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(unit));
          QApplication::sendEvent(widget, &press);
          QApplication::sendEvent(widget, &release);
        }
        break;
      case TUserStep::skClick:
        QTest::mouseClick(surface, Qt::LeftButton, step.Modifiers, point(step.At));
        break;
      case TUserStep::skDoubleClick:
        QTest::mouseDClick(surface, Qt::LeftButton, {}, point(step.At));
        break;
      case TUserStep::skTripleClick: {
        const QPoint at = point(step.At);
        QTest::mouseDClick(surface, Qt::LeftButton, {}, at);
        QTest::mousePress(surface, Qt::LeftButton, {}, at);
        const std::optional<QPoint> to =
            step.To == step.At ? std::nullopt : side.PointOf(side.Clamped(step.To));
        if (to) {
          QTest::mouseMove(surface, *to);
        }
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to.value_or(at));
        break;
      }
      case TUserStep::skDrag: {
        // A press in a selection would start a drag of its text; a click ends the selection.
        const QPoint from = point(step.At);
        QTest::mouseClick(surface, Qt::LeftButton, {}, from);
        const std::optional<QPoint> to = side.PointOf(side.Clamped(step.To));
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        if (to) {
          QTest::mouseMove(surface, (from + *to) / 2);
          QTest::mouseMove(surface, *to);
        }
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to.value_or(from));
        break;
      }
      case TUserStep::skWheel: {
        const QPointF at(surface->width() / 2.0, surface->height() / 2.0);
        QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120 * step.Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        break;
      }
      case TUserStep::skScroll:
        side.ShowAtTop(side.Clamped(step.At));
        break;
      case TUserStep::skTrough:
        // What a press on the trough does, before its repeats.
        qobject_cast<QAbstractScrollArea*>(widget)->verticalScrollBar()->triggerAction(
            step.Delta > 0 ? QAbstractSlider::SliderPageStepAdd
                           : QAbstractSlider::SliderPageStepSub);
        break;
      case TUserStep::skInputMethod: {
        QInputMethodEvent preedit(QStringLiteral("ab"), {});
        QApplication::sendEvent(widget, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(step.Text, step.Delta, step.Length);
        QApplication::sendEvent(widget, &commit);
        break;
      }
      case TUserStep::skPaste:
        QApplication::clipboard()->setText(step.Text);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        break;
      case TUserStep::skList:
        side.List(step.Text.toStdU16String(), step.Direction);
        break;
    }
    side.Settle();
    if (step.Kind == TUserStep::skInputMethod) {
      side.ShowCaret();
    }
  }

  // A click within the double-click time of a double click may be a third click, or not, as
  // fast as the machine runs; every click but the third of a triple one waits it out.
  static void WaitOutDoubleClick() {
    const qint64 left = QApplication::doubleClickInterval() + 50 - LastDoubleClick().elapsed();
    if (LastDoubleClick().isValid() && left > 0) {
      QTest::qWait(static_cast<int>(left));
    }
    LastDoubleClick().invalidate();
  }
  static QElapsedTimer& LastDoubleClick() {
    static QElapsedTimer timer;
    return timer;
  }

  TMemoSide* FSides[2];
  // A line of several rows at or above the latest of A, B and Before, the first row shown
  // before the step (see the departures).
  static bool SeveralRowsBetween(const TMemoSide& Side, TTextPos A, TTextPos B, TTextPos Before) {
    const int last = std::max({A.Line, B.Line, Before.Line});
    for (int line = 0; line <= last && line < Side.LineCount(); ++line) {
      if (Side.Line(line).contains(QChar(QChar::LineSeparator))) {
        return true;
      }
    }
    return false;
  }

  QString FClipboard[2];
  TUserStep::TKind FLastKind = TUserStep::skKey;
  bool FOffGridTurn = false;  // the step was a page turn over stock rows off the pixel grid
  TTextPos FTopBefore;
};

// Clicks wait out a double click (see TMemoDiff), so the double-click time is made short: long
// enough for a triple click's three presses, which follow at once.
inline void ShortenDoubleClicks() {
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
}

// A unit no font's coverage lists (a control unit) is drawn from the first fallback font already
// loaded whose table maps it, as wide and its row as high as that font draws it: so it depends on
// what was drawn before, in either widget or an earlier run of steps (see the departures). Every
// fallback a step can need is loaded first, once a font: the toolkit keeps the fallbacks loaded
// for each script apart, and a unit of no script takes that of the letters beside it.
inline void LoadFallbackFonts(const QFont& Font) {
  static QList<QFont> loaded;
  if (loaded.contains(Font)) {
    return;
  }
  loaded += Font;
  QString common;
  for (char32_t unit = 0; unit < 0x10000; ++unit) {
    if (QChar::script(unit) <= QChar::Script_Common) {
      common += QChar(static_cast<char16_t>(unit));
    }
  }
  common += QString::fromUtf16(u"\U0001F600");  // the one character above the BMP a step types
  // After a letter of each script a step writes in but Latin, whose fallbacks are the common ones.
  for (const char16_t* letter : {u"", u"\u03A3", u"\u05E9", u"\u6F22"}) {
    QTextLayout layout(QString::fromUtf16(letter) + common, Font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
  }
}

// Makes a stock widget like the program's memo: font, size, wrap, frame and scroll bars.
inline void MatchStock(QPlainTextEdit& Stock, const QWidget& Own) {
  LoadFallbackFonts(Own.font());
  Stock.setFont(Own.font());
  Stock.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Stock.setTabChangesFocus(true);
  if (const auto* frame = qobject_cast<const QFrame*>(&Own)) {
    Stock.setFrameStyle(frame->frameStyle());
    Stock.setLineWidth(frame->lineWidth());
  }
  if (const auto* area = qobject_cast<const QAbstractScrollArea*>(&Own)) {
    Stock.setVerticalScrollBarPolicy(area->verticalScrollBarPolicy());
    Stock.setHorizontalScrollBarPolicy(area->horizontalScrollBarPolicy());
  }
  Stock.resize(Own.size());
}

// The program's memo: its own widget over its own text.
class TBoxSide final : public TMemoSide {
 public:
  TBoxSide(TMemoBox& Box, TStrings& Lines) : FBox(Box), FLines(Lines) {}

  QWidget* Widget() const override { return &FBox; }
  QWidget* Surface() const override { return FBox.viewport(); }
  int LineCount() const override { return static_cast<int>(FBox.Text().LineCount()); }
  QString Line(int Index) const override {
    return QString::fromStdU16String(FBox.Text().Line(Index));
  }
  TTextPos Caret() const override { return ToText(FBox.CursorPosition()); }
  TTextPos Anchor() const override { return ToText(FBox.Anchor()); }
  std::optional<QPoint> PointOf(TTextPos At) const override {
    return Inside(FBox.CaretRect(ToFlat(At)), *FBox.viewport());
  }
  void ShowAtTop(TTextPos At) override { FBox.ShowAtTop(ToFlat(At)); }
  void Select(TTextPos Anchor, TTextPos Caret) override {
    FBox.SetSelection(ToFlat(Anchor), ToFlat(Caret));
  }
  TTextPos FirstShown() const override { return ToText(FBox.TopPosition()); }
  QString Copied() override {
    QApplication::clipboard()->clear();
    FBox.Copy();
    return QApplication::clipboard()->text();
  }
  bool LastLineReachable() override {
    QCoreApplication::processEvents();
    QScrollBar* bar = FBox.verticalScrollBar();
    const int was = bar->value();
    bar->setValue(bar->maximum());
    const QRect rect = FBox.CaretRect(FBox.Text().Length());
    const bool shown =
        !rect.isNull() && rect.top() >= 0 && rect.bottom() <= FBox.viewport()->height();
    bar->setValue(was);
    return shown;
  }
  QString AccessibleText() const override {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&FBox);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
  }
  void List(const UnicodeString& Text, TCaseDirection Direction) override {
    FillCaseLines(Text, Direction, FLines);
  }

 private:
  TMemoPos ToFlat(TTextPos At) const {
    At = Clamped(At);
    return FBox.Text().LineStart(At.Line) + At.Column;
  }
  TTextPos ToText(TMemoPos Flat) const {
    const TMemoPos line = FBox.Text().LineAt(Flat);
    return {static_cast<int>(line), static_cast<int>(Flat - FBox.Text().LineStart(line))};
  }

  TMemoBox& FBox;
  TStrings& FLines;
};
