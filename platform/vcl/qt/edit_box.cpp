#include "edit_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QFontMetrics>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>
#include <optional>

#include "accessible_cursor.h"
#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "selection_format.h"
#include "text_input.h"
#include "text_menu.h"
#include "text_shortcuts.h"

namespace {

// Units of text an input method is shown on either side of the caret.
constexpr qsizetype kSurrounding = 256;
// The line edit's own margins inside its frame.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Under the platform's Windows keyboard scheme an arrow moves on from the caret even when there
// is a selection; under the others it first collapses the selection, as the stock line edit
// does. Only schemes other than the Windows one bind a key to deleting to the end of the line.
bool ArrowsCollapseTheSelection() {
  static const bool collapse = !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
  return collapse;
}

}  // namespace

TEditBox::TEditBox(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  FQuickSelectionThreshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  FModel.OnChange = [this](qsizetype Position, const QString& Removed, const QString& Inserted) {
    TextChanged(Position, Removed, Inserted);
  };
}

TEditBox::~TEditBox() = default;

void TEditBox::SetText(const QString& Text) {
  FModel.SetText(Text);
  FStretch.ResetScroll();
  CursorMoved(true);
}

void TEditBox::SetFlat(bool Flat) {
  FFlat = Flat;
  FStretch.Invalidate();
  update();
}

void TEditBox::SetCursorPosition(qsizetype Position) {
  MoveCursor(Position, false);
}

void TEditBox::SetSelection(qsizetype Anchor, qsizetype Cursor) {
  EndComposition();
  FModel.SetSelection(Anchor, Cursor);
  CursorMoved(false);
}

void TEditBox::SelectAll() {
  // The stock line edit selects all by moving its caret from the start, which ends a run.
  if (!Text().isEmpty()) {
    FModel.Separate();
  }
  SetSelection(0, Text().size());
}

void TEditBox::Insert(const QString& Text) {
  Edit(FModel.TypingEdit(Text));
}

void TEditBox::Remove(qsizetype Start, qsizetype End) {
  Replace(Start, End, QString(), TEditKind::ekEdit);
}

void TEditBox::Cut() {
  // One step: a text that cannot be copied is not removed either.
  if (HasSelection()) {
    FSteps.Run(CopyBytes(), [this] {
      OfferText(SelectedText());
      MakeEdit({SelectionStart(), SelectionEnd(), QString(), TEditKind::ekDelete});
    });
  }
}

void TEditBox::Copy() const {
  if (HasSelection()) {
    FSteps.Run(CopyBytes(), [this] { OfferText(SelectedText()); });
  }
}

std::size_t TEditBox::CopyBytes() const {
  return BytesFor(static_cast<std::size_t>(SelectionEnd() - SelectionStart()),
                  kPlainTextCopyBytesPerUnit);
}

void TEditBox::Paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TEditBox::PasteFrom(QClipboard::Mode Mode) {
  // Another program's text lands at the caret once it has all come. Running out for it is
  // reported too; the box is unchanged.
  FPaste.Start(Mode, [this](const TPasted& Pasted) {
    FSteps.Run([&] {
      const QString text = Pasted.Text();
      if (!text.isEmpty() || HasSelection()) {
        MakeEdit(FModel.PasteEdit(text));
      }
    });
  });
}

void TEditBox::Undo() {
  FSteps.Run(BytesFor(static_cast<std::size_t>(FModel.UndoUnits()), sizeof(QChar)), [this] {
    FModel.Undo();
    CursorMoved(true);
  });
}

void TEditBox::Redo() {
  FSteps.Run(BytesFor(static_cast<std::size_t>(FModel.RedoUnits()), sizeof(QChar)), [this] {
    FModel.Redo();
    CursorMoved(true);
  });
}

void TEditBox::Replace(qsizetype Start, qsizetype End, const QString& With, TEditKind Kind) {
  Edit({Start, End, With, Kind});
}

void TEditBox::Edit(const TEdit& Change) {
  const qsizetype start = std::clamp<qsizetype>(Change.Start, 0, Text().size());
  const qsizetype end = std::clamp<qsizetype>(Change.End, start, Text().size());
  if (start == end && Change.With.isEmpty()) {
    return;
  }
  FSteps.Run([&] { MakeEdit(Change); });
}

