#include "memo_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFontMetrics>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <exception>

#include "accessible_cursor.h"
#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "qstrings.h"
#include "selection_format.h"
#include "text_input.h"
#include "text_menu.h"
#include "text_shortcuts.h"

namespace {

// Units of text an input method is shown on either side of the caret.
constexpr TMemoPos kSurrounding = 256;
constexpr int kMargin = TMemoView::kMargin;
// The stock edit's auto-scroll: its first tick, and how near the view's edge a drag scrolls.
constexpr int kAutoScrollFirst = 100;
constexpr int kDragScrollMargin = 20;

// The lines of First, then those of Second, the last of First and the first of Second joined.
TMemoFragment Joined(const TMemoFragment& First, const TMemoFragment& Second) {
  TMemoFragment joined = First;
  std::size_t at = 0;
  bool first = true;
  for (const TMemoLineRun& run : Second.Runs()) {
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      const std::u16string_view line(Second.Units().data() + at, run.Length);
      if (first) {
        joined.Append(line);
        first = false;
      } else {
        joined.AddLine(line);
      }
      at += run.Length;
    }
  }
  return joined;
}

}  // namespace

TMemoBox::TMemoBox(TMemoText& Text, QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FText(Text),
      FLayout(Text, FCursor),
      FMoves(Text, FLayout),
      FView(Text, FLayout, FMoves, *this),
      FClicks(Text, FLayout) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
  // A page by the trough turns the view as the page keys do, by its rows, leaving the caret, as
  // the stock edit pages; the bar then takes the value the view was turned to.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int Action) {
    if (Action == QAbstractSlider::SliderPageStepAdd ||
        Action == QAbstractSlider::SliderPageStepSub) {
      FSteps.Run([&] { FView.TurnView(Action == QAbstractSlider::SliderPageStepAdd); });
    }
  });
  Reshape();
  FText.SetObserver([this](const TMemoChange& change) { Changed(change); });
}

TMemoBox::~TMemoBox() {
  FText.SetObserver(nullptr);
}

