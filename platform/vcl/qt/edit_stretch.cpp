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

bool ContinuesCluster(QChar C) {
  return C.isLowSurrogate() || C.isMark() || C == QChar(0x200D);
}

bool HasParagraphDirection(char32_t C, bool RightToLeft) {
  const QChar::Direction d = QChar::direction(C);
  return RightToLeft ? d == QChar::DirR || d == QChar::DirAL : d == QChar::DirL;
}

// A stretch cut next to a character of the paragraph's own direction, and never inside a
// cluster, resolves and orders every character it holds as the whole text would: the bidi
// rules look no further than the nearest strong character, and a run of the other direction is
// never cut in two. So a stretch laid out anew draws each character where the last one did.
bool SafeStart(const QString& Text, qsizetype At, bool RightToLeft) {
  if (At <= 0 || At >= Text.size()) {
    return true;
  }
  if (ContinuesCluster(Text.at(At))) {
    return false;
  }
  char32_t c = Text.at(At).unicode();
  if (QChar::isHighSurrogate(c) && At + 1 < Text.size() && Text.at(At + 1).isLowSurrogate()) {
    c = QChar::surrogateToUcs4(Text.at(At), Text.at(At + 1));
  }
  return HasParagraphDirection(c, RightToLeft);
}

bool SafeEnd(const QString& Text, qsizetype At, bool RightToLeft) {
  if (At <= 0 || At >= Text.size()) {
    return true;
  }
  if (ContinuesCluster(Text.at(At))) {
    return false;
  }
  char32_t c = Text.at(At - 1).unicode();
  if (QChar::isLowSurrogate(c) && At >= 2 && Text.at(At - 2).isHighSurrogate()) {
    c = QChar::surrogateToUcs4(Text.at(At - 2), Text.at(At - 1));
  }
  return HasParagraphDirection(c, RightToLeft);
}

}  // namespace

TEditStretch::TEditStretch() {
  FLayout.setCacheEnabled(true);
}