void TEditBox::MakeEdit(const TEdit& Change) {
  // Every block the edit needs is checked before the text or its history changes, so running
  // out of memory is one reported step that leaves the box as it was.
  FSteps.Check(BytesFor(static_cast<std::size_t>(FModel.UnitsFor(Change)), sizeof(QChar)));
  if (Change.SelectTo >= 0) {
    EndComposition();
  }
  FModel.Make(Change);
  CursorMoved(true);
}

void TEditBox::RemoveSelection(TEditKind Kind) {
  Replace(SelectionStart(), SelectionEnd(), QString(), Kind);
}

void TEditBox::TextChanged(qsizetype Position, const QString& Removed, const QString& Inserted) {
  FDirection.Edited(Text(), Position, Removed.size(), Inserted.size());
  FStretch.TextChanged(Position, Removed.size(), Inserted.size());
  if (!QAccessible::isActive()) {
    return;
  }
  if (!Removed.isEmpty()) {
    QAccessibleTextRemoveEvent event(this, static_cast<int>(Position), Removed);
    QAccessible::updateAccessibility(&event);
  }
  if (!Inserted.isEmpty()) {
    QAccessibleTextInsertEvent event(this, static_cast<int>(Position), Inserted);
    QAccessible::updateAccessibility(&event);
  }
}

void TEditBox::MoveCursor(qsizetype Position, bool Select) {
  EndComposition();
  FModel.MoveCursor(Position, Select);
  CursorMoved(false);
}

void TEditBox::EndComposition() {
  if (FPreedit.isEmpty()) {
    return;
  }
  // An input method that can commits now, with the caret where the composition is.
  QGuiApplication::inputMethod()->commit();
  if (!FPreedit.isEmpty()) {
    FPreedit.clear();
    FPreeditLook = {};
    FStretch.Invalidate();
    update();
  }
}

void TEditBox::CursorMoved(bool TextChanged) {
  if (TextChanged) {
    FPaste.Cancel();  // a paste under way would land in a text the user has moved on from
  }
  FStretch.Invalidate();
  ShowCaret();
  update();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  TellCursorMoved(this, CursorPosition(), SelectionStart(), SelectionEnd(), TextChanged);
}

void TEditBox::ShareSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Offered to other programs unasked, so when memory is short it is not offered, rather
  // than refused with a box.
  if (HasSelection() && clipboard->supportsSelection() && FSteps.Fits(CopyBytes())) {
    FSteps.Run([this] { OfferText(SelectedText(), QClipboard::Selection); });
  }
}

QRect TEditBox::LineRect() const {
  const int frame = FFlat ? 1 : style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  return rect().adjusted(frame + kHorizontalMargin, frame + kVerticalMargin,
                         -(frame + kHorizontalMargin), -(frame + kVerticalMargin));
}

int TEditBox::TextTop() const {
  const QRect line = LineRect();
  return line.top() + (line.height() - QFontMetrics(font()).height() + 1) / 2;
}

int TEditBox::CaretWidth() const {
  return style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
}

void TEditBox::EnsureLayout() {
  if (!FStretch.IsDirty()) {
    return;
  }
  TEditStretch::TSource source;
  source.Text = &Text();
  source.Cursor = CursorPosition();
  source.Preedit = FPreedit;
  source.PreeditCursor = FPreeditLook.Cursor;
  source.PreeditFormats = FPreeditLook.Formats;
  source.Font = font();
  source.RightToLeft = RightToLeft();
  source.AlignRight = RightToLeft();
  if (!FPreedit.isEmpty()) {
    // What is being composed counts toward the line's direction, as in the stock line edit,
    // which lays the composition out with the text but aligns it by the text alone.
    const QStringView text(Text());
    std::optional<bool> rtl = FirstStrongIsRightToLeft(text.left(CursorPosition()));
    if (!rtl) {
      rtl = FirstStrongIsRightToLeft(FPreedit);
    }
    if (!rtl) {
      rtl = FirstStrongIsRightToLeft(text.mid(CursorPosition()));
    }
    source.RightToLeft = rtl.value_or(false);
  }
  source.Width = LineRect().width();
  source.CaretWidth = CaretWidth();
  FStretch.Update(source);
}

qsizetype TEditBox::PositionAt(QPoint Point) {
  EnsureLayout();
  return FStretch.PositionAtX(Point.x() - LineRect().left(), CursorPosition(), FPreedit.size());
}