void TMemoBox::SetFlat(bool Flat) {
  FFlat = Flat;
  if (Flat) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

void TMemoBox::SetWordWrap(bool Wrap) {
  if (FLayout.WordWrap() != Wrap) {
    FLayout.Reshape(font(), FView.TextWidth(), Wrap);
    FView.Relayout();
  }
}

void TMemoBox::Reshape() {
  FLayout.Reshape(font(), FView.TextWidth(), FLayout.WordWrap());
}

int TMemoBox::RowHeight() const {
  return QFontMetrics(font()).lineSpacing();
}

// --- The text and its changes -------------------------------------------------------------

void TMemoBox::Changed(const TMemoChange& Change) {
  ++FChangesTold;
  FStamp = NewTextStamp();
  // The text has changed already: the rest follows it before the failure is shown.
  std::exception_ptr failure;
  try {
    FLayout.TextChanged(Change);
  } catch (...) {
    failure = std::current_exception();
    FLayout.ResetRows();
  }
  MoveCursors(Change);
  FView.KeepTop();
  TellAccessibility(Change);
  FView.UpdateScrollBar();
  viewport()->update();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void TMemoBox::MoveCursors(const TMemoChange& Change) {
  const auto shift = [&](TMemoPos& p) {
    if (p >= Change.Position + Change.Removed) {
      p += Change.Added - Change.Removed;
    } else if (p > Change.Position) {
      p = Change.Position;
    }
  };
  shift(FCursor);
  shift(FAnchor);
  FMoves.ForgetColumn();  // every change, a listing's too, starts the up and down moves' x afresh
  FClicks.TextChanged(Change);
  const TMemoPos length = FText.Length();
  FCursor = std::clamp<TMemoPos>(FCursor, 0, length);
  FAnchor = std::clamp<TMemoPos>(FAnchor, 0, length);
}

void TMemoBox::TellAccessibility(const TMemoChange& Change) {
  if (!QAccessible::isActive()) {
    return;
  }
  // As the stock edit tells it: the removed text by its length only.
  // The text added goes along when it is short and fits; a reader asks for the rest.
  const QString removed(static_cast<qsizetype>(std::min<TMemoPos>(Change.Removed, 1 << 20)), u' ');
  QString added;
  if (Change.Added <= (1 << 20)) {
    try {
      FSteps.Check(BytesFor(static_cast<std::size_t>(Change.Added), 3 * sizeof(char16_t)));
      added = QString(static_cast<qsizetype>(Change.Added), Qt::Uninitialized);
      FText.CopyText(Change.Position, Change.Position + Change.Added,
                     reinterpret_cast<char16_t*>(added.data()));
    } catch (const std::bad_alloc&) {
      added.clear();
    }
  }
  const int at = static_cast<int>(Change.Position);
  if (Change.Removed == 0) {
    QAccessibleTextInsertEvent event(this, at, added);
    QAccessible::updateAccessibility(&event);
  } else if (Change.Added == 0) {
    QAccessibleTextRemoveEvent event(this, at, removed);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(this, at, removed, added);
    QAccessible::updateAccessibility(&event);
  }
}

void TMemoBox::Edit(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind,
                    TMemoPos Caret) {
  // The text checks every block it takes before it changes, so a step that does not fit
  // throws and leaves everything as it was.
  const TMemoPos cursor = FCursor;
  FText.Replace(From, To, With, Kind, cursor);
  FCursor = FAnchor = Caret >= 0 ? Caret : From + With.Length();
  FMoves.ForgetColumn();
  CursorMoved(true);
  EnsureCursorVisible();
}

void TMemoBox::ReplaceFragment(TMemoPos From, TMemoPos To, const TMemoFragment& With,
                               TMemoEdit Kind) {
  FSteps.Run([&] { Edit(From, To, With, Kind); });
}

TMemoFragment TMemoBox::Pieces(const QString& Text) const {
  // The pieces are a copy of the text, their line lengths beside it.
  FSteps.Check(BytesFor(static_cast<std::size_t>(Text.size()), 4));
  return TMemoFragment::FromText(std::u16string_view(
      reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())));
}

void TMemoBox::Replace(TMemoPos From, TMemoPos To, const QString& With, TMemoEdit Kind,
                       TMemoPos Caret) {
  if (From == To && With.isEmpty()) {
    return;
  }
  FSteps.Run([&] { Edit(From, To, Pieces(With), Kind, Caret); });
}

void TMemoBox::Insert(const QString& Text) {
  Replace(SelectionStart(), SelectionEnd(), Text, TMemoEdit::meOther);
}

void TMemoBox::Remove(TMemoPos From, TMemoPos To) {
  From = std::clamp<TMemoPos>(From, 0, FText.Length());
  To = std::clamp<TMemoPos>(To, From, FText.Length());
  if (From < To) {
    ReplaceFragment(From, To, TMemoFragment(), TMemoEdit::meOther);
  }
}

QString TMemoBox::SelectedText() const {
  // A copy after a select all finds the selection's offer: the text is made once, not twice.
  if (std::optional<QString> offered = OfferedFrom(SelectionOrigin())) {
    return *offered;
  }
  FSteps.Check(BytesFor(static_cast<std::size_t>(SelectionEnd() - SelectionStart()),
                        kPlainTextCopyBytesPerUnit));
  // The copy is made once, into the block the clipboard will share.
  QString text(static_cast<qsizetype>(SelectionEnd() - SelectionStart()), Qt::Uninitialized);
  FText.CopyText(SelectionStart(), SelectionEnd(), reinterpret_cast<char16_t*>(text.data()));
  return text;
}

void TMemoBox::Cut() {
  if (HasSelection()) {
    FSteps.Run([this] {
      OfferText(SelectedText(), QClipboard::Clipboard, SelectionOrigin());
      Edit(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    });
  }
}

void TMemoBox::Copy() {
  if (HasSelection()) {
    FSteps.Run([this] {
      OfferMemoText(FText, SelectionStart(), SelectionEnd(), QClipboard::Clipboard,
                    SelectionOrigin());
    });
  }
}

void TMemoBox::Paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TMemoBox::PasteFrom(QClipboard::Mode Mode) {
  FPaste.Start(Mode, [this](const TPasted& Pasted) {
    FSteps.Run([&] {
      // Fetched with its size checked first; nothing to paste leaves the selection, as in the
      // stock edit.
      const QString text = Pasted.Text();
      if (!text.isEmpty()) {
        Replace(SelectionStart(), SelectionEnd(), text, TMemoEdit::mePaste);
      }
    });
  });
}

void TMemoBox::ApplyStep(const std::optional<TMemoStep>& Step) {
  if (!Step) {
    return;
  }
  FCursor = FAnchor = std::clamp<TMemoPos>(Step->Caret, 0, FText.Length());
  FMoves.ForgetColumn();
  CursorMoved(true);
  EnsureCursorVisible();
}

void TMemoBox::Undo() {
  FSteps.Run([this] {
    const TMemoClicks::TSpan word = FClicks.Word();
    const TMemoClicks::TSpan line = FClicks.Line();
    const TMemoPos length = FText.Length();
    const std::optional<TMemoStep> step = FText.Undo();
    // As the stock history puts such text back without moving the cursors at its place.
    if (step && step->PutBackAfter) {
      FClicks.Undone(word, line, step->From, step->To,
                     step->To - step->From - (FText.Length() - length));
    }
    ApplyStep(step);
  });
}

void TMemoBox::Redo() {
  FSteps.Run([this] { ApplyStep(FText.Redo()); });
}

void TMemoBox::SetCursorPosition(TMemoPos Position) {
  MoveCursor(std::clamp<TMemoPos>(Position, 0, FText.Length()), false);
  EnsureCursorVisible();
}

void TMemoBox::SetSelection(TMemoPos Anchor, TMemoPos Cursor) {
  FAnchor = std::clamp<TMemoPos>(Anchor, 0, FText.Length());
  MoveCursor(std::clamp<TMemoPos>(Cursor, 0, FText.Length()), true);
  EnsureCursorVisible();
}

void TMemoBox::SelectAll() {
  FAnchor = 0;
  MoveCursor(FText.Length(), true);
}

void TMemoBox::MoveCursor(TMemoPos Position, bool Select, bool KeepColumn) {
  FCursor = Position;
  if (!Select) {
    FAnchor = Position;
  }
  if (!KeepColumn) {
    FMoves.ForgetColumn();
  }
  CursorMoved(false);
}

void TMemoBox::CursorMoved(bool TextChanged) {
  if (TextChanged) {
    FPaste.Cancel();  // a paste under way would land in a text the user has moved on from
  }
  FView.CursorMoved(FCursor);
  FCaret.Show(this, hasFocus());
  viewport()->update();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  TellCursorMoved(this, FCursor, SelectionStart(), SelectionEnd(), TextChanged);
}

void TMemoBox::ShareSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!HasSelection() || !clipboard->supportsSelection()) {
    return;
  }
  // Offered to other programs unasked, so when memory is short it is not offered, rather
  // than refused with a box.
  try {
    OfferMemoText(FText, SelectionStart(), SelectionEnd(), QClipboard::Selection,
                  SelectionOrigin());
  } catch (const std::bad_alloc&) {
  }
}

