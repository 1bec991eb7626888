/*
 * Turns key, input method and mouse events, and the text itself, into plain answers a text widget
 * can act on. The free functions keep nothing between calls. TTripleClick does: DoubleClicked
 * records time, place and scroll position, and IsThirdPress compares a later press with them
 * without changing them.
 */
#include "text_input.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTextCharFormat>
#include <algorithm>

bool IsTypedText(const QKeyEvent* Event) {
  const QString text = Event->text();
  if (text.isEmpty()) {
    return false;
  }
  const QChar c = text.at(0);
  // Tested before the modifiers, so a format character such as a zero-width joiner counts even
  // with Ctrl held.
  if (c.category() == QChar::Other_Format) {
    return true;
  }
  // Compared whole, not bit by bit: Ctrl+Alt with a printable character still types.
  if (Event->modifiers() == Qt::ControlModifier ||
      Event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  // Half a surrogate pair is not printable by itself, so a complete pair is accepted by its form.
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

std::optional<bool> FirstStrongIsRightToLeft(QStringView Text, TLoneSurrogate LoneSurrogate) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i].unicode();
    // D802 DC00 is read as U+10800, which is right to left; the extra step keeps its low half from
    // being taken as a lone surrogate.
    if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
      ++i;
    } else if (QChar::isSurrogate(c)) {
      if (LoneSurrogate == TLoneSurrogate::lsLeftToRight) {
        return false;
      }
      continue;
    }
    switch (QChar::direction(c)) {
      case QChar::DirL:
        return false;
      case QChar::DirR:
      case QChar::DirAL:
        return true;
      // Digits, spaces and punctuation decide nothing, so the search goes on.
      default:
        break;
    }
  }
  return std::nullopt;
}

QString MenuText(const char* Context, const char* Text, QKeySequence::StandardKey Key) {
  QString s = QCoreApplication::translate(Context, Text);
  const QString shortcut = QKeySequence(Key).toString(QKeySequence::NativeText);
  if (!shortcut.isEmpty()) {
    // Menus show what follows a tab as the shortcut.
    s += u'\t' + shortcut;
  }
  return s;
}

TPreeditAttributes PreeditAttributes(const QInputMethodEvent& Event) {
  TPreeditAttributes out;
  const QString& preedit = Event.preeditString();
  for (const QInputMethodEvent::Attribute& a : Event.attributes()) {
    if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid()) {
        QTextLayout::FormatRange range;
        range.start = a.start;
        range.length = a.length;
        range.format = format;
        out.Formats.append(range);
      }
    } else if (a.type == QInputMethodEvent::Cursor) {
      // Kept within the composed text: with three characters, a start of 7 becomes 3.
      out.Cursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
      out.CursorShown = a.length != 0;
    } else if (a.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
      out.Selection = std::make_pair(a.start, a.length);
    }
  }
  return out;
}

void TTripleClick::DoubleClicked(QPoint At, int Scroll) {
  FInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  FSince.start();
  FAt = At;
  FScroll = Scroll;
}

bool TTripleClick::IsThirdPress(QPoint At, int Scroll) const {
  // The timer must be valid before elapsed() means anything. With a drag distance of 10, a press 6
  // across and 3 down counts (9), but 5 and 5 does not (10).
  return FSince.isValid() && FSince.elapsed() < FInterval && Scroll == FScroll &&
         (At - FAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
}