QRect TEditBox::CharacterRect(qsizetype Position) {
  EnsureLayout();
  const QRectF unit = FStretch.UnitRect(Position);
  if (unit.isNull()) {
    return {};
  }
  return QRect(LineRect().left() + qRound(unit.left()), TextTop(), qMax(1, qRound(unit.width())),
               QFontMetrics(font()).height());
}

bool TEditBox::InPreedit(QPoint Point) {
  if (FPreedit.isEmpty()) {
    return false;
  }
  EnsureLayout();
  const int at =
      FStretch.Layout().lineAt(0).xToCursor(Point.x() - LineRect().left() + FStretch.Scroll()) -
      static_cast<int>(CursorPosition() - FStretch.StretchStart());
  if (at < 0 || at > FPreedit.size()) {
    return false;
  }
  FPreeditClick = at;
  return true;
}

void TEditBox::ShowCaret() {
  FCaret.Show(this, hasFocus());
}

void TEditBox::timerEvent(QTimerEvent* Event) {
  if (FCaret.Turn(Event)) {
    EnsureLayout();
    const int x =
        LineRect().left() + qRound(FStretch.CursorX(CursorPosition(), FPreeditLook.Cursor));
    // The caret takes the height of the font its character is drawn from, which a fallback
    // font makes taller than the box's own; the whole column is repainted.
    update(QRect(x - 5, 0, CaretWidth() + 10, height()));
  } else {
    QWidget::timerEvent(Event);
  }
}

QSize TEditBox::sizeHint() const {
  const QFontMetrics fm(font());
  const int frame = FFlat ? 1 : style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  return {fm.horizontalAdvance(u'x') * 17 + 2 * (frame + kHorizontalMargin),
          fm.height() + 2 * (frame + kVerticalMargin)};
}

QSize TEditBox::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return {hint.height(), hint.height()};
}

bool TEditBox::event(QEvent* Event) {
  // Keys the box acts on are its own, not a window shortcut's.
  return TakeShortcutOverride(Event, TTextKeys::tkOneLine) || QWidget::event(Event);
}

void TEditBox::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    FPaste.Cancel();
  }
  FSteps.Run([&] { KeyPressed(Event); });
}

