#include "edit_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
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

#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "text_input.h"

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

TEditBox::TEditBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  FModel.OnChange = [this](qsizetype position, const QString& removed, const QString& inserted) {
    TextChanged(position, removed, inserted);
  };
}

TEditBox::~TEditBox() = default;

void TEditBox::Dispatch(const std::function<void()>& action) const {
  if (FServices.Dispatch) {
    FServices.Dispatch(action);
  } else {
    action();
  }
}

void TEditBox::SetText(const QString& text) {
  FModel.SetText(text);
  FStretch.ResetScroll();
  Changed(true);
}

void TEditBox::SetFlat(bool flat) {
  FFlat = flat;
  FStretch.Invalidate();
  update();
}

void TEditBox::SetCursorPosition(qsizetype position) {
  MoveCursor(position, false);
}

void TEditBox::SetSelection(qsizetype anchor, qsizetype cursor) {
  EndComposition();
  FModel.SetSelection(anchor, cursor);
  Changed(false);
}

void TEditBox::SelectAll() {
  // The stock line edit selects all by moving its caret from the start, which ends a run.
  if (!Text().isEmpty()) {
    FModel.Separate();
  }
  SetSelection(0, Text().size());
  ShareSelection();
}

void TEditBox::Insert(const QString& text) {
  Replace(SelectionStart(), SelectionEnd(), text, TEditKind::Typing);
}

void TEditBox::Remove(qsizetype start, qsizetype end) {
  Replace(start, end, QString(), TEditKind::Edit);
}

void TEditBox::Cut() {
  if (HasSelection()) {
    Copy();
    RemoveSelection(TEditKind::Delete);
  }
}

void TEditBox::Copy() const {
  if (HasSelection()) {
    Dispatch([this] {
      if (FServices.CheckMemory) {
        FServices.CheckMemory(BytesFor(static_cast<std::size_t>(SelectionEnd() - SelectionStart()),
                                       kPlainTextCopyBytesPerUnit));
      }
      OfferText(SelectedText());
    });
  }
}

void TEditBox::Paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TEditBox::PasteFrom(QClipboard::Mode mode) {
  // Running out while the toolkit fetches the text is reported too; the box is unchanged.
  Dispatch([this, mode] {
    const QString text = ClipboardText(mode);
    if (!text.isEmpty() || HasSelection()) {
      Replace(SelectionStart(), SelectionEnd(), text, TEditKind::Edit);
    }
  });
}

void TEditBox::Undo() {
  FModel.Undo();
  Changed(true);
}

void TEditBox::Redo() {
  FModel.Redo();
  Changed(true);
}

void TEditBox::Replace(qsizetype start, qsizetype end, const QString& with, TEditKind kind) {
  start = std::clamp<qsizetype>(start, 0, Text().size());
  end = std::clamp<qsizetype>(end, start, Text().size());
  if (start == end && with.isEmpty()) {
    return;
  }
  // Every block the edit needs is checked before the text or its history changes, so running
  // out of memory is one reported step that leaves the box as it was.
  Dispatch([&] {
    if (FServices.CheckMemory) {
      const bool whole = start == 0 && end == Text().size();
      // Replacing the whole text shares both texts; anything else copies the text and what it
      // loses, and an edit that joins the last step copies that step.
      const qsizetype joined = FModel.JoinUnits(start, end, kind);
      FServices.CheckMemory(BytesFor(
          static_cast<std::size_t>(whole ? 0
                                         : Text().size() + with.size() + (end - start) + joined),
          sizeof(QChar)));
    }
    FModel.Replace(start, end, with, kind);
    Changed(true);
  });
}

void TEditBox::RemoveSelection(TEditKind kind) {
  Replace(SelectionStart(), SelectionEnd(), QString(), kind);
}

