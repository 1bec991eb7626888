#include "edit_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <cstdlib>

#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/widgetset.h"
#include "qt_application.h"

namespace {

// Units laid out beyond the visible stretch on either side, besides one per pixel of width.
constexpr qsizetype kReach = 512;
// Units of text an input method is shown on either side of the caret.
constexpr qsizetype kSurrounding = 256;
// The line edit's own margins inside its frame.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

bool ContinuesCluster(QChar c) {
  return c.isLowSurrogate() || c.isMark() || c == QChar(0x200D);
}

class TEditBoxAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
 public:
  explicit TEditBoxAccessible(TEditBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? Box()->Text() : QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      Box()->SelectAll();
      Box()->Insert(text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    return s;
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && Box()->HasSelection()) {
      *start = static_cast<int>(Box()->SelectionStart());
      *end = static_cast<int>(Box()->SelectionEnd());
    }
  }
  int selectionCount() const override { return Box()->HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { Box()->SetSelection(start, end); }
  void removeSelection(int) override { Box()->SetCursorPosition(Box()->CursorPosition()); }
  void setSelection(int, int start, int end) override { Box()->SetSelection(start, end); }
  int cursorPosition() const override { return static_cast<int>(Box()->CursorPosition()); }
  void setCursorPosition(int position) override { Box()->SetCursorPosition(position); }
  QString text(int start, int end) const override { return Box()->Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Box()->Text().size()); }
  QRect characterRect(int offset) const override {
    const QRect r = Box()->CharacterRect(offset);
    return r.isValid() ? r.translated(Box()->mapToGlobal(QPoint(0, 0))) : QRect();
  }
  int offsetAtPoint(const QPoint& point) const override {
    return static_cast<int>(Box()->PositionAt(Box()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int, int end) override { Box()->SetCursorPosition(end); }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  void deleteText(int start, int end) override { Box()->Remove(start, end); }
  void insertText(int offset, const QString& text) override {
    Box()->SetCursorPosition(offset);
    Box()->Insert(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    Box()->SetSelection(start, end);
    Box()->Insert(text);
  }

 private:
  TEditBox* Box() const { return static_cast<TEditBox*>(widget()); }
};

QAccessibleInterface* EditBoxAccessible(const QString&, QObject* object) {
  auto* box = dynamic_cast<TEditBox*>(object);
  return box ? new TEditBoxAccessible(box) : nullptr;
}

// As a line edit takes typed text: printable, formatting or private-use, never a control chord.
bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) {
    return false;
  }
  const QChar c = text.at(0);
  if (c.category() == QChar::Other_Format) {
    return true;
  }
  if (event->modifiers() == Qt::ControlModifier ||
      event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

QString MenuText(const char* text, QKeySequence::StandardKey key) {
  // Qt's own line edit texts, so Qt's translations serve them.
  QString s = QCoreApplication::translate("QLineEdit", text);
  const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
  if (!shortcut.isEmpty()) {
    s += u'\t' + shortcut;
  }
  return s;
}

}  // namespace

TEditBox::TEditBox(QWidget* parent) : QWidget(parent) {
  static const bool accessibleInstalled = (QAccessible::installFactory(EditBoxAccessible), true);
  (void)accessibleInstalled;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  FLayout.setCacheEnabled(true);
}

TEditBox::~TEditBox() = default;

void TEditBox::SetText(const QString& text) {
  const QString old = FText;
  FText = text;
  FHistory.clear();
  FDone = 0;
  FTypingOpen = false;
  FCursor = FAnchor = FText.size();
  FRightToLeft = FText.isRightToLeft();
  FViewPosition = 0;
  FViewOffset = 0;
  NotifyAccessibility(0, old, FText);
  Changed(true);
}

void TEditBox::SetFlat(bool flat) {
  FFlat = flat;
  FLayoutDirty = true;
  update();
}

void TEditBox::SetCursorPosition(qsizetype position) {
  MoveCursor(std::clamp<qsizetype>(position, 0, FText.size()), false);
}

QString TEditBox::SelectedText() const {
  return FText.mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TEditBox::SetSelection(qsizetype anchor, qsizetype cursor) {
  FAnchor = std::clamp<qsizetype>(anchor, 0, FText.size());
  MoveCursor(std::clamp<qsizetype>(cursor, 0, FText.size()), true);
}

void TEditBox::SelectAll() {
  SetSelection(0, FText.size());
  ShareSelection();
}

void TEditBox::Insert(const QString& text) {
  Replace(SelectionStart(), SelectionEnd(), text, TKind::Edit);
}

void TEditBox::Remove(qsizetype start, qsizetype end) {
  start = std::clamp<qsizetype>(start, 0, FText.size());
  end = std::clamp<qsizetype>(end, start, FText.size());
  Replace(start, end, QString(), TKind::Edit);
}

void TEditBox::Cut() {
  if (HasSelection()) {
    Copy();
    Insert(QString());
  }
}

void TEditBox::Copy() const {
  if (HasSelection()) {
    DispatchUserEvent([this] {
      CheckMemoryFor(BytesFor(static_cast<std::size_t>(SelectionEnd() - SelectionStart()),
                              TextStepCost::PlainTextCopy));
      OfferText(SelectedText());
    });
  }
}

void TEditBox::Paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TEditBox::PasteFrom(QClipboard::Mode mode) {
  // Running out while the toolkit fetches the text is reported too; the box is unchanged.
  DispatchUserEvent([this, mode] {
    const QString text = ClipboardText(mode);
    if (!text.isEmpty() || HasSelection()) {
      Insert(text);
    }
  });
}

void TEditBox::Undo() {
  if (FDone == 0) {
    return;
  }
  const TStep& step = FHistory[--FDone];
  Apply(step.Position, step.Inserted, step.Removed);
  FCursor = std::min(step.CursorBefore, FText.size());
  FAnchor = std::min(step.AnchorBefore, FText.size());
  FTypingOpen = false;
  Changed(true);
}

void TEditBox::Redo() {
  if (FDone == FHistory.size()) {
    return;
  }
  const TStep& step = FHistory[FDone++];
  Apply(step.Position, step.Removed, step.Inserted);
  FCursor = FAnchor = step.Position + step.Inserted.size();
  FTypingOpen = false;
  Changed(true);
}

void TEditBox::Replace(qsizetype start, qsizetype end, const QString& with, TKind kind) {
  if (start == end && with.isEmpty()) {
    return;
  }
  // Every block the edit needs is taken before the text or its history changes, so running
  // out of memory is one reported step that leaves the box as it was.
  DispatchUserEvent([&] {
    const bool whole = start == 0 && end == FText.size();
    // Replacing the whole text shares both texts; anything else copies the text and what it loses.
    CheckMemoryFor(
        BytesFor(static_cast<std::size_t>(whole ? 0 : FText.size() + with.size() + (end - start)),
                 sizeof(QChar)));
    const bool typing = kind == TKind::Typing;
    TStep* last = FDone == 0 ? nullptr : &FHistory[FDone - 1];
    const bool joins = typing && FTypingOpen && last && last->Typing && start == end &&
                       last->Position + last->Inserted.size() == start;
    QString removed = FText.mid(start, end - start);
    QString joined = joins ? last->Inserted + with : QString();
    FHistory.reserve(FDone + 1);
    const qsizetype cursorBefore = FCursor;
    const qsizetype anchorBefore = FAnchor;
    Apply(start, removed, with);
    FHistory.resize(FDone);  // what could be redone is gone; none of this allocates
    if (joins) {
      FHistory.back().Inserted = std::move(joined);
    } else {
      FHistory.push_back({start, std::move(removed), with, cursorBefore, anchorBefore, typing});
      FDone = FHistory.size();
    }
    FCursor = FAnchor = start + with.size();
    FTypingOpen = typing;
    Changed(true);
  });
}

void TEditBox::Apply(qsizetype position, const QString& removed, const QString& inserted) {
  const qsizetype count = removed.size();
  if (position == 0 && count == FText.size()) {
    FText = inserted;  // shares the pasted text rather than copying it
  } else {
    FText.replace(position, count, inserted);
  }
  FRightToLeft = FText.isRightToLeft();  // up to the first strong character
  if (FViewPosition >= position + count) {
    FViewPosition += inserted.size() - count;
  } else if (FViewPosition > position) {
    FViewPosition = position;
  }
  NotifyAccessibility(position, removed, inserted);
}

void TEditBox::NotifyAccessibility(qsizetype position, const QString& removed,
                                   const QString& inserted) {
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
  FCursor = position;
  if (!select) {
    FAnchor = position;
  }
  FTypingOpen = false;
  Changed(false);
}

void TEditBox::Changed(bool textChanged) {
  FLayoutDirty = true;
  ShowCaret();
  update();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  if (QAccessible::isActive()) {
    if (!textChanged) {
      if (HasSelection()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                            static_cast<int>(SelectionEnd()));
        event.setCursorPosition(static_cast<int>(FCursor));
        QAccessible::updateAccessibility(&event);
      }
    }
    QAccessibleTextCursorEvent event(this, static_cast<int>(FCursor));
    QAccessible::updateAccessibility(&event);
  }
}

void TEditBox::ShareSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const auto units = static_cast<std::size_t>(SelectionEnd() - SelectionStart());
  // Offered to other programs unasked, so when memory is short it is not offered, rather
  // than refused with a box.
  if (HasSelection() && clipboard->supportsSelection() &&
      MemoryFits(BytesFor(units, TextStepCost::PlainTextCopy))) {
    DispatchUserEvent([this] { OfferText(SelectedText(), QClipboard::Selection); });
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

void TEditBox::EnsureLayout() {
  if (!FLayoutDirty) {
    return;
  }
  FLayoutDirty = false;
  const qsizetype size = FText.size();
  const qsizetype reach = kReach + width();
  FViewPosition = std::min(FViewPosition, size);
  const bool rtl = FRightToLeft;
  if (std::abs(FCursor - FViewPosition) > reach) {
    // A jump: the caret shows at the edge it travelled toward.
    const bool forward = FCursor > FViewPosition;
    FViewPosition = FCursor;
    FViewOffset = forward != rtl ? -(LineRect().width() - 1) : 0;
  }
  qsizetype start = std::max<qsizetype>(0, std::min(FCursor, FViewPosition) - reach);
  qsizetype end = std::min(size, std::max(FCursor, FViewPosition) + reach);
  for (int i = 0; i < 32 && start > 0 && ContinuesCluster(FText.at(start)); ++i) {
    --start;
  }
  for (int i = 0; i < 32 && end < size && ContinuesCluster(FText.at(end)); ++i) {
    ++end;
  }
  FWindowStart = start;
  FWindowEnd = end;

  // Break units and controls show as spaces, as in Qt's line edit.
  QString shown = FText.mid(start, end - start);
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
      c = u' ';
    }
  }
  FLayout.clearLayout();
  FLayout.setText(shown);
  FLayout.setFont(font());
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  FLayout.setTextOption(option);
  FLayout.setPreeditArea(FPreedit.isEmpty() ? -1 : static_cast<int>(FCursor - start), FPreedit);
  QList<QTextLayout::FormatRange> formats = FPreeditFormats;
  for (QTextLayout::FormatRange& range : formats) {
    range.start += static_cast<int>(FCursor - start);
  }
  FLayout.setFormats(formats);
  FLayout.beginLayout();
  FLayout.createLine();
  FLayout.endLayout();
  EnsureVisibleCursor();
}

void TEditBox::EnsureVisibleCursor() {
  const QTextLine line = FLayout.lineAt(0);
  const int width = LineRect().width();
  const bool rtl = FLayout.textOption().textDirection() == Qt::RightToLeft;
  const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  const int cix = qRound(line.cursorToX(static_cast<int>(FCursor - FWindowStart) + FPreeditCursor));
  const int used = qRound(line.naturalTextWidth()) + 1 + caretWidth;
  const bool leftEnd = rtl ? FWindowEnd == FText.size() : FWindowStart == 0;
  const bool rightEnd = rtl ? FWindowStart == 0 : FWindowEnd == FText.size();
  int scroll = qRound(line.cursorToX(static_cast<int>(FViewPosition - FWindowStart))) + FViewOffset;
  if (leftEnd && rightEnd && used <= width) {
    scroll = rtl ? used - width + 1 : 0;  // all of it fits: aligned to the start edge
  } else if (cix - scroll >= width) {
    scroll = cix - width + 1;
  } else if (cix - scroll < 0) {
    scroll = cix;
  } else if (rightEnd && used - scroll < width) {
    scroll = used - width + 1;
  } else if (leftEnd && scroll < 0) {
    scroll = 0;
  }
  FScroll = scroll;
  if (FPreedit.isEmpty()) {
    const int at = line.xToCursor(scroll, QTextLine::CursorOnCharacter);
    FViewPosition = FWindowStart + at;
    FViewOffset = scroll - qRound(line.cursorToX(at));
  }
}

qsizetype TEditBox::PositionAtX(int x) {
  EnsureLayout();
  const int at = FLayout.lineAt(0).xToCursor(x - LineRect().left() + FScroll,
                                             QTextLine::CursorBetweenCharacters);
  qsizetype position = FWindowStart + at;
  if (!FPreedit.isEmpty() && position > FCursor) {
    position = std::max(FCursor, position - FPreedit.size());
  }
  return std::clamp(position, FWindowStart, FWindowEnd);
}

qsizetype TEditBox::PositionAt(QPoint point) {
  return PositionAtX(point.x());
}

QRect TEditBox::CharacterRect(qsizetype position) {
  EnsureLayout();
  if (position < FWindowStart || position >= FWindowEnd) {
    return {};
  }
  const QTextLine line = FLayout.lineAt(0);
  const int at = static_cast<int>(position - FWindowStart);
  const qreal x1 = line.cursorToX(at);
  const qreal x2 = line.cursorToX(FLayout.nextCursorPosition(at));
  const int left = LineRect().left() - FScroll + qRound(std::min(x1, x2));
  return QRect(left, TextTop(), qMax(1, qRound(std::abs(x2 - x1))), QFontMetrics(font()).height());
}

qsizetype TEditBox::NextPosition(qsizetype position, QTextLayout::CursorMode mode) {
  EnsureLayout();
  if (position < FWindowStart || position >= FWindowEnd) {
    return std::min(position + 1, FText.size());
  }
  return FWindowStart + FLayout.nextCursorPosition(static_cast<int>(position - FWindowStart), mode);
}

qsizetype TEditBox::PreviousPosition(qsizetype position, QTextLayout::CursorMode mode) {
  EnsureLayout();
  if (position <= FWindowStart || position > FWindowEnd) {
    return std::max<qsizetype>(position - 1, 0);
  }
  return FWindowStart +
         FLayout.previousCursorPosition(static_cast<int>(position - FWindowStart), mode);
}

qsizetype TEditBox::WordStart(qsizetype position) {
  return PreviousPosition(position, QTextLayout::SkipWords);
}

qsizetype TEditBox::WordEnd(qsizetype position) {
  return NextPosition(position, QTextLayout::SkipWords);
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
    const QTextLine line = FLayout.lineAt(0);
    const int x = LineRect().left() - FScroll +
                  qRound(line.cursorToX(static_cast<int>(FCursor - FWindowStart) + FPreeditCursor));
    update(QRect(x - 2, TextTop(), 5, QFontMetrics(font()).height()));
  } else if (event->timerId() == FTripleClick.timerId()) {
    FTripleClick.stop();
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
  // A selection collapses toward the arrow when moving without shift, as in Qt's line edit.
  if (event == QKeySequence::MoveToNextChar) {
    move(HasSelection() ? SelectionEnd() : NextPosition(FCursor, QTextLayout::SkipCharacters),
         false);
  } else if (event == QKeySequence::MoveToPreviousChar) {
    move(HasSelection() ? SelectionStart() : PreviousPosition(FCursor, QTextLayout::SkipCharacters),
         false);
  } else if (event == QKeySequence::SelectNextChar) {
    move(NextPosition(FCursor, QTextLayout::SkipCharacters), true);
  } else if (event == QKeySequence::SelectPreviousChar) {
    move(PreviousPosition(FCursor, QTextLayout::SkipCharacters), true);
  } else if (event == QKeySequence::MoveToNextWord) {
    move(WordEnd(FCursor), false);
  } else if (event == QKeySequence::MoveToPreviousWord) {
    move(WordStart(FCursor), false);
  } else if (event == QKeySequence::SelectNextWord) {
    move(WordEnd(FCursor), true);
  } else if (event == QKeySequence::SelectPreviousWord) {
    move(WordStart(FCursor), true);
  } else if (event == QKeySequence::MoveToStartOfLine ||
             event == QKeySequence::MoveToStartOfBlock ||
             event == QKeySequence::MoveToStartOfDocument) {
    move(0, false);
  } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock ||
             event == QKeySequence::MoveToEndOfDocument) {
    move(FText.size(), false);
  } else if (event == QKeySequence::SelectStartOfLine ||
             event == QKeySequence::SelectStartOfBlock ||
             event == QKeySequence::SelectStartOfDocument) {
    move(0, true);
  } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock ||
             event == QKeySequence::SelectEndOfDocument) {
    move(FText.size(), true);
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
    Remove(HasSelection() ? SelectionStart() : WordStart(FCursor),
           HasSelection() ? SelectionEnd() : FCursor);
  } else if (event == QKeySequence::DeleteEndOfWord ||
             (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier)) {
    Remove(HasSelection() ? SelectionStart() : FCursor,
           HasSelection() ? SelectionEnd() : WordEnd(FCursor));
  } else if (event == QKeySequence::Delete) {
    Remove(HasSelection() ? SelectionStart() : FCursor,
           HasSelection() ? SelectionEnd() : NextPosition(FCursor, QTextLayout::SkipCharacters));
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (HasSelection()) {
      Insert(QString());
    } else if (FCursor > 0) {
      // One unit back, or a whole surrogate pair; a combining mark goes alone.
      qsizetype start = FCursor - 1;
      if (start > 0 && FText.at(start).isLowSurrogate() && FText.at(start - 1).isHighSurrogate()) {
        --start;
      }
      Remove(start, FCursor);
    }
  } else if (IsTypedText(event)) {
    Replace(SelectionStart(), SelectionEnd(), event->text(), TKind::Typing);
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
    Insert(QString());  // text being composed replaces the selection
  }
  if (!commit.isEmpty() || event->replacementLength() > 0) {
    const qsizetype start =
        std::clamp<qsizetype>(FCursor + event->replacementStart(), 0, FText.size());
    const qsizetype end =
        std::clamp<qsizetype>(start + event->replacementLength(), start, FText.size());
    Replace(start, end, commit, TKind::Typing);
  }
  FPreedit = event->preeditString();
  FPreeditFormats.clear();
  FPreeditCursor = 0;
  FPreeditCursorShown = true;
  const qsizetype imStart = std::max<qsizetype>(0, FCursor - kSurrounding);
  for (const QInputMethodEvent::Attribute& a : event->attributes()) {
    if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid()) {
        QTextLayout::FormatRange range;
        range.start = a.start;
        range.length = a.length;
        range.format = format;
        FPreeditFormats.append(range);
      }
    } else if (a.type == QInputMethodEvent::Cursor) {
      FPreeditCursor = std::clamp(a.start, 0, static_cast<int>(FPreedit.size()));
      FPreeditCursorShown = a.length != 0;
    } else if (a.type == QInputMethodEvent::Selection && FPreedit.isEmpty()) {
      SetSelection(imStart + a.start, imStart + a.start + a.length);
    }
  }
  if (FPreedit.isEmpty()) {
    FPreeditCursor = 0;
  }
  FLayoutDirty = true;
  update();
  event->accept();
}