void TEditStretch::TextChanged(qsizetype Position, qsizetype Removed, qsizetype Inserted) {
  const qsizetype delta = Inserted - Removed;
  if (FViewPosition >= Position + Removed) {
    FViewPosition += delta;
  } else if (FViewPosition > Position) {
    FViewPosition = Position;
  }
  // A small edit keeps the stretch's edges, moved with the text; a large one, or one across
  // an edge, lays it out anew. An insert at the text's start goes inside the stretch: the
  // stretch's first unit may join it in a cluster (a mark, an emoji modifier), which a stretch
  // starting after the insert would draw as a cluster of its own.
  if (std::abs(delta) > kKeptEditSlack) {
    FKeepStretch = false;
  } else if (Position > FStretchEnd) {
  } else if (Position + Removed <= FStretchStart && FStretchStart > 0) {
    FStretchStart += delta;
    FStretchEnd += delta;
  } else if (Position >= FStretchStart && Position + Removed <= FStretchEnd) {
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

void TEditStretch::Update(const TSource& Source) {
  if (!FDirty) {
    return;
  }
  FDirty = false;
  const QString& text = *Source.Text;
  const qsizetype size = text.size();
  const bool rtl = Source.RightToLeft;
  FViewPosition = std::min(FViewPosition, size);
  qsizetype before = kReach + Source.Width;
  qsizetype after = before;
  if (rtl != FRightToLeft) {
    // A pin in a line of the other direction means nothing: the caret goes to the left edge,
    // as the stock line edit keeps its scroll.
    FRightToLeft = rtl;
    FViewPosition = Source.Cursor;
    FViewOffset = 0;
    FKeepStretch = false;
  }
  // While the caret and the scroll's pin stay inside the stretch laid out last, its edges stay:
  // in mixed directions a stretch cut elsewhere may order a run differently, and the text would
  // move under the pointer.
  // Typing into it grows it, so a stretch grown well past its usual size is laid out anew.
  const bool keep = FKeepStretch && FStretchStart >= 0 && FStretchEnd <= size &&
                    FStretchEnd - FStretchStart <= 3 * before + kEdgeSlack &&
                    Source.Cursor >= FStretchStart && Source.Cursor <= FStretchEnd &&
                    FViewPosition >= FStretchStart && FViewPosition <= FStretchEnd;
  bool kept = keep;
  if (!keep && std::abs(Source.Cursor - FViewPosition) > before) {
    // A jump: the caret shows at the edge it travelled toward.
    const bool forward = Source.Cursor > FViewPosition;
    FViewPosition = Source.Cursor;
    FViewOffset = forward != rtl ? -(Source.Width - 1) : 0;
  }
  const qsizetype low = std::min(Source.Cursor, FViewPosition);
  const qsizetype high = std::max(Source.Cursor, FViewPosition);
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
    LayOut(Source, start, end);
    FKeepStretch = true;
    const qsizetype pinPosition = FViewPosition;
    const qreal pinOffset = FViewOffset;
    PlaceCaret(Source);
    // Units that draw nothing can leave the stretch narrower than the box: widen it on the
    // side that falls short, until it covers the box or meets the text's end.
    const qreal natural = FLayout.lineAt(0).naturalTextWidth();
    const bool leftShort = FScroll < 0 && (rtl ? end < size : start > 0);
    const bool rightShort = FScroll + Source.Width > natural && (rtl ? start > 0 : end < size);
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

void TEditStretch::LayOut(const TSource& Source, qsizetype Start, qsizetype End) {
  FStretchStart = Start;
  FStretchEnd = End;
  // Break units and controls show as spaces, as in the stock line edit. The memo shows some of
  // them as control pictures instead (memo_box.cpp, Shown): each box stands in for a unit as
  // the stock widget it replaces does, and the two stock widgets differ here.
  QString shown = Source.Text->mid(Start, End - Start);
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
      c = u' ';
    }
  }
  FLayout.clearLayout();
  FLayout.setText(shown);
  FLayout.setFont(Source.Font);
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(Source.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  FLayout.setTextOption(option);
  const int at = static_cast<int>(Source.Cursor - Start);
  FLayout.setPreeditArea(Source.Preedit.isEmpty() ? -1 : at, Source.Preedit);
  QList<QTextLayout::FormatRange> formats = Source.PreeditFormats;
  for (QTextLayout::FormatRange& range : formats) {
    range.start += at;
  }
  FLayout.setFormats(formats);
  FLayout.beginLayout();
  FLayout.createLine();
  FLayout.endLayout();
}

void TEditStretch::PlaceCaret(const TSource& Source) {
  const QTextLine line = FLayout.lineAt(0);
  const qsizetype size = Source.Text->size();
  const int width = Source.Width;
  const bool rtl = Source.RightToLeft;
  // In the layout's own fractions of a pixel: rounded, the scroll would wobble by a pixel
  // each time the stretch starts elsewhere.
  const qreal cix =
      line.cursorToX(static_cast<int>(Source.Cursor - FStretchStart) + Source.PreeditCursor);
  const qreal used = line.naturalTextWidth() + 1 + Source.CaretWidth;
  const bool leftEnd = rtl ? FStretchEnd == size : FStretchStart == 0;
  const bool rightEnd = rtl ? FStretchStart == 0 : FStretchEnd == size;
  qreal scroll = line.cursorToX(static_cast<int>(FViewPosition - FStretchStart)) + FViewOffset;
  if (leftEnd && rightEnd && used <= width) {
    scroll = Source.AlignRight ? used - width + 1 : 0;  // all of it fits: aligned to its edge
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
  if (Source.Preedit.isEmpty()) {
    const int at = line.xToCursor(scroll, QTextLine::CursorOnCharacter);
    FViewPosition = FStretchStart + at;
    FViewOffset = scroll - line.cursorToX(at);
  }
}

qreal TEditStretch::CursorX(qsizetype Position, int Preedit) const {
  const qsizetype at = std::clamp(Position, FStretchStart, FStretchEnd) - FStretchStart;
  return FLayout.lineAt(0).cursorToX(static_cast<int>(at) + Preedit) - FScroll;
}

qsizetype TEditStretch::PositionAtX(int X, qsizetype Cursor, qsizetype PreeditSize) const {
  const int at = FLayout.lineAt(0).xToCursor(X + FScroll, QTextLine::CursorBetweenCharacters);
  qsizetype position = FStretchStart + at;
  if (PreeditSize > 0 && position > Cursor) {
    position = std::max(Cursor, position - PreeditSize);
  }
  return std::clamp(position, FStretchStart, FStretchEnd);
}

QRectF TEditStretch::UnitRect(qsizetype Position) const {
  if (Position < FStretchStart || Position >= FStretchEnd) {
    return {};
  }
  const QTextLine line = FLayout.lineAt(0);
  const int at = static_cast<int>(Position - FStretchStart);
  const qreal x1 = line.cursorToX(at);
  const qreal x2 = line.cursorToX(FLayout.nextCursorPosition(at));
  return QRectF(std::min(x1, x2) - FScroll, 0, std::abs(x2 - x1), line.height());
}
