#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/memo_lines.h"
#include "platform/vcl/memo_rows.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/qt/clipboard_text.h"
#include "platform/vcl/qt/memo_box.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "platform/vcl/qt/x11_selection.h"
#include "tight_memory.h"

namespace {

class MemoBox : public testing::Test {
 protected:
  void SetUp() override {
    box = std::make_unique<TMemoBox>(text);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->resize(200, 200);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->setFocus();
  }
  void List(int count) {
    lines.BeginUpdate();
    lines.Clear();
    for (int i = 0; i < count; ++i) {
      lines.Add(FromUtf8(std::to_string(i)));
    }
    lines.EndUpdate();
  }
  QWidget* Surface() const { return box->viewport(); }
  QPoint PointOf(TMemoPos position) { return box->CaretRect(position).center(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(box.get(), key, modifiers);
  }
  void PasteAt(TMemoPos position, const QString& what) {
    box->SetCursorPosition(position);
    QApplication::clipboard()->setText(what);
    Key(Qt::Key_V, Qt::ControlModifier);
  }
  // A drag of Data entering the view at Point, and its first move there.
  void DragTo(const QMimeData& Data, QPoint Point, Qt::DropAction Action = Qt::CopyAction) {
    QDragEnterEvent enter(Point, Action, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &enter);
    QDragMoveEvent move(Point, Action, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &move);
  }
  // A drop from outside, as the toolkit delivers it: entered and moved over first.
  void Drop(const QString& what, TMemoPos at) {
    QMimeData data;
    data.setText(what);
    Drop(&data, at, Qt::CopyAction);
  }
  bool Drop(const QMimeData* data, TMemoPos at, Qt::DropAction action) {
    const QPoint point = PointOf(at);
    DragTo(*data, point, action);
    QDropEvent drop(QPointF(point), action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Surface(), &drop);
    return drop.isAccepted();
  }
  // Presses at Position and moves as far as starts a drag, which the offscreen platform ends at
  // once; the data the memo made for it, to drop as its own.
  const QMimeData* StartDrag(TMemoPos position) {
    const QPoint at = PointOf(position);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, at);
    const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent move(QEvent::MouseMove, to, Surface()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &move);
    const QList<QDrag*> drags = box->findChildren<QDrag*>();
    return drags.isEmpty() ? nullptr : drags.last()->mimeData();
  }
  // The lines "0" to "Count - 1", no break after the last.
  void Numbered(int Count) {
    QString numbered;
    for (int i = 0; i < Count; ++i) {
      numbered += (i > 0 ? u"\n"_qs : QString()) + QString::number(i);
    }
    box->SelectAll();
    box->Insert(numbered);
  }
  void MoveMouse(QPoint to) {
    QMouseEvent move(QEvent::MouseMove, to, Surface()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &move);
  }
  QString Copied() {
    QApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
  }