QVariant TEditBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<TEditBox*>(this);
  const qsizetype imStart = std::max<qsizetype>(0, FCursor - kSurrounding);
  const qsizetype imEnd = std::min(FText.size(), FCursor + kSurrounding);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      self->EnsureLayout();
      const qsizetype at =
          query == Qt::ImCursorRectangle ? FCursor : std::clamp(FAnchor, FWindowStart, FWindowEnd);
      const int x = LineRect().left() - FScroll +
                    qRound(FLayout.lineAt(0).cursorToX(static_cast<int>(at - FWindowStart)));
      return QRect(x, TextTop(), 1, QFontMetrics(font()).height());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(FCursor - imStart);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(FAnchor, imStart, imEnd) - imStart);
    case Qt::ImSurroundingText:
      return FText.mid(imStart, imEnd - imStart);
    case Qt::ImTextBeforeCursor:
      return FText.mid(imStart, FCursor - imStart);
    case Qt::ImTextAfterCursor:
      return FText.mid(FCursor, imEnd - FCursor);
    case Qt::ImCurrentSelection:
      return SelectedText();
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(FCursor);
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
  const QRect line = LineRect();
  const QRect clip = line.intersected(event->rect());
  painter.setClipRect(clip);
  const QPointF origin(line.left() - FScroll, TextTop());
  QList<QTextLayout::FormatRange> selections;
  const qsizetype start = std::max(SelectionStart(), FWindowStart);
  const qsizetype end = std::min(SelectionEnd(), FWindowEnd);
  if (start < end) {
    QTextLayout::FormatRange range;
    const int preedit = FPreedit.size();
    range.start = static_cast<int>(start - FWindowStart) + (start > FCursor ? preedit : 0);
    range.length =
        static_cast<int>(end - FWindowStart) + (end > FCursor ? preedit : 0) - range.start;
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selections.append(range);
  }
  painter.setPen(palette().color(QPalette::Text));
  FLayout.draw(&painter, origin, selections, clip);
  const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  if (hasFocus() && FCaretShown && FPreeditCursorShown) {
    FLayout.drawCursor(&painter, origin, static_cast<int>(FCursor - FWindowStart) + FPreeditCursor,
                       caretWidth);
  }
  if (FDropPosition >= FWindowStart && FDropPosition <= FWindowEnd) {
    FLayout.drawCursor(&painter, origin, static_cast<int>(FDropPosition - FWindowStart),
                       caretWidth);
  }
}