// --- The view ----------------------------------------------------------------------------

void TMemoBox::EnsureVisible(TMemoPos Position) {
  FView.EnsureVisible(Position);
}

void TMemoBox::ShowAtTop(TMemoPos Position) {
  FView.ShowAtTop(Position);
}

TMemoPos TMemoBox::TopPosition() {
  const TMemoPos result = FView.TopPosition();
  FView.SyncScrollBar();
  return result;
}

void TMemoBox::EnsureCursorVisible() {
  FView.EnsureVisible(FCursor);
}

void TMemoBox::scrollContentsBy(int, int) {
  FView.ScrolledBy();
}

// --- Painting ----------------------------------------------------------------------------

void TMemoBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  const QRect clip = Event->rect();
  const std::vector<TRowPlace> rows = FView.ShownRows(clip.bottom() + 1);
  const QString& preedit = FLayout.Preedit();
  const TPreeditAttributes& look = FLayout.PreeditLook();
  const TMemoPos selStart = SelectionStart();
  const TMemoPos selEnd = SelectionEnd();
  const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  painter.setPen(palette().color(QPalette::Text));
  for (std::size_t i = 0; i < rows.size();) {
    // One chunk at a time: its rows shown go in one draw.
    const TRowPlace& first = rows[i];
    std::size_t j = i;
    while (j < rows.size() && rows[j].Line == first.Line && rows[j].Chunk == first.Chunk) {
      ++j;
    }
    TMemoLayout::TChunk& laid = FLayout.Chunk(first.Line, first.Chunk);
    const qreal top = first.Top - laid.Layout.lineAt(first.Row).y();
    const QPointF origin(kMargin, top);
    const TMemoPos base = FText.LineStart(first.Line) + laid.Start;
    const bool lastChunk = first.Chunk + 1 == FLayout.ChunkCount(first.Line);
    const TMemoPos length = laid.End - laid.Start;
    // A selected break is drawn as a highlighted space after the line, as the stock edit draws it.
    const TMemoPos from = std::max<TMemoPos>(selStart - base, 0);
    const TMemoPos to = std::min<TMemoPos>(selEnd - base, length + (lastChunk ? 1 : 0));
    const QList<QTextLayout::FormatRange> selections =
        SelectionFormats(from, to, FCursor - base, static_cast<int>(preedit.size()), palette());
    const QRectF shown(0, first.Top, viewport()->width(),
                       rows[j - 1].Top + laid.Layout.lineAt(rows[j - 1].Row).height() - first.Top);
    laid.Layout.draw(&painter, origin, selections, shown.intersected(QRectF(clip)));
    const TMemoPos lineStart = FText.LineStart(first.Line);
    const auto drawCaret = [&](TMemoPos position, int extra) {
      const TMemoPos offset = position - lineStart;
      if (FText.LineAt(position) != first.Line ||
          FLayout.ChunkAt(first.Line, offset) != first.Chunk) {
        return;
      }
      const int at = static_cast<int>(offset - laid.Start) + extra;
      const QTextLine row = laid.Layout.lineForTextPosition(at);
      if (row.isValid() && row.lineNumber() >= first.Row && row.lineNumber() <= rows[j - 1].Row) {
        laid.Layout.drawCursor(&painter, origin, at, caretWidth);
      }
    };
    if (hasFocus() && FCaret.Shown() && look.CursorShown) {
      drawCaret(FCursor, look.Cursor);
    }
    if (FDrop.Position() >= 0) {
      drawCaret(FDrop.Position(), 0);
    }
    i = j;
  }
  FView.SyncScrollBar();
}

void TMemoBox::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Reshape();
  if (!FView.LaidForWidth()) {
    FView.RelayoutWhenShown();
  } else {
    FView.UpdateScrollBar();
  }
}

void TMemoBox::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange ||
      Event->type() == QEvent::LayoutDirectionChange) {
    Reshape();
    FView.RelayoutWhenShown();
  }
  QAbstractScrollArea::changeEvent(Event);
}

