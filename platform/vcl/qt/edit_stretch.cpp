#include "edit_stretch.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Units laid out beyond the caret on either side at first, besides one per pixel of width.
constexpr qsizetype kReach = 512;
// The most units laid out on either side of the caret, however little of the box they cover:
// a run of zero-width units that long is drawn as far as it goes.
constexpr qsizetype kMaxReach = qsizetype{1} << 17;
// The most units an edit may add or take for the stretch to keep its edges.
constexpr qsizetype kKeptEditSlack = 4096;
// Units a stretch's edge moves to find a place where it changes nothing of what it shows.
constexpr qsizetype kEdgeSlack = 1024;

bool ContinuesCluster(QChar c) {
  return c.isLowSurrogate() || c.isMark() || c == QChar(0x200D);
}

bool HasParagraphDirection(char32_t c, bool rtl) {
  const QChar::Direction d = QChar::direction(c);
  return rtl ? d == QChar::DirR || d == QChar::DirAL : d == QChar::DirL;
}

// A stretch cut next to a character of the paragraph's own direction, and never inside a
// cluster, resolves and orders every character it holds as the whole text would: the bidi
// rules look no further than the nearest strong character, and a run of the other direction is
// never cut in two. So a stretch laid out anew draws each character where the last one did.
bool SafeStart(const QString& text, qsizetype i, bool rtl) {
  if (i <= 0 || i >= text.size()) {
    return true;
  }
  if (ContinuesCluster(text.at(i))) {
    return false;
  }
  char32_t c = text.at(i).unicode();
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
  }
  return HasParagraphDirection(c, rtl);
}

bool SafeEnd(const QString& text, qsizetype i, bool rtl) {
  if (i <= 0 || i >= text.size()) {
    return true;
  }
  if (ContinuesCluster(text.at(i))) {
    return false;
  }
  char32_t c = text.at(i - 1).unicode();
  if (QChar::isLowSurrogate(c) && i >= 2 && text.at(i - 2).isHighSurrogate()) {
    c = QChar::surrogateToUcs4(text.at(i - 2), text.at(i - 1));
  }
  return HasParagraphDirection(c, rtl);
}

}  // namespace

TEditStretch::TEditStretch() {
  FLayout.setCacheEnabled(true);
}

void TEditStretch::TextChanged(qsizetype position, qsizetype removed, qsizetype inserted) {
  const qsizetype delta = inserted - removed;
  if (FViewPosition >= position + removed) {
    FViewPosition += delta;
  } else if (FViewPosition > position) {
    FViewPosition = position;
  }
  // A small edit keeps the stretch's edges, moved with the text; a large one, or one across
  // an edge, lays it out anew.
  if (std::abs(delta) > kKeptEditSlack) {
    FKeepStretch = false;
  } else if (position > FStretchEnd) {
  } else if (position + removed <= FStretchStart) {
    FStretchStart += delta;
    FStretchEnd += delta;
  } else if (position >= FStretchStart && position + removed <= FStretchEnd) {
    FStretchEnd += delta;
  } else {
    FKeepStretch = false;
  }
  FDirty = true;
}

void TEditStretch::ResetScroll() {
  FViewPosition = 0;
  FViewOffset = 0;
  FKeepStretch = false;
  FDirty = true;
}

void TEditStretch::Update(const TSource& source) {
  if (!FDirty) {
    return;
  }
  FDirty = false;
  const QString& text = *source.Text;
  const qsizetype size = text.size();
  const bool rtl = source.RightToLeft;
  FViewPosition = std::min(FViewPosition, size);
  qsizetype before = kReach + source.Width;
  qsizetype after = before;
  if (rtl != FRightToLeft) {
    // A pin in a line of the other direction means nothing: the caret goes to the left edge,
    // as the stock line edit keeps its scroll.
    FRightToLeft = rtl;
    FViewPosition = source.Cursor;
    FViewOffset = 0;
    FKeepStretch = false;
  }
  // While the caret and the scroll's pin stay inside the stretch laid out last, its edges stay:
  // in mixed directions a stretch cut elsewhere may order a run differently, and the text would
  // move under the pointer.
  // Typing into it grows it, so a stretch grown well past its usual size is laid out anew.
  const bool keep = FKeepStretch && FStretchStart >= 0 && FStretchEnd <= size &&
                    FStretchEnd - FStretchStart <= 3 * before + kEdgeSlack &&
                    source.Cursor >= FStretchStart && source.Cursor <= FStretchEnd &&
                    FViewPosition >= FStretchStart && FViewPosition <= FStretchEnd;
  bool kept = keep;
  if (!keep && std::abs(source.Cursor - FViewPosition) > before) {
    // A jump: the caret shows at the edge it travelled toward.
    const bool forward = source.Cursor > FViewPosition;
    FViewPosition = source.Cursor;
    FViewOffset = forward != rtl ? -(source.Width - 1) : 0;
  }
  const qsizetype low = std::min(source.Cursor, FViewPosition);
  const qsizetype high = std::max(source.Cursor, FViewPosition);
  for (;;) {
    qsizetype start = std::max<qsizetype>(0, low - before);
    qsizetype end = std::min(size, high + after);
    if (kept) {
      start = FStretchStart;
      end = FStretchEnd;
      kept = false;
    } else {
      for (qsizetype i = 0; i < kEdgeSlack && !SafeStart(text, start, rtl); ++i) {
        --start;
      }
      for (qsizetype i = 0; i < kEdgeSlack && !SafeEnd(text, end, rtl); ++i) {
        ++end;
      }
    }
    LayOut(source, start, end);
    FKeepStretch = true;
    const qsizetype pinPosition = FViewPosition;
    const qreal pinOffset = FViewOffset;
    PlaceCaret(source);
    // Units that draw nothing can leave the stretch narrower than the box: widen it on the
    // side that falls short, until it covers the box or meets the text's end.
    const qreal natural = FLayout.lineAt(0).naturalTextWidth();
    const bool leftShort = FScroll < 0 && (rtl ? end < size : start > 0);
    const bool rightShort = FScroll + source.Width > natural && (rtl ? start > 0 : end < size);
    const bool beforeShort = rtl ? rightShort : leftShort;
    const bool afterShort = rtl ? leftShort : rightShort;
    const bool widen = (beforeShort && before < kMaxReach) || (afterShort && after < kMaxReach);
    if (!widen) {
      return;
    }
    if (beforeShort) {
      before *= 2;
    }
    if (afterShort) {
      after *= 2;
    }
    FViewPosition = pinPosition;
    FViewOffset = pinOffset;
  }
}