void TEditBox::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (FTripleClick.isActive() &&
        (point - FTripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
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
  if (FDragPending) {
    if ((point - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
      StartDrag();
    }
    return;
  }
  const qsizetype position = PositionAt(point);
  if (FSelectingWords) {
    if (position < FWordAnchorStart) {
      FAnchor = FWordAnchorEnd;
      MoveCursor(WordStart(position + 1 <= FText.size() ? position + 1 : position), true);
    } else {
      FAnchor = FWordAnchorStart;
      MoveCursor(std::max(FWordAnchorEnd, WordEnd(std::max<qsizetype>(position - 1, 0))), true);
    }
  } else {
    MoveCursor(position, true);
  }
}

void TEditBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (FDragPending) {
    FDragPending = false;
    MoveCursor(PositionAt(event->position().toPoint()), false);
  }
  FSelectingWords = false;
  ShareSelection();
}

void TEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const qsizetype position = PositionAt(event->position().toPoint());
  qsizetype start = WordStart(std::min(position + 1, FText.size()));
  qsizetype end = WordEnd(start);
  while (end > position && end > start && FText.at(end - 1).isSpace()) {
    --end;
  }
  if (end <= position) {
    start = position;
    end = WordEnd(position);
  }
  FWordAnchorStart = start;
  FWordAnchorEnd = end;
  FSelectingWords = true;
  SetSelection(start, end);
  ShareSelection();
  FTripleClick.start(QApplication::doubleClickInterval(), this);
  FTripleClickPoint = event->position().toPoint();
}