QRect TMemoBox::CaretRect(TMemoPos Position) {
  const QRect result = CaretRectNow(Position);
  FView.SyncScrollBar();
  return result;
}

std::optional<TMemoBox::TShownAt> TMemoBox::ShownAt(TMemoPos Position) {
  TShownAt shown;
  if (!FLayout.Locate(Position, shown.Place, shown.X)) {
    return std::nullopt;
  }
  const std::optional<qreal> top = FView.RowTop(shown.Place, viewport()->height());
  if (!top) {
    return std::nullopt;
  }
  shown.Top = *top;
  return shown;
}

QRect TMemoBox::CaretRectNow(TMemoPos Position) {
  const std::optional<TShownAt> shown = ShownAt(Position);
  if (!shown) {
    return {};
  }
  return QRect(kMargin + qRound(shown->X), qRound(shown->Top), 1,
               qRound(FLayout.RowHeight(shown->Place)));
}

QRect TMemoBox::CharacterRect(TMemoPos Position) {
  const QRect result = CharacterRectNow(Position);
  FView.SyncScrollBar();
  return result;
}

QRect TMemoBox::CharacterRectNow(TMemoPos Position) {
  if (Position < 0 || Position >= FText.Length()) {
    return {};
  }
  const std::optional<TShownAt> shown = ShownAt(Position);
  if (!shown) {
    return {};
  }
  const auto& [place, x, top] = *shown;
  const TMemoLayout::TChunk& laid = FLayout.Chunk(place.Line, place.Chunk);
  const QTextLine row = laid.Layout.lineAt(place.Row);
  const int at = static_cast<int>(Position - FText.LineStart(place.Line) - laid.Start);
  const qreal x2 = row.cursorToX(laid.Layout.nextCursorPosition(at));
  const int left = kMargin + qRound(std::min(x, x2));
  return QRect(left, qRound(top), std::max(1, qRound(std::abs(x2 - x))), qRound(row.height()));
}

TMemoPos TMemoBox::PositionAt(QPoint Point) {
  const TMemoPos result = PositionAtNow(Point);
  FView.SyncScrollBar();
  return result;
}

TMemoPos TMemoBox::PositionAtNow(QPoint Point) {
  // As the stock edit hit-tests: from the top row down or up to the row at the point, however
  // far outside the view; above the text's first row is its start, below its last row its end.
  const std::vector<TRowPlace> rows = FView.ShownRows(std::max(Point.y() + 1, 1));
  TRowPlace place;
  if (!rows.empty() && Point.y() >= rows.front().Top) {
    place = rows.back();
    if (Point.y() >= place.Top + FLayout.RowHeight(place)) {
      return FText.Length();  // the rows stop short of the point only at the text's end
    }
  } else {
    // Up a row at a time, each where it is drawn. (The stock walk places a line above the view
    // by the height of the line below it, a row or more off where the two differ; not followed.)
    place = FView.TopPlace();
    place.Top = FView.AtTextTop() ? kMargin : 0;
    while (Point.y() < place.Top) {
      TRowPlace up = FLayout.StepRows(place, -1);
      if (up.SameRow(place)) {
        return 0;
      }
      up.Top = place.Top - FLayout.RowHeight(up);
      place = up;
    }
  }
  return FLayout.PositionInRow(place, Point.x() - kMargin);
}

// --- Keys --------------------------------------------------------------------------------

void TMemoBox::TurnPage(bool Down, bool Select) {
  // With no row to go to, the caret and the selection stay, as the stock cursor leaves them.
  if (const std::optional<TMemoPos> moved = FView.TurnPage(FCursor, Down)) {
    FCursor = *moved;
    FAnchor = Select ? FAnchor : *moved;
    CursorMoved(false);
    if (Select) {
      ShareSelection();
    }
  }
  // The caret's row is then brought into view, as the stock edit sets its cursor.
  EnsureCursorVisible();
}

bool TMemoBox::event(QEvent* Event) {
  // Keys the memo acts on are its own, not a window shortcut's.
  if (TakeShortcutOverride(Event, TTextKeys::tkManyLines)) {
    return true;
  }
  const bool handled = QAbstractScrollArea::event(Event);
  FView.SyncScrollBar();
  return handled;
}

bool TMemoBox::viewportEvent(QEvent* Event) {
  FollowDrag(Event);
  const bool handled = FDrop.Take(Event, [this](QPoint Point) { return PositionAt(Point); }) ||
                       QAbstractScrollArea::viewportEvent(Event);
  if (Event->type() != QEvent::Paint) {
    FView.SyncScrollBar();
  }
  return handled;
}