void TEditBox::TextChanged(qsizetype position, const QString& removed, const QString& inserted) {
  FRightToLeft = Text().isRightToLeft();  // up to the first strong character
  FStretch.TextChanged(position, removed.size(), inserted.size());
  if (!QAccessible::isActive()) {
    return;
  }
  if (!removed.isEmpty()) {
    QAccessibleTextRemoveEvent event(this, static_cast<int>(position), removed);
    QAccessible::updateAccessibility(&event);
  }
  if (!inserted.isEmpty()) {
    QAccessibleTextInsertEvent event(this, static_cast<int>(position), inserted);
    QAccessible::updateAccessibility(&event);
  }
}

void TEditBox::MoveCursor(qsizetype position, bool select) {
  EndComposition();
  FModel.MoveCursor(position, select);
  Changed(false);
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

void TEditBox::Changed(bool textChanged) {
  FStretch.Invalidate();
  ShowCaret();
  update();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  if (QAccessible::isActive()) {
    if (!textChanged && HasSelection()) {
      QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                          static_cast<int>(SelectionEnd()));
      event.setCursorPosition(static_cast<int>(CursorPosition()));
      QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(this, static_cast<int>(CursorPosition()));
    QAccessible::updateAccessibility(&event);
  }
}

void TEditBox::ShareSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const auto units = static_cast<std::size_t>(SelectionEnd() - SelectionStart());
  // Offered to other programs unasked, so when memory is short it is not offered, rather
  // than refused with a box.
  if (HasSelection() && clipboard->supportsSelection() &&
      (!FServices.MemoryFits ||
       FServices.MemoryFits(BytesFor(units, kPlainTextCopyBytesPerUnit)))) {
    Dispatch([this] { OfferText(SelectedText(), QClipboard::Selection); });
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
  source.RightToLeft = FRightToLeft;
  source.AlignRight = FRightToLeft;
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

qsizetype TEditBox::PositionAt(QPoint point) {
  EnsureLayout();
  return FStretch.PositionAtX(point.x() - LineRect().left(), CursorPosition(), FPreedit.size());
}

QRect TEditBox::CharacterRect(qsizetype position) {
  EnsureLayout();
  const QRectF unit = FStretch.UnitRect(position);
  if (unit.isNull()) {
    return {};
  }
  return QRect(LineRect().left() + qRound(unit.left()), TextTop(), qMax(1, qRound(unit.width())),
               QFontMetrics(font()).height());
}

bool TEditBox::InPreedit(QPoint point) {
  if (FPreedit.isEmpty()) {
    return false;
  }
  EnsureLayout();
  const int at =
      FStretch.Layout().lineAt(0).xToCursor(point.x() - LineRect().left() + FStretch.Scroll()) -
      static_cast<int>(CursorPosition() - FStretch.StretchStart());
  if (at < 0 || at > FPreedit.size()) {
    return false;
  }
  FPreeditClick = at;
  return true;
}

void TEditBox::ShowCaret() {
  FCaretShown = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash >= 2) {
    FBlink.start(flash / 2, this);
  } else {
    FBlink.stop();
  }
}

void TEditBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() == FBlink.timerId()) {
    FCaretShown = !FCaretShown;
    EnsureLayout();
    const int x =
        LineRect().left() + qRound(FStretch.CursorX(CursorPosition(), FPreeditLook.Cursor));
    // The caret takes the height of the font its character is drawn from, which a fallback
    // font makes taller than the box's own; the whole column is repainted.
    update(QRect(x - 5, 0, CaretWidth() + 10, height()));
  } else {
    QWidget::timerEvent(event);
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

bool TEditBox::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the box acts on are its own, not a window shortcut's.
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsTypedText(key) || key == QKeySequence::Copy || key == QKeySequence::Paste ||
        key == QKeySequence::Cut || key == QKeySequence::Undo || key == QKeySequence::Redo ||
        key == QKeySequence::SelectAll || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
        key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
        key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void TEditBox::keyPressEvent(QKeyEvent* event) {
  const auto move = [this](qsizetype position, bool select) {
    MoveCursor(position, select);
    if (select) {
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
  if (event == QKeySequence::MoveToNextChar) {
    move(collapse ? SelectionEnd() : rightChar(), false);
  } else if (event == QKeySequence::MoveToPreviousChar) {
    move(collapse ? SelectionStart() : leftChar(), false);
  } else if (event == QKeySequence::SelectNextChar) {
    move(rightChar(), true);
  } else if (event == QKeySequence::SelectPreviousChar) {
    move(leftChar(), true);
  } else if (event == QKeySequence::MoveToNextWord) {
    move(rightWord(), false);
  } else if (event == QKeySequence::MoveToPreviousWord) {
    move(leftWord(), false);
  } else if (event == QKeySequence::SelectNextWord) {
    move(rightWord(), true);
  } else if (event == QKeySequence::SelectPreviousWord) {
    move(leftWord(), true);
  } else if (event == QKeySequence::MoveToStartOfLine ||
             event == QKeySequence::MoveToStartOfBlock ||
             event == QKeySequence::MoveToStartOfDocument) {
    move(0, false);
  } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock ||
             event == QKeySequence::MoveToEndOfDocument) {
    move(Text().size(), false);
  } else if (event == QKeySequence::SelectStartOfLine ||
             event == QKeySequence::SelectStartOfBlock ||
             event == QKeySequence::SelectStartOfDocument) {
    move(0, true);
  } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock ||
             event == QKeySequence::SelectEndOfDocument) {
    move(Text().size(), true);
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::Copy) {
    Copy();
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event == QKeySequence::Paste) {
    Paste();
  } else if (event == QKeySequence::Undo) {
    Undo();
  } else if (event == QKeySequence::Redo) {
    Redo();
  } else if (event == QKeySequence::DeleteStartOfWord ||
             (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::ControlModifier)) {
    // The word is selected, then removed: undoing it selects it again. A selection goes
    // whole, as in later versions of the stock line edit (Qt 6.4's moves it by a word first).
    if (!HasSelection()) {
      MoveCursor(FModel.PreviousWord(cursor), true);
    }
    RemoveSelection(TEditKind::Delete);
  } else if (event == QKeySequence::DeleteEndOfWord ||
             (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier)) {
    if (!HasSelection()) {
      MoveCursor(FModel.NextWord(cursor), true);
    }
    RemoveSelection(TEditKind::Delete);
  } else if (event == QKeySequence::Delete) {
    if (HasSelection()) {
      RemoveSelection(TEditKind::Delete);
    } else {
      Replace(cursor, FModel.NextCharacter(cursor), QString(), TEditKind::Delete);
    }
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (HasSelection()) {
      RemoveSelection(TEditKind::Backspace);
    } else {
      Replace(FModel.BackspaceStart(cursor), cursor, QString(), TEditKind::Backspace);
    }
  } else if (IsTypedText(event)) {
    Replace(SelectionStart(), SelectionEnd(), event->text(), TEditKind::Typing);
  } else {
    event->ignore();  // Enter, Escape, function keys: for the window
    return;
  }
  event->accept();
}

void TEditBox::inputMethodEvent(QInputMethodEvent* event) {
  const QString& commit = event->commitString();
  const bool input =
      !commit.isEmpty() || event->replacementLength() > 0 || event->preeditString() != FPreedit;
  if (input && HasSelection()) {
    // Text being composed replaces the selection; a commit joins the removal as one step.
    RemoveSelection(TEditKind::Delete);
  }
  if (!commit.isEmpty() || event->replacementLength() > 0) {
    const qsizetype cursor = CursorPosition();
    const qsizetype start =
        std::clamp<qsizetype>(cursor + event->replacementStart(), 0, Text().size());
    const qsizetype end =
        std::clamp<qsizetype>(start + event->replacementLength(), start, Text().size());
    if (start < end) {
      // The range replaced is selected first, as the stock line edit does: undo selects it.
      FModel.SetSelection(end, start);
    }
    Replace(start, end, commit, TEditKind::Typing);
    if (commit.isEmpty()) {
      // Only removed: the caret stays with the text it was at.
      const qsizetype at = cursor - std::clamp<qsizetype>(cursor - start, 0, end - start);
      FModel.SetSelection(at, at);
    }
  }
  FPreedit = event->preeditString();
  const qsizetype imStart = std::max<qsizetype>(0, CursorPosition() - kSurrounding);
  FPreeditLook = PreeditAttributes(*event);
  if (FPreeditLook.Selection) {
    const auto [start, length] = *FPreeditLook.Selection;
    FModel.SetSelection(imStart + start, imStart + start + length);
    Changed(false);
  }
  if (FPreedit.isEmpty()) {
    FPreeditLook.Cursor = 0;
  }
  FStretch.Invalidate();
  update();
  event->accept();
}

QVariant TEditBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<TEditBox*>(this);
  const qsizetype cursor = CursorPosition();
  const qsizetype anchor = FModel.Anchor();
  const qsizetype imStart = std::max<qsizetype>(0, cursor - kSurrounding);
  const qsizetype imEnd = std::min(Text().size(), cursor + kSurrounding);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      self->EnsureLayout();
      const qsizetype at = query == Qt::ImCursorRectangle ? cursor : anchor;
      // Inside the composition, where the input method put its caret, so that its candidates
      // follow it.
      const int preedit = query == Qt::ImCursorRectangle ? FPreeditLook.Cursor : 0;
      const int x = LineRect().left() + qRound(FStretch.CursorX(at, preedit));
      return QRect(x, TextTop(), 1, QFontMetrics(font()).height());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(cursor - imStart);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(anchor, imStart, imEnd) - imStart);
    case Qt::ImSurroundingText:
      return Text().mid(imStart, imEnd - imStart);
    case Qt::ImTextBeforeCursor:
      return Text().mid(imStart, cursor - imStart);
    case Qt::ImTextAfterCursor:
      return Text().mid(cursor, imEnd - cursor);
    case Qt::ImCurrentSelection:
      return SelectedText();
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(cursor);
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    case Qt::ImReadOnly:
      return false;
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void TEditBox::paintEvent(QPaintEvent* event) {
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
  const QRect clip = line.intersected(event->rect());
  painter.setClipRect(clip);
  const QPointF origin(line.left() - FStretch.Scroll(), TextTop());
  QList<QTextLayout::FormatRange> selections;
  const qsizetype start = std::max(SelectionStart(), stretchStart);
  const qsizetype end = std::min(SelectionEnd(), stretchEnd);
  if (start < end) {
    QTextLayout::FormatRange range;
    const int preedit = FPreedit.size();
    range.start = static_cast<int>(start - stretchStart) + (start > cursor ? preedit : 0);
    range.length =
        static_cast<int>(end - stretchStart) + (end > cursor ? preedit : 0) - range.start;
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selections.append(range);
  }
  painter.setPen(palette().color(QPalette::Text));
  layout.draw(&painter, origin, selections, clip);
  if (hasFocus() && FCaretShown && FPreeditLook.CursorShown) {
    layout.drawCursor(&painter, origin,
                      static_cast<int>(cursor - stretchStart) + FPreeditLook.Cursor, CaretWidth());
  }
  if (FDropPosition >= stretchStart && FDropPosition <= stretchEnd) {
    layout.drawCursor(&painter, origin, static_cast<int>(FDropPosition - stretchStart),
                      CaretWidth());
  }
}