void TEditBox::StartDrag() {
  FDragPending = false;
  const qsizetype start = SelectionStart();
  const qsizetype end = SelectionEnd();
  auto* drag = new QDrag(this);
  drag->setMimeData(NewTextMimeData(SelectedText()));
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
  // A drop on the box itself has moved the text already.
  if (action == Qt::MoveAction && drag->target() != this && end <= FText.size()) {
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
      Replace(at, end, text + FText.mid(at, start - at), TKind::Edit);
      SetSelection(at, at + length);
    } else if (at > end) {
      Replace(start, at, FText.mid(end, at - end) + text, TKind::Edit);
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
    QAction* action = menu.addAction(MenuText(text, key), this, then);
    action->setEnabled(enabled);
  };
  const bool clip = ClipboardHasText();
  add("&Undo", QKeySequence::Undo, IsUndoAvailable(), [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, IsRedoAvailable(), [this] { Redo(); });
  menu.addSeparator();
  add("Cu&t", QKeySequence::Cut, HasSelection(), [this] { Cut(); });
  add("&Copy", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, clip, [this] { Paste(); });
  QAction* remove = menu.addAction(QCoreApplication::translate("QLineEdit", "Delete"), this,
                                   [this] { Insert(QString()); });
  remove->setEnabled(HasSelection());
  menu.addSeparator();
  add("Select All", QKeySequence::SelectAll, !FText.isEmpty(), [this] { SelectAll(); });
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
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    FAnchor = FCursor;  // leaving by Tab or click deselects, as a line edit does
  }
  FBlink.stop();
  FCaretShown = false;
  update();
  QWidget::focusOutEvent(event);
}

void TEditBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    FLayoutDirty = true;
  }
  update();
  QWidget::changeEvent(event);
}

void TEditBox::resizeEvent(QResizeEvent* event) {
  FLayoutDirty = true;
  QWidget::resizeEvent(event);
}
