/*
 * Lets assistive tools read, select and edit the memo through Qt's accessibility interfaces.
 * InstallMemoAccessible registers a factory, which answers Qt with an interface for a TMemoBox and
 * with null for other objects. Requests then go to the box, so edits and caret moves made by a
 * tool take the same path as its own. Reads by character, word, sentence, line or paragraph meet
 * in Around, which starts from the line holding the offset.
 */
#include "memo_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "memo_box.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/memory.h"
#include "qstrings.h"
#include "text_accessible.h"

namespace {

class TMemoAccessible final : public TTextAccessible<TMemoBox> {
 public:
  explicit TMemoAccessible(TMemoBox* Box) : TTextAccessible(Box, true) {}

  QString text(QAccessible::Text T) const override {
    if (T != QAccessible::Value) {
      return QAccessibleWidget::text(T);
    }
    return Text(0, Length());
  }
  // --- text ---
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  void removeSelection(int Index) override {
    if (Index == 0) {
      // Setting the caret where it already stands brings the anchor to it, which drops the
      // selection without moving the caret.
      Box()->SetCursorPosition(Box()->CursorPosition());
    }
  }
  void setSelection(int, int Start, int End) override {
    // Start becomes the anchor and End the caret, so a larger Start selects backwards.
    Box()->SetSelection(Clamped(Start), Clamped(End));
  }
  int cursorPosition() const override { return Offset(Box()->CursorPosition()); }
  void setCursorPosition(int Position) override { Box()->SetCursorPosition(Clamped(Position)); }
  QString text(int Start, int End) const override { return Text(Start, End); }
  int characterCount() const override { return Offset(Length()); }
  QRect characterRect(int Position) const override {
    const QRect r = Box()->CharacterRect(Clamped(Position));
    // The box answers in viewport coordinates, tools expect screen ones. The text's end has no
    // character, so its rectangle stays empty.
    return r.isValid() ? r.translated(Box()->viewport()->mapToGlobal(QPoint(0, 0))) : QRect();
  }
  int offsetAtPoint(const QPoint& Point) const override {
    const QPoint local = Box()->viewport()->mapFromGlobal(Point);
    // PositionAt finds a position even for a point outside the view, so such points are turned
    // away first.
    if (!Box()->viewport()->rect().contains(local)) {
      return -1;
    }
    return Offset(Box()->PositionAt(local));
  }
  void scrollToSubstring(int Start, int End) override {
    // The end goes first, so that the start is the one left in view when both do not fit.
    Box()->EnsureVisible(Clamped(End));
    Box()->EnsureVisible(Clamped(Start));
  }
  QString attributes(int Position, int* Start, int* End) const override {
    *Start = 0;
    *End = characterCount();
    (void)Position;
    return {};
  }