void TEditBox::KeyPressed(QKeyEvent* Event) {
  const auto move = [this](qsizetype Position, bool Select) {
    MoveCursor(Position, Select);
    if (Select) {
      ShareSelection();
    }
  };
  const qsizetype cursor = CursorPosition();
  // The arrows point on screen: in right-to-left text Right steps back through the text, as in
  // the stock line edit.
  const bool rtl = RightToLeft();
  const auto rightChar = [&] {
    return rtl ? FModel.PreviousCharacter(cursor) : FModel.NextCharacter(cursor);
  };
  const auto leftChar = [&] {
    return rtl ? FModel.NextCharacter(cursor) : FModel.PreviousCharacter(cursor);
  };
  const auto rightWord = [&] {
    return rtl ? FModel.PreviousWord(cursor) : FModel.NextWord(cursor);
  };
  const auto leftWord = [&] { return rtl ? FModel.NextWord(cursor) : FModel.PreviousWord(cursor); };
  const bool collapse = HasSelection() && ArrowsCollapseTheSelection();
  if (Event == QKeySequence::MoveToNextChar) {
    move(collapse ? SelectionEnd() : rightChar(), false);
  } else if (Event == QKeySequence::MoveToPreviousChar) {
    move(collapse ? SelectionStart() : leftChar(), false);
  } else if (Event == QKeySequence::SelectNextChar) {
    move(rightChar(), true);
  } else if (Event == QKeySequence::SelectPreviousChar) {
    move(leftChar(), true);
  } else if (Event == QKeySequence::MoveToNextWord) {
    move(rightWord(), false);
  } else if (Event == QKeySequence::MoveToPreviousWord) {
    move(leftWord(), false);
  } else if (Event == QKeySequence::SelectNextWord) {
    move(rightWord(), true);
  } else if (Event == QKeySequence::SelectPreviousWord) {
    move(leftWord(), true);
  } else if (Event == QKeySequence::MoveToStartOfLine ||
             Event == QKeySequence::MoveToStartOfBlock ||
             Event == QKeySequence::MoveToStartOfDocument) {
    move(0, false);
  } else if (Event == QKeySequence::MoveToEndOfLine || Event == QKeySequence::MoveToEndOfBlock ||
             Event == QKeySequence::MoveToEndOfDocument) {
    move(Text().size(), false);
  } else if (Event == QKeySequence::SelectStartOfLine ||
             Event == QKeySequence::SelectStartOfBlock ||
             Event == QKeySequence::SelectStartOfDocument) {
    move(0, true);
  } else if (Event == QKeySequence::SelectEndOfLine || Event == QKeySequence::SelectEndOfBlock ||
             Event == QKeySequence::SelectEndOfDocument) {
    move(Text().size(), true);
  } else if (Event == QKeySequence::SelectAll) {
    // The key shares what it selected, as the stock line edit's does; the menu's entry and a
    // focus by Tab select without it.
    SelectAll();
    ShareSelection();
  } else if (Event == QKeySequence::Copy) {
    Copy();
  } else if (Event == QKeySequence::Cut) {
    Cut();
  } else if (Event == QKeySequence::Paste) {
    Paste();
  } else if (Event == QKeySequence::Undo) {
    Undo();
  } else if (Event == QKeySequence::Redo) {
    Redo();
  } else if (Event == QKeySequence::DeleteStartOfWord ||
             (Event->key() == Qt::Key_Backspace && Event->modifiers() == Qt::ControlModifier)) {
    Edit(FModel.WordBackspaceEdit());
  } else if (Event == QKeySequence::DeleteEndOfWord ||
             (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::ControlModifier)) {
    Edit(FModel.WordDeleteEdit());
  } else if (Event == QKeySequence::Delete) {
    Edit(FModel.DeleteEdit());
  } else if (Event->key() == Qt::Key_Backspace &&
             !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    Edit(FModel.BackspaceEdit());
  } else if (IsTypedText(Event)) {
    Edit(FModel.TypingEdit(Event->text()));
  } else {
    Event->ignore();  // Enter, Escape, function keys: for the window
    return;
  }
  Event->accept();
}

void TEditBox::inputMethodEvent(QInputMethodEvent* Event) {
  FSteps.Run([&] {
    const QString& commit = Event->commitString();
    const bool input =
        !commit.isEmpty() || Event->replacementLength() > 0 || Event->preeditString() != FPreedit;
    if (input && HasSelection()) {
      // Text being composed replaces the selection; a commit joins the removal as one step.
      RemoveSelection(TEditKind::ekDelete);
    }
    if (!commit.isEmpty() || Event->replacementLength() > 0) {
      const qsizetype cursor = CursorPosition();
      const qsizetype start =
          std::clamp<qsizetype>(cursor + Event->replacementStart(), 0, Text().size());
      const qsizetype end =
          std::clamp<qsizetype>(start + Event->replacementLength(), start, Text().size());
      if (start < end) {
        // The range replaced is selected first, as the stock line edit does: undo selects it.
        FModel.SetSelection(end, start);
      }
      Replace(start, end, commit, TEditKind::ekTyping);
      if (commit.isEmpty()) {
        // Only removed: the caret stays with the text it was at.
        const qsizetype at = cursor - std::clamp<qsizetype>(cursor - start, 0, end - start);
        FModel.SetSelection(at, at);
      }
    }
    FPreedit = Event->preeditString();
    const qsizetype imStart = std::max<qsizetype>(0, CursorPosition() - kSurrounding);
    FPreeditLook = PreeditAttributes(*Event);
    if (FPreeditLook.Selection) {
      const auto [start, length] = *FPreeditLook.Selection;
      FModel.SetSelection(imStart + start, imStart + start + length);
      CursorMoved(false);
    }
    if (FPreedit.isEmpty()) {
      FPreeditLook.Cursor = 0;
    }
    FStretch.Invalidate();
    update();
    Event->accept();
  });
}