  TMemoText text;
  TMemoLines lines{text};
  std::unique_ptr<TMemoBox> box;
};

// A drop, the memo's own moved or another program's, leaves the caret after the text with
// nothing selected, as the stock edit leaves it: the next key goes after the text.
TEST_F(MemoBox, ADropLeavesTheCaretAfterTheDroppedText) {
  struct {
    const char* Name;
    TMemoPos Anchor, Cursor;  // the selection dragged; none: from elsewhere
    TMemoPos At;
    const char16_t* After;  // and '#' typed
  } cases[] = {
      {"own, forwards", 0, 10, 13, u"\ngaalpha beta#mma"},
      {"own, backwards", 16, 11, 2, u"algamma#pha beta\n"},
      {"own, onto itself", 0, 10, 7, u"alpha beta#\ngamma"},
      {"from elsewhere", 0, 0, 13, u"alpha beta\ngaXY#mma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    box->SetSelection(0, text.Length());
    box->Insert(u"alpha beta\ngamma"_qs);
    QMimeData elsewhere;
    elsewhere.setText(u"XY"_qs);
    const QMimeData* data = &elsewhere;
    if (c.Anchor != c.Cursor) {
      box->SetSelection(c.Anchor, c.Cursor);
      data = StartDrag((c.Anchor + c.Cursor) / 2);
      ASSERT_NE(data, nullptr);
    }
    EXPECT_TRUE(Drop(data, c.At, c.Anchor != c.Cursor ? Qt::MoveAction : Qt::CopyAction));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, PointOf(c.At));
    EXPECT_FALSE(box->HasSelection());
    QTest::keyClick(box.get(), '#');
    EXPECT_EQ(text.Text(), c.After);
  }
}

// A press inside the selection that does not move puts the caret where the button comes up,
// as in the stock edit; one past the text of the row, though in the selection, selects from
// there as a press anywhere else.
TEST_F(MemoBox, APressInsideTheSelectionWithoutADragPutsTheCaretThere) {
  box->Insert(u"alpha beta\ngamma"_qs);
  box->SetSelection(0, 10);
  QTest::mouseClick(Surface(), Qt::LeftButton, {}, PointOf(3));
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(box->CursorPosition(), 3);
  box->SelectAll();
  const QPoint pastBeta(Surface()->width() - 10, PointOf(10).y());
  QTest::mousePress(Surface(), Qt::LeftButton, {}, pastBeta);
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(box->CursorPosition(), 10);
  QMouseEvent move(QEvent::MouseMove, PointOf(13), Surface()->mapToGlobal(PointOf(13)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Surface(), &move);
  QTest::mouseRelease(Surface(), Qt::LeftButton, {}, PointOf(13));
  EXPECT_EQ(box->Anchor(), 10);
  EXPECT_EQ(box->CursorPosition(), 13);
  EXPECT_EQ(text.Text(), u"alpha beta\ngamma");
}

TEST_F(MemoBox, TripleClickSelectsTheClickedLineWithItsBreak) {
  struct {
    int Lines;
    int TopLine;  // shown first
  } cases[] = {{1000, 0}, {1000, 500}, {1'000'000, 0}, {1'000'000, 999'990}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lines) + " lines from " + std::to_string(c.TopLine));
    List(c.Lines);
    box->ShowAtTop(text.LineStart(c.TopLine));
    const TMemoPos line = c.TopLine + 5;
    const QPoint point = PointOf(text.LineStart(line));
    ASSERT_FALSE(point.isNull());
    const int topBefore = box->verticalScrollBar()->value();
    QTest::mouseDClick(Surface(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(box->SelectionStart(), text.LineStart(line));
    EXPECT_EQ(box->SelectionEnd(), text.LineStart(line + 1));
    EXPECT_EQ(box->verticalScrollBar()->value(), topBefore) << "the view moved";
    EXPECT_EQ(Copied(), QString::number(line) + "\n");
    // A drag from there over two more rows selects those lines whole.
    QTest::mouseDClick(Surface(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseMove(Surface(), PointOf(text.LineStart(line + 2) + 1));
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier,
                        PointOf(text.LineStart(line + 2) + 1));
    EXPECT_EQ(box->SelectionStart(), text.LineStart(line));
    EXPECT_EQ(box->SelectionEnd(), text.LineStart(line + 3));
    QTest::qWait(QApplication::doubleClickInterval() + 10);
  }
}

// A point outside the rows shown falls as the stock edit hit-tests it: on the row that far
// above or below the view, at the text's start above its first row and at its end below its
// last, wherever the point's x is.
TEST_F(MemoBox, APointOutsideTheRowsShownFallsOnTheRowThatFarAwayOrAtAnEnd) {
  Numbered(30);
  box->ShowAtTop(text.LineStart(10));
  const int pitch =
      box->CaretRect(text.LineStart(11)).top() - box->CaretRect(text.LineStart(10)).top();
  ASSERT_GT(pitch, 0);
  const int last = static_cast<int>(text.LineCount()) - 1;
  struct {
    const char* Name;
    int TopLine;
    int RowsFromTop;  // the point's y, in rows from the top row's top, and one pixel into it
    TMemoPos At;      // with x at the left
  } cases[] = {
      {"the row above the view", 10, -1, text.LineStart(9)},
      {"three rows above", 10, -3, text.LineStart(7)},
      {"above the text's first row", 10, -11, 0},
      {"in the text's top margin", 0, -1, 0},
      {"far above the text's top", 0, -5, 0},
      {"rows below the view", 0, 17, text.LineStart(17)},
      {"below the text's last row", last, 1, text.Length()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    box->ShowAtTop(text.LineStart(c.TopLine));
    const int top = box->CaretRect(text.LineStart(c.TopLine)).top();
    // The top margin is a few pixels: a point in it is one pixel above the first row.
    const int y = c.TopLine == 0 && c.RowsFromTop == -1 ? top - 1 : top + c.RowsFromTop * pitch + 1;
    EXPECT_EQ(box->PositionAt(QPoint(1, y)), c.At);
  }
}

// A selection dragged past the view scrolls it a row a tick, the selection following, up to the
// text's start above it and to its end below it, as in the stock edit.
TEST_F(MemoBox, ASelectionDraggedPastTheViewScrollsItToTheTextsEnd) {
  struct {
    const char* Name;
    bool Up;
  } cases[] = {{"above, from the last page", true}, {"below, from the first page", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Numbered(30);
    box->SetCursorPosition(c.Up ? text.Length() : 0);
    const TMemoPos from = text.LineStart(c.Up ? 25 : 3);
    ASSERT_TRUE(box->CaretRect(from).isValid());
    QTest::mousePress(Surface(), Qt::LeftButton, {}, PointOf(from));
    const QPoint out(1, c.Up ? -40 : Surface()->height() + 40);
    MoveMouse(out);
    const TMemoPos end = c.Up ? 0 : text.Length();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->CursorPosition() == end; }, 5000))
        << "the caret stopped at " << box->CursorPosition();
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, out);
    EXPECT_EQ(box->Anchor(), from);
    EXPECT_TRUE(box->CaretRect(end).isValid()) << "the caret is not shown";
    QTest::qWait(QApplication::doubleClickInterval() + 10);
  }
}

// A drag of text held near the view's top or bottom edge scrolls it a row a tick, as the stock
// edit's does: in the 19 pixels nearest the edge, as its margin of 20 works out. It stops as the
// drag leaves, and a drop lands where it is let go, in the view scrolled.
TEST_F(MemoBox, ADragHeldNearTheViewsEdgeScrollsIt) {
  Numbered(30);
  QMimeData data;
  data.setText(u"XY"_qs);
  QScrollBar* bar = box->verticalScrollBar();
  const int height = Surface()->height();
  struct {
    const char* Name;
    bool FromEnd;  // the view at the text's end, else at its start
    int Y;
    bool Scrolls;
  } cases[] = {
      {"the bottom 19 pixels", false, height - 19, true},
      {"above them", false, height - 20, false},
      {"the top 19 pixels", true, 18, true},
      {"below them", true, 19, false},
      {"the middle", false, height / 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bar->setValue(c.FromEnd ? bar->maximum() : 0);
    const int before = bar->value();
    DragTo(data, QPoint(50, c.Y));
    if (c.Scrolls) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() != before; }, 2000));
    } else {
      QTest::qWait(350);
      EXPECT_EQ(bar->value(), before);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(Surface(), &leave);
    const int left = bar->value();
    QTest::qWait(250);
    EXPECT_EQ(bar->value(), left) << "still scrolling after the drag left";
  }
  // Held at the bottom until the view shows the end: the drop goes into the last line.
  bar->setValue(0);
  const QPoint held(50, height - 5);
  DragTo(data, held);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
  QDropEvent drop(QPointF(held), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Surface(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(text.LineAt(box->CursorPosition()), text.LineCount() - 1);
  const int dropped = bar->value();
  QTest::qWait(250);
  EXPECT_EQ(bar->value(), dropped) << "still scrolling after the drop";
}

TEST_F(MemoBox, ASelectedBreakIsDrawnAsAHighlightedSpace) {
  lines.Add(u"ab");
  lines.Add(u"cd");
  const QRect b = box->CharacterRect(1);
  const QPoint afterLine(b.right() + 3, b.center().y());
  const QColor highlight = box->palette().color(QPalette::Highlight);
  struct {
    const char* Name;
    TMemoPos Anchor, Cursor;
    bool Highlighted;
  } cases[] = {{"the line alone", 0, 2, false},
               {"the line and its break", 0, 3, true},
               {"from within, over the break", 1, 5, true},
               {"the next line", 3, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    box->SetSelection(c.Anchor, c.Cursor);
    const QImage image = Surface()->grab().toImage();
    EXPECT_EQ(image.pixelColor(afterLine) == highlight, c.Highlighted);
  }
}

// The fuzzer's nine steps, on the widget: after them every line can still be scrolled to.
TEST_F(MemoBox, ScrollRangeCoversEveryLineAfterTheFuzzersNineSteps) {
  box->resize(200, 120);
  List(43);
  PasteAt(15, u"p\nq\u2028r\n"_qs);
  box->SetCursorPosition(17);
  Key(Qt::Key_Backspace);
  box->SetCursorPosition(91);
  Key(Qt::Key_Backspace);
  PasteAt(67, u"p\nq\u2028r\n"_qs);
  box->SetCursorPosition(20);
  Key(Qt::Key_Backspace);
  box->SetCursorPosition(68);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  QScrollBar* bar = box->verticalScrollBar();
  for (int pass = 0; pass < 2; ++pass) {  // the second with every row laid out
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    Surface()->repaint();
    bar->setValue(bar->maximum());
    const TMemoPos last = text.LineCount() - 1;
    const QRect caret = box->CaretRect(text.LineStart(last));
    ASSERT_TRUE(caret.isValid()) << "the last line is not shown at the end of the range";
    EXPECT_LE(caret.bottom(), Surface()->height());
    EXPECT_EQ(bar->maximum() + bar->pageStep(), box->Rows().TotalRows());
    for (int v = 0; v <= bar->maximum(); ++v) {
      bar->setValue(v);
      Surface()->repaint();
    }
  }
}

// The caret's rectangle is found on the rows shown, and only there: across the end of a chunk
// of a long line and into the lines after it, each row's rectangle starts where the row above
// ends.
TEST_F(MemoBox, CaretRectanglesAreThoseOfTheRowsShown) {
  std::u16string longLine;
  while (longLine.size() < 3 * TMemoRows::kChunkUnits) {
    longLine += u"abcdefg ";
  }
  lines.BeginUpdate();
  lines.Add(u"first");
  lines.Add(longLine);
  lines.Add(u"a short line");
  lines.EndUpdate();
  for (const TMemoPos top :
       {TMemoPos(0), text.LineStart(1) + 2 * TMemoRows::kChunkUnits - 40, text.LineEnd(1) - 40}) {
    SCOPED_TRACE(top);
    box->ShowAtTop(top);
    Surface()->repaint();
    const TMemoPos shown = box->TopPosition();
    std::optional<QRect> row;  // the last row's rectangle found
    bool past = false;         // rows found and then none
    for (TMemoPos p = std::max<TMemoPos>(0, shown - 40); p <= std::min(text.Length(), shown + 3000);
         ++p) {
      const QRect caret = box->CaretRect(p);
      if (p < shown || past) {
        ASSERT_FALSE(caret.isValid()) << "position " << p;
        continue;
      }
      if (!caret.isValid()) {
        ASSERT_TRUE(row) << "position " << p;
        past = true;
        EXPECT_GT(row->bottom() + row->height(), Surface()->height()) << "a row left out";
        continue;
      }
      if (!row) {
        EXPECT_EQ(caret.top(), top == 0 ? 4 : 0) << "the top row";
      } else if (caret.top() != row->top()) {
        ASSERT_EQ(caret.top(), row->top() + row->height()) << "position " << p;
      }
      ASSERT_LT(caret.top(), Surface()->height());
      row = caret;
    }
    EXPECT_TRUE(past || text.Length() <= shown + 3000);
  }
}

// Lines of two rows not laid out yet are estimated at one: the range still ends with the last
// line shown, wherever the view was when it was set.
TEST_F(MemoBox, ScrollRangeCoversLinesOfTwoRowsNotYetLaidOut) {
  box->resize(200, 120);
  lines.BeginUpdate();
  for (int i = 0; i < 47; ++i) {
    lines.Add(i % 3 == 2 ? u"\u2028" : u"A");
  }
  lines.EndUpdate();
  box->ShowAtTop(text.LineStart(23));
  QTest::mouseClick(Surface(), Qt::LeftButton, Qt::NoModifier, PointOf(text.LineStart(23) + 1));
  QApplication::processEvents();
  QScrollBar* bar = box->verticalScrollBar();
  bar->setValue(bar->maximum());
  const QRect last = box->CaretRect(text.Length());
  ASSERT_TRUE(last.isValid()) << "the last line is not shown at the end of the range";
  EXPECT_LE(last.bottom(), Surface()->height());
}

TEST_F(MemoBox, AnEditKeepsTheTopLineAndItsRowWhereTheLinesAboveAreNotLaidOut) {
  // Lines of two rows (U+2028) that the view has not shown count as one row until it does; an
  // edit at the top must not move the view by what they are off.
  lines.BeginUpdate();
  for (int i = 0; i < 40; ++i) {
    lines.Add(i % 3 == 1 ? u"\u2028" : u"A");
  }
  lines.EndUpdate();
  box->ShowAtTop(text.LineStart(10) + 1);  // the second row of line 10
  ASSERT_EQ(box->TopPosition(), text.LineStart(10) + 1);
  box->SetCursorPosition(text.LineStart(10) + 1);
  Key(Qt::Key_Return);
  EXPECT_EQ(box->TopPosition(), text.LineStart(10) + 1) << "typed at the top";
  box->ShowAtTop(text.LineStart(30));
  box->SetCursorPosition(text.LineStart(25));
  Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  // The view was below what is left: it shows the last page whole, the last line at its foot.
  const QRect last = box->CaretRect(text.Length());
  ASSERT_TRUE(last.isValid());
  EXPECT_LE(last.bottom(), Surface()->height());
  EXPECT_GT(last.bottom(), Surface()->height() - 2 * last.height()) << "a page short of the end";
}

TEST_F(MemoBox, ALineOfAMillionUnitsCostsWhatIsShownOfIt) {
  const QString line(1'000'000, u'x');
  PasteAt(0, line);
  ASSERT_EQ(text.LineLength(0), 1'000'000);
  const TMemoPos bound = 4 * TMemoRows::kChunkUnits;
  Surface()->repaint();
  EXPECT_LE(box->UnitsLaidOut(), bound);
  box->resize(150, 200);
  Surface()->repaint();
  EXPECT_LE(box->UnitsLaidOut(), bound) << "after a width change";
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_A);
  Surface()->repaint();
  EXPECT_LE(box->UnitsLaidOut(), bound) << "after a key";
  EXPECT_EQ(text.LineLength(0), 1'000'001);
  // The rows of the whole line are in the scroll range, and its end can be reached.
  const int perRow = static_cast<int>(box->Rows().UnitsPerRow());
  EXPECT_GT(box->verticalScrollBar()->maximum(), 1'000'000 / perRow / 2);
  Key(Qt::Key_End, Qt::ControlModifier);
  Surface()->repaint();
  EXPECT_TRUE(box->CaretRect(box->CursorPosition()).isValid());
  EXPECT_LE(box->UnitsLaidOut(), 2 * bound);
}

TEST_F(MemoBox, CopyAfterEditsAndUndoGivesEveryUnitExactly) {
  lines.Add(u"a");
  lines.Add(std::u16string(1, u'\u0001'));
  lines.Add(u"\u2028");
  const QString expected = QString::fromStdU16String(u"a\n\u0001\n\u2028\n");
  // Join the lines with Backspace, undo; cut all and undo.
  box->SetCursorPosition(2);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Copied(), expected);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(text.Length(), 0);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Copied(), expected);
}

// A copy of what the clipboard holds already from the same state of the text is that very
// block, not made again; after any change of the text or the selection it is the new text.
TEST_F(MemoBox, CopyAgainSharesWhatTheClipboardHoldsUntilTextOrSelectionChange) {
  struct {
    const char* Name;
    std::function<void()> Between;
    QString Expected;
  } cases[] = {
      {"nothing", [] {}, u"0\n1\n2\n"_qs},
      {"a unit typed",
       [&] {
         box->SetCursorPosition(0);
         Key(Qt::Key_X);
         Key(Qt::Key_A, Qt::ControlModifier);
       },
       u"x0\n1\n2\n"_qs},
      {"a listing of the same length",
       [&] {
         lines.Clear();
         for (const char16_t* line : {u"a", u"b", u"c"}) {
           lines.Add(line);
         }
         Key(Qt::Key_A, Qt::ControlModifier);
       },
       u"a\nb\nc\n"_qs},
      {"another selection", [&] { box->SetSelection(2, 3); }, u"1"_qs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    List(3);
    Key(Qt::Key_A, Qt::ControlModifier);
    const QString first = Copied();
    c.Between();
    Key(Qt::Key_C, Qt::ControlModifier);
    const QString again = QApplication::clipboard()->text();
    EXPECT_EQ(again, c.Expected);
    if (c.Expected == first) {
      EXPECT_EQ(again.constData(), first.constData()) << "made again";
    }
  }
}

// A copy reads the text where it is, and what the clipboard gives stays what was copied
// whatever changes the text after: every kind of change, and the memo gone.
TEST_F(MemoBox, WhatWasCopiedStaysAsCopiedAsTheTextChanges) {
  const auto type = [&] {
    box->SetCursorPosition(0);
    Key(Qt::Key_X);
  };
  const auto undo = [&] { Key(Qt::Key_Z, Qt::ControlModifier); };
  struct {
    std::function<void()> Before;  // before the copy
    std::function<void()> Change;
  } cases[] = {
      {[] {}, type},
      {type, undo},
      {[&] { type(), undo(); }, [&] { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
      {[] {}, [&] { box->Insert(u"put in"_qs); }},
      {[] {}, [&] { List(2); }},
      {[] {}, [&] { lines.Add(u"added"); }},
  };
  for (const auto& c : cases) {
    List(4);
    c.Before();
    Key(Qt::Key_A, Qt::ControlModifier);
    const QString expected = QString::fromStdU16String(text.Text());
    Key(Qt::Key_C, Qt::ControlModifier);
    c.Change();
    EXPECT_NE(QString::fromStdU16String(text.Text()), expected);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
  }
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  const QString copied = QString::fromStdU16String(text.Text());
  box.reset();
  lines.Clear();
  EXPECT_EQ(QApplication::clipboard()->text(), copied);
}

// A copy made only as the text is about to change can still not fit then: the change is refused
// before anything changes, and the clipboard keeps the copy, made once there is room.
TEST_F(MemoBox, AChangeWhoseCopyForTheClipboardDoesNotFitIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizer";
#endif
  lines.BeginUpdate();
  lines.Clear();
  for (int i = 0; i < 12'000'000; ++i) {
    lines.Add(u"a");
  }
  lines.EndUpdate();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  std::ifstream statm("/proc/self/statm");
  const std::string pages((std::istreambuf_iterator<char>(statm)), {});
  const std::size_t used = *ParseStatmSize(pages, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  const rlimit tight{used + (40u << 20), saved.rlim_max};  // the copy takes 48 MB
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  bool refused = false;
  try {
    lines.Clear();
  } catch (const EOutOfMemory&) {
    refused = true;
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(lines.Count(), 12'000'000);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_EQ(copied.size(), 24'000'000);
  EXPECT_EQ(copied.count(u'a'), 12'000'000);
}

// Another program's copy is encoded a run of the memo's positions at a time: whatever its piece
// size, it is the toolkit's UTF-8 of the text, a pair across a run's end encoded as one
// character, one-unit lines (every surrogate in them alone) and long lines alike.
TEST_F(MemoBox, AnotherProgramsCopyIsTheTextsUtf8WhereverItsPiecesEnd) {
  UnicodeString line;
  while (line.size() < 40000) {
    line += u"x\U0001F600\u00e9\u6f22";
  }
  lines.BeginUpdate();
  lines.Clear();
  // The first line starts the copy: its pair at 15999 is cut by the end of the first run.
  for (const std::size_t cut : {15999, 16000, 16001}) {
    lines.Add(line.substr(0, cut) + u"\U0001F600" + line.substr(cut));
  }
  for (int i = 0; i < 20000; ++i) {
    lines.Add(std::u16string(1, static_cast<char16_t>(i % 3 == 0 ? 0xD83D : u'a' + i % 26)));
  }
  lines.Add(u"\xD83D");
  lines.EndUpdate();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  const QByteArray expected = QString::fromStdU16String(text.Text()).toUtf8();
  for (const qsizetype pieceBytes : {4, 7, 256 * 1024}) {
    const std::unique_ptr<TEncodedPieces> pieces =
        OfferedPieces(QClipboard::Clipboard, TTextEncoding::teUtf8);
    ASSERT_NE(pieces, nullptr);
    EXPECT_LE(pieces->LeastBytes(), static_cast<std::uint64_t>(expected.size()));
    QByteArray all;
    QByteArray piece;
    do {
      pieces->Next(pieceBytes, piece);
      ASSERT_LE(piece.size(), pieceBytes);
      all += piece;
    } while (piece.size() == pieceBytes);
    ASSERT_EQ(all.size(), expected.size()) << pieceBytes;
    EXPECT_TRUE(all == expected) << pieceBytes;
  }
}

// Arrows step over whole clusters and, in a right-to-left line, the other way round, as the
// stock edit steps by default; Backspace takes a combining mark alone.
TEST_F(MemoBox, ArrowsStepOverClustersAndTurnInRightToLeftLines) {
  lines.Add(u"e\u0301x");                  // line 0: 0..3
  lines.Add(u"\u05E9\u05DC\u05D5\u05DD");  // line 1: 4..8, right to left
  lines.Add(u"a\U0001F600b");              // line 2: 9..13
  struct {
    const char* Name;
    TMemoPos From;
    Qt::Key Key;
    TMemoPos To;
  } cases[] = {{"right over a mark", 0, Qt::Key_Right, 2},
               {"left over a mark", 2, Qt::Key_Left, 0},
               {"right at a line's end", 3, Qt::Key_Right, 4},
               {"right in right to left goes back", 6, Qt::Key_Right, 5},
               {"left in right to left goes on", 6, Qt::Key_Left, 7},
               {"over a surrogate pair", 10, Qt::Key_Right, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    box->SetCursorPosition(c.From);
    Key(c.Key);
    EXPECT_EQ(box->CursorPosition(), c.To);
  }
  box->SetCursorPosition(2);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(text.Line(0), u"ex");
  box->SetCursorPosition(11);  // after the pair, which goes whole
  Key(Qt::Key_Backspace);
  EXPECT_EQ(text.Line(2), u"ab");
}

// An input method sees the caret's line around it, composes in place and commits as typing.
TEST_F(MemoBox, InputMethodsComposeInTheLineAndCommit) {
  lines.Add(u"first");
  lines.Add(u"second");
  box->SetCursorPosition(9);  // "sec|ond"
  EXPECT_EQ(box->inputMethodQuery(Qt::ImSurroundingText).toString(), u"second"_qs);
  EXPECT_EQ(box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
  QInputMethodEvent compose(u"\u304B"_qs, {});
  QApplication::sendEvent(box.get(), &compose);
  EXPECT_EQ(text.Line(1), u"second") << "the text being composed is not the line's yet";
  EXPECT_TRUE(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
  QInputMethodEvent commit;
  commit.setCommitString(u"\u304B\u306A"_qs);
  QApplication::sendEvent(box.get(), &commit);
  EXPECT_EQ(text.Line(1), u"sec\u304B\u306Aond");
  EXPECT_EQ(box->CursorPosition(), 11);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text.Line(1), u"second");
  // A replacement whose start or end falls outside the text is not taken at that end, as the
  // stock cursor stays put when asked for a position out of range: compared with a stock edit.
  struct {
    int Caret;  // in "first\nsecond\n"
    int Start;
    int Length;
  } cases[] = {{1, -2, 0}, {1, -2, 3}, {10, 1, 5}, {3, -1, 2}, {12, 0, 1}, {0, 12, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Caret) + " " + std::to_string(c.Start) + "+" +
                 std::to_string(c.Length));
    text.Clear();
    lines.Add(u"first");
    lines.Add(u"second");
    QPlainTextEdit stock(QString::fromStdU16String(text.Text()));
    QTextCursor caret = stock.textCursor();
    caret.setPosition(c.Caret);
    stock.setTextCursor(caret);
    box->SetCursorPosition(c.Caret);
    QInputMethodEvent replace;
    replace.setCommitString(u"ka"_qs, c.Start, c.Length);
    QApplication::sendEvent(&stock, &replace);
    QApplication::sendEvent(box.get(), &replace);
    EXPECT_EQ(QString::fromStdU16String(text.Text()), stock.toPlainText());
    EXPECT_EQ(box->CursorPosition(), stock.textCursor().position());
  }
}

// A step whose blocks do not fit is refused as one reported failure and changes nothing: the
// text, the selection, the history and the clipboard stay as they were.
TEST_F(MemoBox, AStepThatDoesNotFitIsReportedOnceAndChangesNothing) {
  std::size_t limit = SIZE_MAX;
  int reported = 0;
  TWidgetServices services;
  services.CheckMemory = [&](std::size_t bytes) {
    if (bytes > limit) {
      throw std::bad_alloc();
    }
  };
  services.Dispatch = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      ++reported;
    }
  };
  box->SetServices(services);
  List(100);
  const QString big(100'000, u'b');
  struct {
    const char* Name;
    std::function<void()> Step;
  } cases[] = {
      {"paste", [&] { PasteAt(5, big); }},
      {"cut", [&] { Key(Qt::Key_A, Qt::ControlModifier), Key(Qt::Key_X, Qt::ControlModifier); }},
      {"drop", [&] { Drop(big, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const UnicodeString before = text.Text();
    QApplication::clipboard()->setText(u"kept"_qs);
    limit = 1000;
    reported = 0;
    c.Step();
    limit = SIZE_MAX;
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(text.Text() == before);
    if (std::string(c.Name) != "paste") {
      EXPECT_EQ(QApplication::clipboard()->text(), u"kept"_qs);
    }
    EXPECT_FALSE(text.IsUndoAvailable()) << "a refused step left a history step";
    box->SetCursorPosition(0);
  }
  // A copy takes no memory until the text is about to change: it is never refused.
  limit = 0;
  reported = 0;
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  limit = SIZE_MAX;
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdU16String(text.Text()));
  box->SetCursorPosition(0);
  // With room, the drop goes in whole, the caret after it.
  Drop(u"x\ny"_qs, 3);
  EXPECT_EQ(text.Line(1), u"1x");
  EXPECT_EQ(text.Line(2), u"y");
  EXPECT_EQ(text.Line(3), u"2");
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(box->CursorPosition(), 6);
}

// With the text shared with the clipboard and little memory left, every key of the memo, and a
// drag's start, either does what it does or is refused with one box and changes nothing.
TEST_F(MemoBox, WithLittleMemoryLeftEveryKeyWorksOrGivesTheOneBox) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizer";
#endif
  TApplication application(nullptr);
  box->SetServices(WidgetServices());
  // 64 MB in lines of nine hundred units.
  std::u16string units;
  while (units.size() < 32'000'000) {
    for (int i = 0; i < 90; ++i) {
      units += u"some words";
    }
    units += u'\n';
  }
  const TMemoFragment pieces = TMemoFragment::FromText(units);
  units = {};
  std::vector<TTightStep> steps = EditingKeySteps(box.get());
  const auto key = [&](const char* name, Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    steps.push_back({name, [=, this] { Key(k, modifiers); }});
  };
  key("Return", Qt::Key_Return);
  key("shift+Down", Qt::Key_Down, Qt::ShiftModifier);
  key("Page Down", Qt::Key_PageDown);
  key("ctrl+shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  steps.push_back({"ctrl+A Delete", [&] {
                     Key(Qt::Key_A, Qt::ControlModifier);
                     Key(Qt::Key_Delete);
                   }});
  steps.push_back({"a drag of all but the ends", [&] {
                     box->SetSelection(text.Length() - 1, 1);
                     const QPoint at = PointOf(8);
                     QTest::mousePress(Surface(), Qt::LeftButton, {}, at);
                     const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 0);
                     QMouseEvent move(QEvent::MouseMove, to, Surface()->mapToGlobal(to),
                                      Qt::NoButton, Qt::LeftButton, {});
                     QApplication::sendEvent(Surface(), &move);
                     QTest::mouseRelease(Surface(), Qt::LeftButton, {}, to);
                   }});
  const int refused = ExpectEachWorksOrGivesTheOneBox(
      *box, steps, [&] { text.Replace(0, text.Length(), pieces, TMemoEdit::meProgram); },
      pieces.Length(), [&] { return text.Text(); });
  // Those that copy the whole text cannot fit: the check is seen to refuse them.
  EXPECT_GE(refused, 4);
  QApplication::clipboard()->clear();  // the text shared goes with the test
}

// Nothing of a memo is laid out until its window is on the screen: one given its font, size
// and lines before then draws as one given them after, its rows estimated from the same font
// and width, and its range still ends with the last line.
TEST(MemoBoxShown, GivenItsFontAndLinesBeforeItsWindowShowsItDrawsAsIfGivenThemAfter) {
  struct TShown {
    TMemoText Text;
    TMemoLines Lines{Text};
    TMemoBox Box{Text};
    void Fill() {
      QFont font = Box.font();
      font.setPixelSize(17);
      Box.setFont(font);
      Box.resize(180, 150);
      Lines.BeginUpdate();
      for (int i = 0; i < 2000; ++i) {  // more than are laid out at once: the rest estimated
        Lines.Add(i % 4 == 3 ? u"short" : u"a line long enough to wrap onto more rows than one");
      }
      Lines.EndUpdate();
    }
    void Show() {
      Box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      Box.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    }
  };
  TShown before;
  before.Fill();
  before.Show();
  TShown after;
  after.Show();
  after.Fill();
  QApplication::processEvents();
  EXPECT_EQ(before.Box.Rows().UnitsPerRow(), after.Box.Rows().UnitsPerRow());
  EXPECT_TRUE(before.Box.grab().toImage() == after.Box.grab().toImage());
  for (TShown* shown : {&before, &after}) {
    QScrollBar* bar = shown->Box.verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    bar->setValue(bar->maximum());
    const QRect last = shown->Box.CaretRect(shown->Text.Length());
    ASSERT_TRUE(last.isValid()) << "the last line is not shown at the end of the range";
    EXPECT_LE(last.bottom(), shown->Box.viewport()->height());
  }
}

}  // namespace