void TEditStretch::LayOut(const TSource& source, qsizetype start, qsizetype end) {
  FStretchStart = start;
  FStretchEnd = end;
  // Break units and controls show as spaces, as in the stock line edit. The memo shows some of
  // them as control pictures instead (memo_box.cpp, Shown): each box stands in for a unit as
  // the stock widget it replaces does, and the two stock widgets differ here.
  QString shown = source.Text->mid(start, end - start);
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
      c = u' ';
    }
  }
  FLayout.clearLayout();
  FLayout.setText(shown);
  FLayout.setFont(source.Font);
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(source.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  FLayout.setTextOption(option);
  const int at = static_cast<int>(source.Cursor - start);
  FLayout.setPreeditArea(source.Preedit.isEmpty() ? -1 : at, source.Preedit);
  QList<QTextLayout::FormatRange> formats = source.PreeditFormats;
  for (QTextLayout::FormatRange& range : formats) {
    range.start += at;
  }
  FLayout.setFormats(formats);
  FLayout.beginLayout();
  FLayout.createLine();
  FLayout.endLayout();
}

void TEditStretch::PlaceCaret(const TSource& source) {
  const QTextLine line = FLayout.lineAt(0);
  const qsizetype size = source.Text->size();
  const int width = source.Width;
  const bool rtl = source.RightToLeft;
  // In the layout's own fractions of a pixel: rounded, the scroll would wobble by a pixel
  // each time the stretch starts elsewhere.
  const qreal cix =
      line.cursorToX(static_cast<int>(source.Cursor - FStretchStart) + source.PreeditCursor);
  const qreal used = line.naturalTextWidth() + 1 + source.CaretWidth;
  const bool leftEnd = rtl ? FStretchEnd == size : FStretchStart == 0;
  const bool rightEnd = rtl ? FStretchStart == 0 : FStretchEnd == size;
  qreal scroll = line.cursorToX(static_cast<int>(FViewPosition - FStretchStart)) + FViewOffset;
  if (leftEnd && rightEnd && used <= width) {
    scroll = source.AlignRight ? used - width + 1 : 0;  // all of it fits: aligned to its edge
  } else {
    if (cix - scroll >= width) {
      scroll = cix - width + 1;
    } else if (cix - scroll < 0) {
      scroll = cix;
    }
    // The text's ends stay at the box's edges, however the caret came there.
    if (rightEnd && used - scroll < width) {
      scroll = used - width + 1;
    }
    if (leftEnd && scroll < 0) {
      scroll = 0;
    }
  }
  FScroll = scroll;
  if (source.Preedit.isEmpty()) {
    const int at = line.xToCursor(scroll, QTextLine::CursorOnCharacter);
    FViewPosition = FStretchStart + at;
    FViewOffset = scroll - line.cursorToX(at);
  }
}

qreal TEditStretch::CursorX(qsizetype position, int preedit) const {
  const qsizetype at = std::clamp(position, FStretchStart, FStretchEnd) - FStretchStart;
  return FLayout.lineAt(0).cursorToX(static_cast<int>(at) + preedit) - FScroll;
}

qsizetype TEditStretch::PositionAtX(int x, qsizetype cursor, qsizetype preeditSize) const {
  const int at = FLayout.lineAt(0).xToCursor(x + FScroll, QTextLine::CursorBetweenCharacters);
  qsizetype position = FStretchStart + at;
  if (preeditSize > 0 && position > cursor) {
    position = std::max(cursor, position - preeditSize);
  }
  return std::clamp(position, FStretchStart, FStretchEnd);
}

QRectF TEditStretch::UnitRect(qsizetype position) const {
  if (position < FStretchStart || position >= FStretchEnd) {
    return {};
  }
  const QTextLine line = FLayout.lineAt(0);
  const int at = static_cast<int>(position - FStretchStart);
  const qreal x1 = line.cursorToX(at);
  const qreal x2 = line.cursorToX(FLayout.nextCursorPosition(at));
  return QRectF(std::min(x1, x2) - FScroll, 0, std::abs(x2 - x1), line.height());
}