QVariant TEditBox::inputMethodQuery(Qt::InputMethodQuery Query) const {
  auto* self = const_cast<TEditBox*>(this);
  const qsizetype cursor = CursorPosition();
  const qsizetype anchor = FModel.Anchor();
  const TSurrounding surrounding{
      std::max<qsizetype>(0, cursor - kSurrounding), std::min(Text().size(), cursor + kSurrounding),
      cursor, anchor, [this](qsizetype From, qsizetype To) { return Text().mid(From, To - From); }};
  if (std::optional<QVariant> answer = SurroundingAnswer(Query, surrounding)) {
    return *answer;
  }
  switch (Query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      self->EnsureLayout();
      const qsizetype at = Query == Qt::ImCursorRectangle ? cursor : anchor;
      // Inside the composition, where the input method put its caret, so that its candidates
      // follow it.
      const int preedit = Query == Qt::ImCursorRectangle ? FPreeditLook.Cursor : 0;
      const int x = LineRect().left() + qRound(FStretch.CursorX(at, preedit));
      return QRect(x, TextTop(), 1, QFontMetrics(font()).height());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCurrentSelection:
      return SelectedText();
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QWidget::inputMethodQuery(Query);
  }
}

void TEditBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  if (FFlat) {
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  } else {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  }
  EnsureLayout();
  const QTextLayout& layout = FStretch.Layout();
  const qsizetype stretchStart = FStretch.StretchStart();
  const qsizetype stretchEnd = FStretch.StretchEnd();
  const qsizetype cursor = CursorPosition();
  const QRect line = LineRect();
  const QRect clip = line.intersected(Event->rect());
  painter.setClipRect(clip);
  const QPointF origin(line.left() - FStretch.Scroll(), TextTop());
  const QList<QTextLayout::FormatRange> selections =
      SelectionFormats(std::max(SelectionStart(), stretchStart) - stretchStart,
                       std::min(SelectionEnd(), stretchEnd) - stretchStart, cursor - stretchStart,
                       static_cast<int>(FPreedit.size()), palette());
  painter.setPen(palette().color(QPalette::Text));
  layout.draw(&painter, origin, selections, clip);
  // A drag of text over the box shows its caret, which blinks only with the focus.
  if ((hasFocus() ? FCaret.Shown() : FDragCaret) && FPreeditLook.CursorShown) {
    layout.drawCursor(&painter, origin,
                      static_cast<int>(cursor - stretchStart) + FPreeditLook.Cursor, CaretWidth());
  }
}

void TEditBox::mousePressEvent(QMouseEvent* Event) {
  FPressY = Event->position().toPoint().y();  // of any press, as the stock line edit keeps it
  FSteps.Run([&] {
    const QPoint point = Event->position().toPoint();
    if (InPreedit(point)) {
      return;  // the input method's, on release
    }
    if (Event->button() == Qt::LeftButton) {
      if (FTripleClick.IsThirdPress(point)) {
        SelectAll();
        return;
      }
      // A press inside the selection selects anew, as the stock line edit's with its drags
      // off: the box takes drops but starts none.
      FSelectingWords = false;
      MoveCursor(PositionAt(point), Event->modifiers() & Qt::ShiftModifier);
    } else if (Event->button() == Qt::MiddleButton) {
      if (QGuiApplication::clipboard()->supportsSelection()) {
        MoveCursor(PositionAt(point), false);
        PasteFrom(QClipboard::Selection);
      }
    }
  });
}

void TEditBox::mouseMoveEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    if (!(Event->buttons() & Qt::LeftButton)) {
      return;
    }
    const QPoint point = Event->position().toPoint();
    const std::optional<qsizetype> end = QuickSelectionEnd(point.y());
    if (!end && InPreedit(point)) {
      return;
    }
    const qsizetype position = end ? *end : PositionAt(point);
    if (FSelectingWords) {
      if (position < FWordAnchorStart) {
        FModel.SetSelection(FWordAnchorEnd, FWordAnchorEnd);
        MoveCursor(FModel.PreviousWord(std::min(position + 1, Text().size())), true);
      } else {
        FModel.SetSelection(FWordAnchorStart, FWordAnchorStart);
        MoveCursor(std::max(FWordAnchorEnd, FModel.NextWord(std::max<qsizetype>(position - 1, 0))),
                   true);
      }
    } else {
      MoveCursor(position, true);
    }
  });
}

std::optional<qsizetype> TEditBox::QuickSelectionEnd(int Y) const {
  const int threshold = FQuickSelectionThreshold;
  const bool below = Y > FPressY + threshold;
  if (threshold <= 0 || (!below && Y + threshold >= FPressY)) {
    return std::nullopt;
  }
  // Down is the end, up the start; mirrored by the widget's direction, not the text's.
  return below != (layoutDirection() == Qt::RightToLeft) ? Text().size() : 0;
}