void TEditBox::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (InPreedit(point)) {
    return;  // the input method's, on release
  }
  if (event->button() == Qt::LeftButton) {
    if (FTripleClick.IsThirdPress(point)) {
      SelectAll();
      return;
    }
    const qsizetype position = PositionAt(point);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!shift && HasSelection() && position >= SelectionStart() && position < SelectionEnd()) {
      FDragPending = true;  // a press inside the selection may start dragging it
      FDragStart = point;
      return;
    }
    FSelectingWords = false;
    MoveCursor(position, shift);
  } else if (event->button() == Qt::MiddleButton) {
    if (QGuiApplication::clipboard()->supportsSelection()) {
      MoveCursor(PositionAt(point), false);
      PasteFrom(QClipboard::Selection);
    }
  }
}

void TEditBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    return;
  }
  const QPoint point = event->position().toPoint();
  if (InPreedit(point)) {
    return;
  }
  if (FDragPending) {
    if ((point - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
      StartDrag();
    }
    return;
  }
  const qsizetype position = PositionAt(point);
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
}

void TEditBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (InPreedit(point)) {
    if (event->button() == Qt::LeftButton) {
      QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, FPreeditClick);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (FDragPending) {
    FDragPending = false;
    MoveCursor(PositionAt(point), false);
  }
  FSelectingWords = false;
  ShareSelection();
}

void TEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const QPoint point = event->position().toPoint();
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
}

void TEditBox::StartDrag() {
  FDragPending = false;
  const qsizetype start = SelectionStart();
  const qsizetype end = SelectionEnd();
  auto* drag = new QDrag(this);
  drag->setMimeData(NewTextMimeData(SelectedText()));
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
  // A drop on the box itself has moved the text already.
  if (action == Qt::MoveAction && drag->target() != this && end <= Text().size()) {
    Remove(start, end);
  }
}

void TEditBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) {
    event->acceptProposedAction();
  }
}

void TEditBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) {
    return;
  }
  FDropPosition = PositionAt(event->position().toPoint());
  update();
  event->acceptProposedAction();
}

void TEditBox::dragLeaveEvent(QDragLeaveEvent*) {
  FDropPosition = -1;
  update();
}

void TEditBox::dropEvent(QDropEvent* event) {
  FDropPosition = -1;
  if (!event->mimeData()->hasText()) {
    return;
  }
  const qsizetype at = PositionAt(event->position().toPoint());
  const QString text = event->mimeData()->text();
  if (event->source() == this && event->dropAction() == Qt::MoveAction) {
    const qsizetype start = SelectionStart();
    const qsizetype end = SelectionEnd();
    const qsizetype length = end - start;
    if (at < start) {
      // One step of the history: the stretch from the drop point to the selection's end.
      Replace(at, end, text + Text().mid(at, start - at), TEditKind::Edit);
      SetSelection(at, at + length);
    } else if (at > end) {
      Replace(start, at, Text().mid(end, at - end) + text, TEditKind::Edit);
      SetSelection(at - length, at);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    MoveCursor(at, false);
    Insert(text);
    SetSelection(at, at + text.size());
    event->acceptProposedAction();
  }
  setFocus(Qt::MouseFocusReason);
}

void TEditBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto then) {
    QAction* action = menu.addAction(MenuText("QLineEdit", text, key), this, then);
    action->setEnabled(enabled);
  };
  // That text is offered is enough to offer Paste: reading it could take more than is left.
  const bool clip = ClipboardHasText();
  add("&Undo", QKeySequence::Undo, IsUndoAvailable(), [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, IsRedoAvailable(), [this] { Redo(); });
  menu.addSeparator();
  add("Cu&t", QKeySequence::Cut, HasSelection(), [this] { Cut(); });
  add("&Copy", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, clip, [this] { Paste(); });
  QAction* remove = menu.addAction(QCoreApplication::translate("QLineEdit", "Delete"), this,
                                   [this] { RemoveSelection(TEditKind::Edit); });
  remove->setEnabled(HasSelection());
  menu.addSeparator();
  add("Select All", QKeySequence::SelectAll, !Text().isEmpty(), [this] { SelectAll(); });
  menu.exec(event->globalPos());
}

void TEditBox::focusInEvent(QFocusEvent* event) {
  if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
       event->reason() == Qt::ShortcutFocusReason) &&
      !HasSelection()) {
    SelectAll();
  }
  ShowCaret();
  update();
  QWidget::focusInEvent(event);
}

void TEditBox::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason) {
    EndComposition();  // a composition does not wait for the focus to come back
  }
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    FModel.MoveCursor(CursorPosition(), false);  // leaving by Tab or click deselects
  }
  FBlink.stop();
  FCaretShown = false;
  update();
  QWidget::focusOutEvent(event);
}

void TEditBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    FStretch.Invalidate();
  }
  update();
  QWidget::changeEvent(event);
}

void TEditBox::resizeEvent(QResizeEvent* event) {
  FStretch.Invalidate();
  QWidget::resizeEvent(event);
}