void TMemoBox::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    FPaste.Cancel();
  }
  // Every key, as every user step, is one step: a failure in it is the one box.
  FSteps.Run([&] {
    const auto move = [this](TMemoPos position, bool select, bool keepColumn = false) {
      MoveCursor(position, select, keepColumn);
      EnsureCursorVisible();
      if (select) {
        ShareSelection();
      }
    };
    if (Event == QKeySequence::MoveToNextChar || Event == QKeySequence::MoveToPreviousChar) {
      // A selection collapses to the end the arrow points along the text, as in the stock edit.
      const bool right = Event == QKeySequence::MoveToNextChar;
      if (HasSelection()) {
        const bool rtl = FMoves.ArrowsRightToLeft(FCursor);
        move(right != rtl ? SelectionEnd() : SelectionStart(), false);
      } else {
        move(FMoves.Visual(FCursor, right, false), false);
      }
    } else if (Event == QKeySequence::SelectNextChar || Event == QKeySequence::SelectPreviousChar) {
      move(FMoves.Visual(FCursor, Event == QKeySequence::SelectNextChar, false), true);
    } else if (Event == QKeySequence::MoveToNextWord || Event == QKeySequence::MoveToPreviousWord) {
      move(FMoves.Visual(FCursor, Event == QKeySequence::MoveToNextWord, true), false);
    } else if (Event == QKeySequence::SelectNextWord || Event == QKeySequence::SelectPreviousWord) {
      move(FMoves.Visual(FCursor, Event == QKeySequence::SelectNextWord, true), true);
    } else if (Event == QKeySequence::MoveToNextLine || Event == QKeySequence::MoveToPreviousLine) {
      // With no row to go to, the caret and the selection stay, as in the stock edit.
      const TMemoPos moved =
          FMoves.Vertical(FCursor, Event == QKeySequence::MoveToNextLine ? 1 : -1);
      if (moved >= 0) {
        move(moved, false, true);
      }
    } else if (Event == QKeySequence::SelectNextLine || Event == QKeySequence::SelectPreviousLine) {
      // At the first or last row the selection runs to the text's start or end.
      const bool down = Event == QKeySequence::SelectNextLine;
      const TMemoPos moved = FMoves.Vertical(FCursor, down ? 1 : -1);
      move(moved < 0 ? (down ? FText.Length() : 0) : moved, true, moved >= 0);
    } else if (Event == QKeySequence::MoveToNextPage || Event == QKeySequence::SelectNextPage ||
               Event == QKeySequence::MoveToPreviousPage ||
               Event == QKeySequence::SelectPreviousPage) {
      // The stock edit leaves the caret where the page put it, shown or not.
      TurnPage(Event == QKeySequence::MoveToNextPage || Event == QKeySequence::SelectNextPage,
               Event == QKeySequence::SelectNextPage || Event == QKeySequence::SelectPreviousPage);
      Event->accept();
      return;
    } else if (Event == QKeySequence::MoveToStartOfLine ||
               Event == QKeySequence::SelectStartOfLine) {
      move(FMoves.RowStart(FCursor), Event == QKeySequence::SelectStartOfLine);
    } else if (Event == QKeySequence::MoveToEndOfLine || Event == QKeySequence::SelectEndOfLine) {
      move(FMoves.RowEnd(FCursor), Event == QKeySequence::SelectEndOfLine);
    } else if (Event == QKeySequence::MoveToStartOfBlock ||
               Event == QKeySequence::SelectStartOfBlock) {
      move(FText.LineStart(FText.LineAt(FCursor)), Event == QKeySequence::SelectStartOfBlock);
    } else if (Event == QKeySequence::MoveToEndOfBlock || Event == QKeySequence::SelectEndOfBlock) {
      move(FText.LineEnd(FText.LineAt(FCursor)), Event == QKeySequence::SelectEndOfBlock);
    } else if (Event == QKeySequence::MoveToStartOfDocument ||
               Event == QKeySequence::SelectStartOfDocument) {
      move(0, Event == QKeySequence::SelectStartOfDocument);
    } else if (Event == QKeySequence::MoveToEndOfDocument ||
               Event == QKeySequence::SelectEndOfDocument) {
      move(FText.Length(), Event == QKeySequence::SelectEndOfDocument);
    } else if (Event == QKeySequence::SelectAll || Event == QKeySequence::Copy) {
      // The stock edit leaves the view where it is for these two.
      if (Event == QKeySequence::SelectAll) {
        // The key shares what it selected, as the stock edit's does; the menu's entry does not.
        SelectAll();
        ShareSelection();
      } else {
        Copy();
      }
      Event->accept();
      return;
    } else if (Event == QKeySequence::Cut) {
      Cut();
    } else if (Event == QKeySequence::Paste) {
      // Ctrl+Shift+Insert pastes the selection, as in the stock edit.
      const bool selection = QGuiApplication::clipboard()->supportsSelection() &&
                             Event->key() == Qt::Key_Insert &&
                             Event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
      PasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (Event == QKeySequence::Undo) {
      Undo();
    } else if (Event == QKeySequence::Redo) {
      Redo();
    } else if (Event == QKeySequence::DeleteStartOfWord) {
      RemoveFor(TMemoRemoval::mrStartOfWord);
    } else if (Event == QKeySequence::DeleteEndOfWord) {
      RemoveFor(TMemoRemoval::mrEndOfWord);
    } else if (Event == QKeySequence::DeleteEndOfLine) {
      RemoveFor(TMemoRemoval::mrEndOfLine);
    } else if (Event == QKeySequence::Delete) {
      RemoveFor(TMemoRemoval::mrDelete);
    } else if (Event->key() == Qt::Key_Backspace &&
               !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
      RemoveFor(TMemoRemoval::mrBackspace);
    } else if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
               !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
      // Shift+Enter breaks the row within the line, as in the stock edit.
      TMemoFragment lines = TMemoFragment::FromLine(u"\u2028");
      if (!(Event->modifiers() & Qt::ShiftModifier)) {
        lines = TMemoFragment();
        lines.AddLine(u"");
      }
      ReplaceFragment(SelectionStart(), SelectionEnd(), lines, TMemoEdit::meTyping);
    } else if (IsTypedText(Event)) {
      Replace(SelectionStart(), SelectionEnd(), Event->text(), TMemoEdit::meTyping);
    } else {
      Event->ignore();
      return;
    }
    // Every key handled brings the caret into view, even one that changed nothing.
    EnsureCursorVisible();
    Event->accept();
  });
}