void TEditBox::mouseReleaseEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    const QPoint point = Event->position().toPoint();
    if (InPreedit(point)) {
      if (Event->button() == Qt::LeftButton) {
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, FPreeditClick);
      }
      return;
    }
    if (Event->button() != Qt::LeftButton) {
      return;
    }
    FSelectingWords = false;
    ShareSelection();
  });
}

void TEditBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  FSteps.Run([&] {
    if (Event->button() != Qt::LeftButton) {
      return;
    }
    const QPoint point = Event->position().toPoint();
    FTripleClick.DoubleClicked(point);
    // A double click ends a composition; on the composed text it selects nothing, as that text
    // is gone unless the input method committed it.
    const bool onPreedit = InPreedit(point);
    const qsizetype position = PositionAt(point);
    EndComposition();
    if (onPreedit) {
      return;
    }
    const auto [start, end] = FModel.WordAt(position);
    FWordAnchorStart = start;
    FWordAnchorEnd = end;
    FSelectingWords = true;
    FModel.MoveCursor(start, false);
    MoveCursor(end, true);
    ShareSelection();
  });
}

// As the stock line edit: a drag of plain text moves the caret to where it is over the box,
// dropping the selection, and the caret stays there when the drag leaves.
void TEditBox::dragEnterEvent(QDragEnterEvent* Event) {
  dragMoveEvent(Event);
}

void TEditBox::dragMoveEvent(QDragMoveEvent* Event) {
  if (!Event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
    return;  // links alone are not taken
  }
  Event->acceptProposedAction();
  FSteps.Run([&] { MoveCursor(PositionAt(Event->position().toPoint()), false); });
  FDragCaret = true;
  update();
}

void TEditBox::dragLeaveEvent(QDragLeaveEvent* /*Event*/) {
  if (FDragCaret) {
    FDragCaret = false;
    update();
  }
}

void TEditBox::dropEvent(QDropEvent* Event) {
  FDragCaret = false;
  if (!Event->mimeData()->hasText()) {
    return;
  }
  const qsizetype at = PositionAt(Event->position().toPoint());
  // One step. The box starts no drags: every drop is from elsewhere, and leaves the caret after
  // the text with nothing selected, as the stock line edit leaves it.
  FSteps.Run([&] {
    const QString text = Event->mimeData()->text();
    MoveCursor(at, false);
    if (!text.isEmpty()) {
      MakeEdit(FModel.TypingEdit(text));
    }
    Event->acceptProposedAction();
  });
}

void TEditBox::contextMenuEvent(QContextMenuEvent* Event) {
  const TTextMenu menu{
      "QLineEdit",       IsUndoAvailable(),
      IsRedoAvailable(), HasSelection(),
      !Text().isEmpty(), MenuActions(this, [this] { RemoveSelection(TEditKind::ekEdit); })};
  RunTextMenu(this, Event->globalPos(), menu, FSteps);
}

void TEditBox::focusInEvent(QFocusEvent* Event) {
  if ((Event->reason() == Qt::TabFocusReason || Event->reason() == Qt::BacktabFocusReason ||
       Event->reason() == Qt::ShortcutFocusReason) &&
      !HasSelection()) {
    SelectAll();
  }
  ShowCaret();
  update();
  QWidget::focusInEvent(Event);
}

void TEditBox::focusOutEvent(QFocusEvent* Event) {
  if (Event->reason() != Qt::PopupFocusReason) {
    EndComposition();  // a composition does not wait for the focus to come back
  }
  if (Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason) {
    FModel.MoveCursor(CursorPosition(), false);  // leaving by Tab or click deselects
  }
  FCaret.Hide();
  update();
  QWidget::focusOutEvent(Event);
}

void TEditBox::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange ||
      Event->type() == QEvent::LayoutDirectionChange) {
    FStretch.Invalidate();
  }
  if (Event->type() == QEvent::StyleChange) {
    FQuickSelectionThreshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  }
  update();
  QWidget::changeEvent(Event);
}

void TEditBox::resizeEvent(QResizeEvent* Event) {
  FStretch.Invalidate();
  QWidget::resizeEvent(Event);
}