  // The stock helpers read the whole text for every question; these read the line asked about.
  QString textAtOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                       int* End) const override {
    return Around(Offset, Type, 0, Start, End);
  }
  QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                           int* End) const override {
    return Around(Offset, Type, -1, Start, End);
  }
  QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                          int* End) const override {
    return Around(Offset, Type, 1, Start, End);
  }

  // --- editable text ---
  void deleteText(int Start, int End) override { Box()->Remove(Clamped(Start), Clamped(End)); }
  void insertText(int Position, const QString& Text) override {
    // Insert replaces the selection; collapsing it here keeps the selected text from being
    // overwritten.
    Box()->SetCursorPosition(Clamped(Position));
    Box()->Insert(Text);
  }
  void replaceText(int Start, int End, const QString& Text) override {
    Box()->SetSelection(Clamped(Start), Clamped(End));
    Box()->Insert(Text);
  }

 private:
  const TMemoText& Memo() const { return Box()->Text(); }
  TMemoPos Length() const { return Memo().Length(); }
  // With 10 units of text, -5 becomes 0 and 40 becomes 10.
  TMemoPos Clamped(int Position) const { return std::clamp<TMemoPos>(Position, 0, Length()); }

  // The text between two offsets, LF between lines; empty when it does not fit in memory, as a
  // question from a tool is no step of the user's to refuse with a box.
  QString Text(int Start, int End) const {
    const TMemoPos from = Clamped(Start);
    // A negative End means the text's end, and a reversed range is empty: with 10 units, (4, -1)
    // reads [4, 10) and (7, 3) reads nothing.
    const TMemoPos to = End < 0 ? Length() : std::max(from, Clamped(End));
    if (!Box()->Fits(BytesFor(static_cast<std::size_t>(to - from), 2 * sizeof(char16_t)))) {
      return {};
    }
    // An allocation can still fail after the check, and the exception must not pass into Qt.
    try {
      return ToQString(Memo().Text(from, to));
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

  // The piece of text of the given kind at, before (-1) or after (1) Offset. Lines and
  // paragraphs are the text's lines with the break after them; the rest is found within the
  // line, as no word, sentence or character crosses a break.
  QString Around(int Offset, QAccessible::TextBoundaryType Type, int Direction, int* Start,
                 int* End) const {
    *Start = *End = -1;
    const TMemoText& memo = Memo();
    const TMemoPos length = Length();
    // The length itself is a valid offset, the caret's place after the last unit. A refused offset
    // leaves Start and End at -1.
    if (Offset < 0 || Offset > length) {
      return {};
    }
    if (Type == QAccessible::NoBoundary) {
      *Start = 0;
      *End = characterCount();
      return Direction == 0 ? Text(0, *End) : QString();
    }
    TMemoPos line = memo.LineAt(Offset);
    if (Type == QAccessible::LineBoundary || Type == QAccessible::ParagraphBoundary) {
      line += Direction;
      if (line < 0 || line >= memo.LineCount()) {
        return {};
      }
      const TMemoPos from = memo.LineStart(line);
      // The last line has no break to include: in "ab\ncd" the lines are [0, 3) and [3, 5).
      const TMemoPos to = std::min(length, memo.LineEnd(line) + 1);
      *Start = this->Offset(from);
      *End = this->Offset(to);
      return Text(*Start, *End);
    }
    // Within the line: the boundaries of QTextBoundaryFinder over its units.
    const TMemoPos lineStart = memo.LineStart(line);
    const QString units = ToQString(memo.Line(line));
    const QTextBoundaryFinder::BoundaryType kind =
        Type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
        : Type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                : QTextBoundaryFinder::Grapheme;
    QTextBoundaryFinder finder(kind, units);
    const auto at = static_cast<qsizetype>(Offset - lineStart);
    // The piece holding at: from the boundary at or before it to the next one.
    finder.setPosition(at);
    // In "ab cd", offset 4 is inside a word, so from is 3 and to becomes 5. The word before is
    // then [2, 3), the space, as the finder counts separators as pieces.
    qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(std::max<qsizetype>(from, 0));
    qsizetype to = finder.toNextBoundary();
    if (from < 0 || to < 0) {
      // At the line's end no piece starts, but one may still lie before it, so the search goes on
      // from an empty piece there.
      if (Direction == 0 || units.isEmpty()) {
        return {};
      }
      from = to = at;
    }
    if (Direction < 0) {
      to = from;
      finder.setPosition(from);
      from = finder.toPreviousBoundary();
    } else if (Direction > 0) {
      from = to;
      finder.setPosition(to);
      to = finder.toNextBoundary();
    }
    if (from < 0 || to < 0 || from >= to) {
      return {};
    }
    *Start = this->Offset(lineStart + from);
    *End = this->Offset(lineStart + to);
    return units.mid(from, to - from);
  }
};

QAccessibleInterface* MemoAccessible(const QString&, QObject* Object) {
  // Null lets Qt try its other factories; a returned interface belongs to Qt's cache.
  auto* box = dynamic_cast<TMemoBox*>(Object);
  return box ? new TMemoAccessible(box) : nullptr;
}

}  // namespace

void InstallMemoAccessible() {
  // The static's initializer runs once, on the first call; the comma gives it a value, as
  // installFactory returns none.
  static const bool installed = (QAccessible::installFactory(MemoAccessible), true);
  (void)installed;
}