void TMemoBox::RemoveFor(TMemoRemoval Key) {
  if (const std::optional<TMemoRemoved> removed = FMoves.Removed(Key, FCursor, FAnchor)) {
    ReplaceFragment(removed->From, removed->To, TMemoFragment(), removed->Kind);
  }
}

// --- Input methods -----------------------------------------------------------------------

void TMemoBox::inputMethodEvent(QInputMethodEvent* Event) {
  FSteps.Run([&] {
    const QString& commit = Event->commitString();
    const bool input = !commit.isEmpty() || Event->replacementLength() > 0 ||
                       Event->preeditString() != FLayout.Preedit();
    // The text being composed is laid out at the caret: every layout that holds it goes once the
    // caret or the text may have moved. It is the new text before any edit, so that a line laid
    // out again for the edit does not show the old one where the caret was.
    FLayout.SetPreedit(Event->preeditString(), PreeditAttributes(*Event));
    // The selection goes in the same step as the commit, as the stock edit takes both in one.
    const bool replacesSelection = input && HasSelection() && Event->replacementStart() == 0 &&
                                   Event->replacementLength() == 0;
    if (replacesSelection && !commit.isEmpty()) {
      Replace(SelectionStart(), SelectionEnd(), commit, TMemoEdit::meInputMethod);
    } else if (input && HasSelection()) {
      ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meInputMethod);
    }
    if (!replacesSelection && (!commit.isEmpty() || Event->replacementLength() > 0)) {
      // A replacement reaching outside the text is not taken at that end, as the stock cursor
      // refuses a position out of range and stays where it is.
      const auto within = [this](TMemoPos p) { return p >= 0 && p <= FText.Length(); };
      TMemoPos start = FCursor + Event->replacementStart();
      start = within(start) ? start : FCursor;
      TMemoPos end = start + Event->replacementLength();
      end = within(end) ? end : start;
      if (end < start) {
        std::swap(start, end);  // a length back from the start, as a cursor selects back
      }
      // The caret keeps its place among the units around the replacement, as the stock one does:
      // removing the range puts a caret inside it at its start, and the insertion there moves a
      // caret at that point on past it. That is the caret the view follows.
      const TMemoPos kept = FCursor <= start ? FCursor
                            : FCursor <= end ? start
                                             : FCursor - (end - start);
      Replace(start, end, commit, TMemoEdit::meInputMethod,
              kept < start ? kept : kept + commit.size());
    }
    const TMemoPos lineStart = FText.LineStart(FText.LineAt(FCursor));
    const TMemoPos imStart = std::max(lineStart, FCursor - kSurrounding);
    if (FLayout.PreeditLook().Selection) {
      const auto [start, length] = *FLayout.PreeditLook().Selection;
      SetSelection(imStart + start, imStart + start + length);
    }
    // The line with the caret is laid out again with the text being composed in it.
    FLayout.DropComposed();
    FLayout.DropChunkAt(FCursor);
    FView.UpdateScrollBar();
    // Any event with something in it brings the caret into view, as in the stock edit.
    if (!Event->preeditString().isEmpty() || !commit.isEmpty() || !Event->attributes().isEmpty()) {
      EnsureCursorVisible();
    }
    viewport()->update();
    Event->accept();
  });
}

QVariant TMemoBox::inputMethodQuery(Qt::InputMethodQuery Query) const {
  auto* self = const_cast<TMemoBox*>(this);
  // The surrounding text is the caret's line, up to kSurrounding units either side.
  const TMemoPos line = FText.LineAt(FCursor);
  const TMemoPos imStart = std::max(FText.LineStart(line), FCursor - kSurrounding);
  const TMemoPos imEnd = std::min(FText.LineEnd(line), FCursor + kSurrounding);
  const auto text = [this](TMemoPos from, TMemoPos to) {
    return ToQString(FText.UnitsOf(from, std::max(from, to)));
  };
  if (std::optional<QVariant> answer =
          SurroundingAnswer(Query, {imStart, imEnd, FCursor, FAnchor, text})) {
    return *answer;
  }
  switch (Query) {
    case Qt::ImCursorRectangle:
      return self->CursorRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle: {
      const QRect r = self->CharacterRect(FAnchor);
      return (r.isValid() ? QRect(r.topLeft(), QSize(1, r.height())) : self->CursorRect())
          .translated(viewport()->pos());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCurrentSelection: {
      const TMemoPos from = std::max(SelectionStart(), imStart);
      const TMemoPos to = std::min(SelectionEnd(), imEnd);
      return from < to ? text(from, to) : QString();
    }
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints() | Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(Query);
  }
}

// --- Mouse -------------------------------------------------------------------------------

void TMemoBox::mousePressEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    const QPoint point = Event->position().toPoint();
    FAutoScrollPoint = point;
    if (Event->button() == Qt::LeftButton) {
      FMousePressed = true;
      const bool shift = Event->modifiers() & Qt::ShiftModifier;
      if (FTripleClick.IsThirdPress(point, verticalScrollBar()->value())) {
        // The line clicked, with its break.
        FTripleClick.Forget();
        const auto [from, to] = FClicks.LineSpan(PositionAt(point));
        FClicks.SetLine({from, to});
        FAnchor = from;
        MoveCursor(to, true);
        EnsureCursorVisible();  // the line's end, as the stock edit shows it
        return;
      }
      const TMemoPos position = PositionAt(point);
      // A press inside the selection, either end included as in the stock edit, may start
      // dragging it: on the text itself, not past the end of its row.
      const auto onText = [&] {
        return CharacterRect(position).contains(point) ||
               (position > 0 && CharacterRect(position - 1).contains(point));
      };
      if (!shift && HasSelection() && position >= SelectionStart() && position <= SelectionEnd() &&
          onText()) {
        FDragPending = true;
        FDragStart = point;
        return;
      }
      if (shift) {
        ExtendMouseSelection(point);
        EnsureCursorVisible();
        return;
      }
      FClicks.Forget();
      MoveCursor(position, false);
      EnsureCursorVisible();
    }
  });
}

void TMemoBox::ExtendMouseSelection(QPoint Point) {
  const TMemoPos position = PositionAt(Point);
  if (const std::optional<TMemoClicks::TExtended> extended =
          FClicks.Extend(position, Point.x() - kMargin)) {
    if (extended->Anchor) {
      FAnchor = *extended->Anchor;
    }
    MoveCursor(extended->Cursor, true);
  }
}

void TMemoBox::mouseMoveEvent(QMouseEvent* Event) {
  if (FDragOver) {
    // No drag is over the view while the mouse moves in it: one that never left is over.
    FDragOver = false;
    FAutoScroll.stop();
  }
  FSteps.Run([&] {
    if (!(Event->buttons() & Qt::LeftButton) || !FMousePressed) {
      return;
    }
    const QPoint point = Event->position().toPoint();
    FAutoScrollPoint = point;
    if (FDragPending) {
      if ((point - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        StartDrag();
      }
      return;
    }
    if (viewport()->rect().contains(point)) {
      FAutoScroll.stop();
    } else if (!FAutoScroll.isActive()) {
      FAutoScroll.start(kAutoScrollFirst, this);
    }
    // The view stays where it is, as the stock edit's does: scrolling is the auto-scroll's.
    ExtendMouseSelection(point);
  });
}

void TMemoBox::FollowDrag(QEvent* Event) {
  switch (Event->type()) {
    case QEvent::DragEnter:
      FDragOver = true;
      break;
    case QEvent::DragMove:
      // The drag's point is kept for the timer, which the moves start and do not restart.
      FAutoScrollPoint = static_cast<QDragMoveEvent*>(Event)->position().toPoint();
      if (!FAutoScroll.isActive()) {
        FAutoScroll.start(kAutoScrollFirst, this);
      }
      break;
    case QEvent::DragLeave:
    case QEvent::Drop:
      FDragOver = false;
      FAutoScroll.stop();
      break;
    default:
      break;
  }
}

void TMemoBox::AutoScroll() {
  // As the stock edit's one timer: a drag scrolls while within a margin of the view's edge, a
  // selection while outside the view, extended first as by a move where the mouse is.
  const QPoint point = FAutoScrollPoint;
  QRect visible = viewport()->rect();
  if (FDragOver) {
    const int x = std::min(visible.width() / 3, kDragScrollMargin);
    const int y = std::min(visible.height() / 3, kDragScrollMargin);
    visible.adjust(x, y, -x, -y);
  } else {
    ExtendMouseSelection(point);
  }
  const int deltaX =
      std::max(point.x() - visible.left(), visible.right() - point.x()) - visible.width();
  const int deltaY =
      std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
  const int delta = std::max(deltaX, deltaY);
  if (delta < 0) {
    return;
  }
  // A row a tick, faster the further out.
  const int d = std::max(delta, 7);
  FAutoScroll.start(4900 / (d * d), this);
  if (deltaY > 0) {
    verticalScrollBar()->triggerAction(point.y() < visible.center().y()
                                           ? QAbstractSlider::SliderSingleStepSub
                                           : QAbstractSlider::SliderSingleStepAdd);
  }
}

void TMemoBox::mouseReleaseEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
      // The selection is pasted where the middle button comes up, as in the stock edit.
      MoveCursor(PositionAt(Event->position().toPoint()), false);
      PasteFrom(QClipboard::Selection);
      return;
    }
    if (Event->button() != Qt::LeftButton || !FMousePressed) {
      return;
    }
    // A drag that was scrolling the view ends with the caret's row shown whole.
    if (FAutoScroll.isActive()) {
      FAutoScroll.stop();
      EnsureCursorVisible();
    }
    FMousePressed = false;
    if (FDragPending) {
      FDragPending = false;
      MoveCursor(PositionAt(Event->position().toPoint()), false);
    }
    ShareSelection();
  });
}

void TMemoBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    if (Event->button() != Qt::LeftButton) {
      return;
    }
    FMousePressed = true;
    const TMemoPos position = PositionAt(Event->position().toPoint());
    // A row with no text selects nothing.
    MoveCursor(position, false);
    // The line a triple click selected stays, as the stock edit keeps it over a double click.
    FClicks.SetWord({});
    if (FText.LineLength(FText.LineAt(position)) > 0) {
      const auto [start, end] = FClicks.WordAt(position);
      FClicks.SetWord({start, end});
      FAnchor = start;
      MoveCursor(end, true);
    }
    // The stock edit keeps the point in the text's coordinates: a scroll in between moves it.
    // Nor does it scroll here, though the word may start above the view: the third press must
    // find the line where the second one was.
    FTripleClick.DoubleClicked(Event->position().toPoint(), verticalScrollBar()->value());
  });
}

void TMemoBox::StartDrag() {
  FDragPending = false;
  FMousePressed = false;
  QMimeData* data = nullptr;
  FSteps.Run([&] { data = NewTextMimeData(SelectedText()); });
  if (!data) {
    return;
  }
  const TMemoPos start = SelectionStart();
  const TMemoPos end = SelectionEnd();
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  FDragData = data;
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // A drop on the memo itself has moved the text already.
  if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this &&
      end <= FText.Length()) {
    ReplaceFragment(start, end, TMemoFragment(), TMemoEdit::meOther);
  }
}

void TMemoBox::dropEvent(QDropEvent* Event) {
  FDrop.Leave();
  if (!Event->mimeData()->hasText()) {
    return;
  }
  const TMemoPos at = PositionAt(Event->position().toPoint());
  // A drop of the memo's own drag carries the data the memo made for it.
  const bool self = Event->source() == this || Event->source() == viewport() ||
                    (FDragData && Event->mimeData() == FDragData);
  FSteps.Run([&] {
    const TMemoFragment pieces = Pieces(Event->mimeData()->text());
    if (self && Event->dropAction() == Qt::MoveAction) {
      // One step of the history, which loses nothing if refused: the stretch from the
      // selection to the drop point becomes what lay between them and the text moved.
      const TMemoPos start = SelectionStart();
      const TMemoPos end = SelectionEnd();
      // The caret after the text moved, nothing selected, as the stock edit leaves a drop.
      if (at >= start && at <= end) {
        // Onto itself: nothing moves, yet the stock edit takes it as a step like any move.
        Edit(start, end, pieces, TMemoEdit::meOther);
      } else if (at < start) {
        Edit(at, end, Joined(pieces, FText.Fragment(at, start)), TMemoEdit::meOther,
             at + pieces.Length());
      } else {
        Edit(start, at, Joined(FText.Fragment(end, at), pieces), TMemoEdit::meOther);
      }
      Event->setDropAction(Qt::MoveAction);
      Event->accept();
    } else {
      Edit(at, at, pieces, TMemoEdit::meOther);
      Event->acceptProposedAction();
    }
  });
}

void TMemoBox::contextMenuEvent(QContextMenuEvent* Event) {
  const TTextMenu menu{"QWidgetTextControl",
                       FText.IsUndoAvailable(),
                       FText.IsRedoAvailable(),
                       HasSelection(),
                       FText.Length() > 0,
                       MenuActions(this, [this] {
                         ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(),
                                         TMemoEdit::meOther);
                       })};
  RunTextMenu(this, Event->globalPos(), menu, FSteps);
}

// --- Focus and the caret -----------------------------------------------------------------

void TMemoBox::focusInEvent(QFocusEvent* Event) {
  FCaret.Show(this, hasFocus());
  viewport()->update();
  QAbstractScrollArea::focusInEvent(Event);
}

void TMemoBox::focusOutEvent(QFocusEvent* Event) {
  FCaret.Hide();
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(Event);
}

void TMemoBox::UpdateCaret() {
  const QRect r = CursorRect();
  viewport()->update(r.isValid() ? r.adjusted(-4, 0, 4, 0) : viewport()->rect());
}

void TMemoBox::timerEvent(QTimerEvent* Event) {
  if (FCaret.Turn(Event)) {
    UpdateCaret();
  } else if (Event->timerId() == FAutoScroll.timerId()) {
    FSteps.Run([this] { AutoScroll(); });
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}
