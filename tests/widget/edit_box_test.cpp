#include "platform/vcl/qt/edit_box.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "main_window/main_form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tight_memory.h"
#include "word_units.h"

namespace {

QString Repeated(const QString& pattern, qsizetype n) {
  QString text;
  text.reserve(n);
  while (text.size() < n) {
    text += pattern;
  }
  text.truncate(n);
  return text;
}

class EditBox : public testing::Test {
 protected:
  void SetUp() override {
    box = std::make_unique<TEditBox>();
    box->SetFlat(true);
    box->resize(192, 26);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->activateWindow();
    box->setFocus();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(box.get(), key, modifiers);
  }
  void Paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
  }
  // The columns holding anything but the background, inside the border.
  std::pair<int, int> InkColumns() {
    const QImage image = box->grab().toImage();
    const QRgb base = box->palette().color(QPalette::Base).rgb();
    int first = image.width();
    int last = -1;
    for (int x = 1; x < image.width() - 1; ++x) {
      for (int y = 1; y < image.height() - 1; ++y) {
        if (image.pixel(x, y) != base) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    return {first, last};
  }
  std::unique_ptr<TEditBox> box;
};

// The box and a plain model take the same random keys, at both ends of a short and of a long
// text; ASCII letters, so that every unit is a character of its own.
TEST_F(EditBox, KeysEditLongTextsAsShortOnes) {
  for (const qsizetype length : {qsizetype{12}, qsizetype{1000000}}) {
    // A fixed seed replays a failure; EDIT_BOX_SEED tries another.
    const unsigned seed = qEnvironmentVariableIsSet("EDIT_BOX_SEED")
                              ? qEnvironmentVariableIntValue("EDIT_BOX_SEED")
                              : 20261221u + static_cast<unsigned>(length);
    SCOPED_TRACE("length " + std::to_string(length) + ", seed " + std::to_string(seed));
    std::mt19937 random(seed);
    QString model = Repeated(QStringLiteral("abc def "), length);
    Paste(model);
    qsizetype cursor = model.size();
    qsizetype anchor = cursor;
    const auto collapse = [&](qsizetype to) { cursor = anchor = to; };
    // An arrow collapses a selection first, except under the Windows key scheme (the offscreen
    // platform's), which alone binds no key to deleting to the end of the line.
    const bool collapses = !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
    const auto removeSelection = [&] {
      const qsizetype start = std::min(cursor, anchor);
      model.remove(start, std::abs(cursor - anchor));
      collapse(start);
    };
    for (int step = 0; step < 120; ++step) {
      const int choice = static_cast<int>(random() % 9);
      SCOPED_TRACE("step " + std::to_string(step) + ", key " + std::to_string(choice));
      switch (choice) {
        case 0:
          Key(Qt::Key_Home);
          collapse(0);
          break;
        case 1:
          Key(Qt::Key_End);
          collapse(model.size());
          break;
        case 2:
          Key(Qt::Key_End, Qt::ShiftModifier);
          cursor = model.size();
          break;
        case 3:
          Key(Qt::Key_Home, Qt::ShiftModifier);
          cursor = 0;
          break;
        case 4:
          Key(Qt::Key_Backspace);
          if (cursor != anchor) {
            removeSelection();
          } else if (cursor > 0) {
            model.remove(--cursor, 1);
            anchor = cursor;
          }
          break;
        case 5:
          Key(Qt::Key_Delete);
          if (cursor != anchor) {
            removeSelection();
          } else if (cursor < model.size()) {
            model.remove(cursor, 1);
          }
          break;
        case 6:
          Key(Qt::Key_Left);
          collapse(cursor != anchor && collapses ? std::min(cursor, anchor)
                                                 : std::max<qsizetype>(cursor - 1, 0));
          break;
        case 7:
          Key(Qt::Key_Right);
          collapse(cursor != anchor && collapses ? std::max(cursor, anchor)
                                                 : std::min(cursor + 1, model.size()));
          break;
        default: {
          const char letter = static_cast<char>('p' + random() % 8);
          QTest::keyClick(box.get(), letter);
          removeSelection();
          model.insert(cursor, QLatin1Char(letter));
          collapse(cursor + 1);
        }
      }
      ASSERT_EQ(box->CursorPosition(), cursor);
      ASSERT_EQ(box->SelectionStart(), std::min(cursor, anchor));
      ASSERT_EQ(box->SelectionEnd(), std::max(cursor, anchor));
      ASSERT_EQ(box->Text().size(), model.size());
      ASSERT_TRUE(box->Text() == model);
    }
  }
}

TEST_F(EditBox, UndoOfALargePasteRestoresTheTextAndRedoReappliesIt) {
  const QString before = Repeated(QStringLiteral("x\u00A0\r\n\u05E9e\u0301 "), 1000000);
  const QString pasted = Repeated(QString::fromUtf16(u"\u6F22\U0001F600\0 ", 5), 1000003);
  box->SetText(before);
  box->SetSelection(10, 500000);
  QApplication::clipboard()->setText(pasted);
  Key(Qt::Key_V, Qt::ControlModifier);
  const QString after = before.left(10) + pasted + before.mid(500000);
  ASSERT_TRUE(box->Text() == after);
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(box->Text() == before);
  EXPECT_EQ(box->SelectionStart(), 10);  // the selection the paste replaced, back again
  EXPECT_EQ(box->SelectionEnd(), 500000);
  Key(Qt::Key_Z, Qt::ControlModifier);  // nothing before the text was set
  ASSERT_TRUE(box->Text() == before);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(box->Text() == after);
  EXPECT_EQ(box->CursorPosition(), 10 + pasted.size());
}

TEST_F(EditBox, ARunOfTypingIsOneStepAndAMoveEndsIt) {
  box->SetText(QStringLiteral("base"));
  QTest::keyClicks(box.get(), "abc");
  Key(Qt::Key_Home);
  QTest::keyClicks(box.get(), "xy");
  EXPECT_EQ(box->Text(), "xybaseabc");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "baseabc");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "base");
  EXPECT_FALSE(box->IsUndoAvailable());
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "baseabc");
  QTest::keyClick(box.get(), 'q');  // a new edit drops what could have been redone
  EXPECT_FALSE(box->IsRedoAvailable());
  box->SetText(QString());  // selecting all ends the run too, though the caret stays
  QTest::keyClicks(box.get(), "ab");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_Right);
  QTest::keyClick(box.get(), 'c');
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "ab");
}

// Characters of more than one unit move as one; Backspace takes one unit back unless it is half
// a surrogate pair, as in Qt's line edit.
TEST_F(EditBox, CaretKeysStepOverWholeCharacters) {
  const struct {
    const char* name;
    QString text;
    qsizetype afterRight;
    QString afterBackspaceAtEnd;
  } cases[] = {
      {"combining mark", QStringLiteral("e\u0301x"), 2, QStringLiteral("e\u0301")},
      {"surrogate pair", QStringLiteral("\U0001F600x"), 2, QStringLiteral("\U0001F600")},
      {"mark at the end", QStringLiteral("ae\u0301"), 1, QStringLiteral("ae")},
      {"pair at the end", QStringLiteral("a\U0001F600"), 1, QStringLiteral("a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetText(c.text);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    EXPECT_EQ(box->CursorPosition(), c.afterRight);
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), c.afterBackspaceAtEnd);
  }
}

// Text put before the first character may join it in a cluster, and the caret after it is then
// inside that cluster: it shows at the cluster's end, as in the stock line edit, so a Right key
// moves it nowhere on screen.
TEST_F(EditBox, ACaretInsideAClusterMadeAtTheTextsStartShowsAtTheClustersEnd) {
  enum class TPut { Type, Paste, Commit };
  const struct {
    const char* name;
    QString text;
    TPut put;
    QString with;
  } cases[] = {
      {"a letter typed before an emoji modifier", QStringLiteral("\U0001F3FDu"), TPut::Type,
       QStringLiteral("a")},
      {"a paste before a spacing mark", QStringLiteral("\u0940x"), TPut::Paste,
       QStringLiteral("x\u0915")},
      {"a commit before a spacing mark", QStringLiteral("\u093Ey"), TPut::Commit,
       QStringLiteral("\u0915")},
      {"a commit before an emoji modifier", QStringLiteral("\U0001F3FBy"), TPut::Commit,
       QStringLiteral("\U0001F44D")},
  };
  const auto caretX = [&] { return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Longer than the box, so that what is laid out need not grow to fill it.
    box->SetText(c.text + Repeated(QStringLiteral("x"), 100));
    Key(Qt::Key_Home);
    box->repaint();  // laid out before the edit, as on screen
    if (c.put == TPut::Type) {
      QTest::keyClicks(box.get(), c.with);
    } else if (c.put == TPut::Paste) {
      QApplication::clipboard()->setText(c.with);
      Key(Qt::Key_V, Qt::ControlModifier);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(c.with);
      QApplication::sendEvent(box.get(), &commit);
    }
    box->repaint();
    ASSERT_EQ(box->CursorPosition(), c.with.size());
    const int inside = caretX();
    Key(Qt::Key_Right);
    box->repaint();
    EXPECT_EQ(box->CursorPosition(), c.with.size() + c.text.size() - 1);
    EXPECT_EQ(caretX(), inside);
  }
}

// Word steps deep in a long text land where Qt's line edit lands in a short one.
TEST_F(EditBox, WordKeysAndDoubleClickFindWordsDeepInALongText) {
  const QString words = QStringLiteral("alpha beta, gamma  delta ");
  QLineEdit reference(words);
  reference.show();
  box->SetText(Repeated(words, 1000000 - 1000000 % words.size()));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } steps[] = {{Qt::Key_Left, Qt::ControlModifier},
               {Qt::Key_Left, Qt::ControlModifier},
               {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
               {Qt::Key_Left, Qt::ControlModifier},
               {Qt::Key_Right, Qt::ControlModifier},
               {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
               {Qt::Key_Right, Qt::ControlModifier},
               {Qt::Key_Backspace, Qt::ControlModifier},
               {Qt::Key_Delete, Qt::ControlModifier}};
  reference.end(false);
  Key(Qt::Key_End);
  for (const auto& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    QTest::keyClick(&reference, step.key, step.modifiers);
    Key(step.key, step.modifiers);
    const qsizetype fromEnd = box->Text().size() - box->CursorPosition();
    EXPECT_EQ(fromEnd, reference.text().size() - reference.cursorPosition());
    EXPECT_EQ(box->SelectedText(), reference.selectedText());
    EXPECT_TRUE(box->Text().endsWith(reference.text()));
  }
  Key(Qt::Key_Home);
  QTest::mouseDClick(box.get(), Qt::LeftButton, {}, box->CharacterRect(7).center());
  EXPECT_EQ(box->SelectedText(), "beta");
}

TEST_F(EditBox, ShortTextsAreDrawnFromTheEdgeTheirDirectionStartsAt) {
  box->SetText(QStringLiteral("abc"));
  const auto [ltrFirst, ltrLast] = InkColumns();
  EXPECT_LT(ltrLast, box->width() / 2);
  box->SetText(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"));
  const auto [rtlFirst, rtlLast] = InkColumns();
  EXPECT_GT(rtlFirst, box->width() / 2);
  // The caret at the logical end of right-to-left text is at its left.
  EXPECT_NEAR(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(), rtlFirst, 3);
}

TEST_F(EditBox, TheEndOfALongTextIsShownAndClickable) {
  box->SetText(Repeated(QStringLiteral("0123456789"), 1000000) + QStringLiteral("END"));
  Key(Qt::Key_End);
  const QRect end = box->CharacterRect(box->Text().size() - 1);
  ASSERT_TRUE(end.isValid());
  EXPECT_TRUE(box->rect().contains(end)) << end.x();
  QTest::mouseClick(box.get(), Qt::LeftButton, {},
                    box->CharacterRect(box->Text().size() - 3).center() - QPoint(1, 0));
  EXPECT_EQ(box->CursorPosition(), box->Text().size() - 3);
  Key(Qt::Key_Home);
  EXPECT_TRUE(box->rect().contains(box->CharacterRect(0)));
}

TEST_F(EditBox, InputMethodsComposeAndCommit) {
  box->SetText(QStringLiteral("ab"));
  Key(Qt::Key_Left);
  QInputMethodEvent compose(QStringLiteral("\u304B"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
  QApplication::sendEvent(box.get(), &compose);
  EXPECT_EQ(box->Text(), "ab");  // composing text is not the box's yet
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u6F22"));
  QApplication::sendEvent(box.get(), &commit);
  EXPECT_EQ(box->Text(), QStringLiteral("a\u6F22b"));
  EXPECT_EQ(box->inputMethodQuery(Qt::ImSurroundingText).toString(), box->Text());
  EXPECT_EQ(box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "ab");
}

TEST_F(EditBox, InputMethodsSeeAStretchAroundTheCaretOfALongText) {
  box->SetText(Repeated(QStringLiteral("abcdefghij"), 1000000));
  box->SetCursorPosition(500000);
  const QString around = box->inputMethodQuery(Qt::ImSurroundingText).toString();
  const int at = box->inputMethodQuery(Qt::ImCursorPosition).toInt();
  EXPECT_LT(around.size(), 2000);
  EXPECT_EQ(around.mid(at, 10), box->Text().mid(500000, 10));
}

TEST_F(EditBox, AssistiveToolsReadAndEditTheWholeText) {
  const QString text = Repeated(QStringLiteral("a\u00A0\n\u05E9"), 100000);
  box->SetText(text);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box.get());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible->state().editable);
  QAccessibleTextInterface* readable = accessible->textInterface();
  ASSERT_NE(readable, nullptr);
  EXPECT_EQ(readable->characterCount(), text.size());
  EXPECT_TRUE(readable->text(0, readable->characterCount()) == text);
  EXPECT_TRUE(accessible->text(QAccessible::Value) == text);
  readable->setSelection(0, 2, 5);
  int start = 0;
  int end = 0;
  readable->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(2, 5));
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  editable->replaceText(0, text.size(), QStringLiteral("new"));
  EXPECT_EQ(box->Text(), "new");
}

// As the stock line edit with its drags off: a press inside the selection and a move select
// from the press, as anywhere else, and the text stays.
TEST_F(EditBox, APressInsideTheSelectionSelectsAnewAndDragsNothingOut) {
  box->SetText(QStringLiteral("TestStr2"));
  Key(Qt::Key_End);
  for (int i = 0; i < 4; ++i) {
    Key(Qt::Key_Left, Qt::ShiftModifier);
  }
  ASSERT_EQ(box->SelectedText(), "Str2");
  const QPoint from = box->CharacterRect(6).center();
  const QPoint to(1, from.y());
  QTest::mousePress(box.get(), Qt::LeftButton, {}, from);
  for (const QPoint at : {from + QPoint(-QApplication::startDragDistance() - 2, 0), to}) {
    QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &move);
  }
  QTest::mouseRelease(box.get(), Qt::LeftButton, {}, to);
  EXPECT_EQ(box->Text(), "TestStr2");
  EXPECT_EQ(box->SelectionStart(), 0);
  EXPECT_EQ(box->SelectionEnd(), 6);
  EXPECT_EQ(box->CursorPosition(), 0);
}

TEST_F(EditBox, TextDroppedFromElsewhereGoesWhereItFalls) {
  box->SetText(QStringLiteral("abcdef"));
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  const QPointF at = box->CharacterRect(3).topLeft() + QPointF(0, 5);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(box.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(box.get(), &drop);
  EXPECT_EQ(box->Text(), "abcXYdef");
  // As the stock line edit leaves it: the caret after the text, so a key goes after it.
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(box->CursorPosition(), 5);
  QTest::keyClick(box.get(), '#');
  EXPECT_EQ(box->Text(), "abcXY#def");
}

// The box and the stock line edit side by side, each holding TestStr2 with Str2 selected from
// its end, as shift+Left four times leaves it.
struct TBesideTheStock {
  TEditBox Box;
  QLineEdit Stock;

  TBesideTheStock() {
    Box.SetText(QStringLiteral("TestStr2"));
    Box.SetSelection(8, 4);
    Stock.setText(Box.Text());
    Stock.setSelection(8, -4);
    for (QWidget* w : Both()) {
      w->resize(192, 26);
      w->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
  }
  std::vector<QWidget*> Both() { return {&Box, &Stock}; }
  // Each widget's own point for a boundary: the middle of the stretch of x nearest to it, at Dy
  // from the middle row.
  QPoint At(QWidget* W, int Position, int Dy = 0) {
    const int y = W->height() / 2;
    const auto nearest = [&](int x) {
      return W == &Box ? static_cast<int>(Box.PositionAt(QPoint(x, y)))
                       : Stock.cursorPositionAt(QPoint(x, y));
    };
    int first = -1;
    int last = -1;
    for (int x = 0; x < W->width(); ++x) {
      if (nearest(x) == Position) {
        first = first < 0 ? x : first;
        last = x;
      }
    }
    return {(first + last) / 2, y + Dy};
  }
  // The caret, and the selection from its start to its end.
  std::tuple<int, int, int> Marks(QWidget* W) const {
    if (W == &Box) {
      return {static_cast<int>(Box.CursorPosition()), static_cast<int>(Box.SelectionStart()),
              static_cast<int>(Box.SelectionEnd())};
    }
    if (!Stock.hasSelectedText()) {
      return {Stock.cursorPosition(), Stock.cursorPosition(), Stock.cursorPosition()};
    }
    return {Stock.cursorPosition(), Stock.selectionStart(), Stock.selectionEnd()};
  }
};

// A press in the selection and a move: within the quick-selection threshold above or below the
// press the caret goes by the pointer's x; past it, to the start or the end of the line (the
// other way round under a right-to-left layout), as the stock line edit does, wherever the
// pointer is, in another widget or another program's window.
TEST(EditBoxQuickSelection, AMoveAwayFromThePressRowSelectsToAnEndAsTheStockLineEdit) {
  struct TCase {
    const char* Name;
    int PressDy;
    std::vector<std::pair<int, int>> Moves;  // boundaries, at a distance from the middle row
    std::tuple<int, int, int> Marks;         // the caret and the selection after them
    Qt::LayoutDirection Direction = Qt::LeftToRight;
    int Threshold = 10;  // the platform's default
  };
  const std::vector<TCase> cases = {
      {"within the threshold below", 0, {{2, 10}}, {2, 2, 6}},
      {"past it below", 0, {{2, 11}}, {8, 6, 8}},
      {"within it above", 0, {{2, -10}}, {2, 2, 6}},
      {"past it above", 0, {{2, -11}}, {0, 0, 6}},
      {"past it, then back", 0, {{2, 40}, {3, 0}}, {3, 3, 6}},
      {"past it below the press, still in the box", -12, {{2, -1}}, {8, 6, 8}},
      {"past it below, under a right-to-left layout", 0, {{2, 11}}, {0, 0, 6}, Qt::RightToLeft},
      {"past it above, under a right-to-left layout", 0, {{2, -11}}, {8, 6, 8}, Qt::RightToLeft},
      {"far below with the threshold off", 0, {{2, 40}}, {2, 2, 6}, Qt::LeftToRight, 0},
  };
  QStyleHints* hints = QGuiApplication::styleHints();
  const int threshold = hints->mouseQuickSelectionThreshold();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    hints->setMouseQuickSelectionThreshold(c.Threshold);  // read as each widget is made
    TBesideTheStock beside;
    for (QWidget* w : beside.Both()) {
      w->setLayoutDirection(c.Direction);
      QPoint at = beside.At(w, 6, c.PressDy);
      QTest::mousePress(w, Qt::LeftButton, {}, at);
      for (const auto& [position, dy] : c.Moves) {
        at = beside.At(w, position, dy);
        QTest::mouseMove(w, at);
      }
      QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(beside.Marks(&beside.Box), beside.Marks(&beside.Stock));
    EXPECT_EQ(beside.Marks(&beside.Box), c.Marks);
    EXPECT_EQ(beside.Box.Text(), "TestStr2");
  }
  hints->setMouseQuickSelectionThreshold(threshold);
}

// A drag of text from elsewhere that crosses the box moves its caret to where it goes, dropping
// the selection, and the caret stays where the drag left, as the stock line edit's does; a drag
// of links alone is not taken and moves nothing.
TEST(EditBoxDragOver, ADragCrossingTheBoxLeavesItsCaretWhereItCrossed) {
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "links alone");
    TBesideTheStock beside;
    QMimeData data;
    if (text) {
      data.setText(QStringLiteral("XY"));
    } else {
      data.setUrls({QUrl(QStringLiteral("file:///tmp/x"))});
    }
    for (QWidget* w : beside.Both()) {
      w->clearFocus();
      QDragEnterEvent enter(beside.At(w, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(w, &enter);
      EXPECT_EQ(enter.isAccepted(), text);
      QDragMoveEvent move(beside.At(w, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(w, &move);
      QDragLeaveEvent leave;
      QApplication::sendEvent(w, &leave);
    }
    EXPECT_EQ(beside.Marks(&beside.Box), beside.Marks(&beside.Stock));
    EXPECT_EQ(beside.Marks(&beside.Box), text ? std::tuple(5, 5, 5) : std::tuple(4, 4, 8));
    for (QWidget* w : beside.Both()) {
      QTest::keyClick(w, '#');
    }
    EXPECT_EQ(beside.Box.Text(), beside.Stock.text());
    EXPECT_EQ(beside.Box.Text(), text ? "TestS#tr2" : "Test#");
  }
}

// While a drag is over the box, its caret shows where the drop would go, focus or none; it goes
// with the drag.
TEST(EditBoxDragOver, TheCaretShowsWhileADragIsOver) {
  TBesideTheStock beside;
  TEditBox& box = beside.Box;
  box.clearFocus();
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  QDragEnterEvent enter(beside.At(&box, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&box, &enter);
  const QImage over = box.grab().toImage();
  QDragLeaveEvent leave;
  QApplication::sendEvent(&box, &leave);
  const QImage left = box.grab().toImage();
  const int caret = box.CharacterRect(5).left();
  int differing = 0;
  for (int x = 0; x < over.width(); ++x) {
    for (int y = 0; y < over.height(); ++y) {
      if (over.pixel(x, y) != left.pixel(x, y)) {
        ++differing;
        EXPECT_NEAR(x, caret, 2);
      }
    }
  }
  EXPECT_GT(differing, 0);
}

TEST_F(EditBox, TheContextMenuOffersTheEditsThatApply) {
  box->SetText(QStringLiteral("abc"));
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  QStringList enabled;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->isEnabled() && !action->isSeparator()) {
        enabled << action->text().section(u'\t', 0, 0).remove(u'&');
      }
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(box.get(), &event);
  EXPECT_EQ(enabled, QStringList({"Paste", "Select All"}));
}

// Under an address-space limit a paste and a copy too large for the memory left are refused
// with one box each, before anything changes; once there is room the same paste goes in.
TEST_F(EditBox, StepsTooLargeForTheMemoryLeftAreRefusedWithOneBoxAndChangeNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizer";
#endif
  TApplication application(nullptr);  // reports the failure, holding the reserve for its box
  box->SetServices(WidgetServices());
  const QString kept = Repeated(QStringLiteral("kept "), 8000000);
  const QString pasted(32000000, u'a');  // the paste needs twice its 64 MB and the text's 16
  box->SetText(kept);
  QApplication::clipboard()->setText(pasted);
  TBoxDismisser dismisser;
  const QStringList& boxes = dismisser.Boxes;
  TTightMemory tight(48u << 20);
  Key(Qt::Key_V, Qt::ControlModifier);
  box->SelectAll();  // 16 bytes a unit, 128 MB, will not fit either
  Key(Qt::Key_C, Qt::ControlModifier);
  const QString clipboard = QApplication::clipboard()->text();
  tight.Lift();
  EXPECT_EQ(boxes, QStringList({"Out of memory.", "Out of memory."}));
  EXPECT_TRUE(box->Text() == kept);
  EXPECT_FALSE(box->IsUndoAvailable());
  EXPECT_TRUE(clipboard == pasted) << "the clipboard is untouched";
  box->SetCursorPosition(kept.size());
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(box->Text() == kept + pasted);
  EXPECT_EQ(boxes.size(), 2);
}

// Word steps, word deletes and double clicks see the whole word, however long: in the stock line
// edit one word of letters, or of Japanese without spaces, is crossed in one step.
TEST_F(EditBox, WordStepsCrossAWordLongerThanWhatIsLaidOut) {
  const struct {
    const char* name;
    QString word;
  } words[] = {
      {"letters", Repeated(QStringLiteral("abcdefghij"), 100000)},
      {"japanese", Repeated(QStringLiteral("\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092"), 5200)},
      {"katakana", Repeated(QStringLiteral("\u30AB\u30BF\u30AB\u30CA"), 2100)},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.name);
    const qsizetype n = w.word.size();
    box->SetText(w.word);
    Key(Qt::Key_End);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(box->CursorPosition(), 0);
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(box->CursorPosition(), n);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box->SelectionEnd() - box->SelectionStart(), n);
    Key(Qt::Key_End);
    Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box->SelectionEnd() - box->SelectionStart(), n);
    Key(Qt::Key_End);
    QTest::mouseDClick(box.get(), Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_EQ(box->SelectionEnd() - box->SelectionStart(), n);
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(box->Text().isEmpty()) << box->Text().size();
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(box->Text().isEmpty()) << box->Text().size();
  }
}

// In right-to-left text the caret moves the way the arrow points, as in the stock line edit:
// from Home (the right end) Right goes nowhere and Left goes into the text.
TEST_F(EditBox, ArrowsMoveTheWayTheyPointInRightToLeftText) {
  box->SetText(
      QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1"));
  const auto caretX = [&] { return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(); };
  Key(Qt::Key_Home);
  for (int i = 0; i < 3; ++i) {
    Key(Qt::Key_Right);
  }
  EXPECT_EQ(box->CursorPosition(), 0);
  int x = caretX();
  for (int i = 1; i <= 3; ++i) {
    Key(Qt::Key_Left);
    EXPECT_EQ(box->CursorPosition(), i);
    EXPECT_LT(caretX(), x);
    x = caretX();
  }
  Key(Qt::Key_Home);
  for (int i = 0; i < 3; ++i) {
    Key(Qt::Key_Left, Qt::ShiftModifier);
  }
  EXPECT_EQ(box->SelectedText(), QStringLiteral("\u05E9\u05DC\u05D5"));
  Key(Qt::Key_Home);
  Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(box->CursorPosition(), 5);  // past the first word and its space
  Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box->CursorPosition(), 0);
  Key(Qt::Key_End);
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(box->CursorPosition(), 10);
}

// A run of Backspaces, or of Deletes, is one step, as a run of typing is.
TEST_F(EditBox, ARunOfDeletionsIsOneStep) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::Key to;
  } runs[] = {{"backspace", Qt::Key_Backspace, Qt::Key_End},
              {"delete", Qt::Key_Delete, Qt::Key_Home}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    box->SetText(QStringLiteral("0123456789abcdef"));
    Key(run.to);
    for (int i = 0; i < 10; ++i) {
      Key(run.key);
    }
    EXPECT_EQ(box->Text().size(), 6);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), "0123456789abcdef");
    EXPECT_FALSE(box->IsUndoAvailable());
    EXPECT_EQ(box->CursorPosition(), run.to == Qt::Key_End ? 16 : 0);
  }
}

// A composition ends when the caret is moved by a click or the focus goes, as in the stock
// line edit, which drops what an input method has not committed; a commit over a selection is
// one step.
TEST_F(EditBox, ACompositionEndsOnAClickOrAFocusChange) {
  QWidget other;
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  const auto composed = [&] {
    box->SetText(QStringLiteral("abcdefgh"));
    box->SetCursorPosition(2);
    QInputMethodEvent compose(QStringLiteral("\u304B\u306A"), {});
    QApplication::sendEvent(box.get(), &compose);
  };
  const auto looksPlain = [&](qsizetype cursor) {
    const QImage shown = box->grab().toImage();
    TEditBox plain;
    plain.SetFlat(true);
    plain.resize(box->size());
    plain.SetText(box->Text());
    plain.SetCursorPosition(cursor);
    return shown == plain.grab().toImage();
  };
  composed();
  EXPECT_FALSE(looksPlain(2));
  QTest::mouseClick(box.get(), Qt::LeftButton, {}, box->CharacterRect(6).center());
  box->clearFocus();
  EXPECT_TRUE(looksPlain(box->CursorPosition()));
  EXPECT_EQ(box->Text(), "abcdefgh");

  box->setFocus();
  composed();
  other.setFocus(Qt::TabFocusReason);
  box->setFocus(Qt::MouseFocusReason);
  box->clearFocus();
  EXPECT_TRUE(looksPlain(2));

  box->setFocus();
  box->SetText(QStringLiteral("abc"));
  box->SelectAll();
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u6F22"));
  QApplication::sendEvent(box.get(), &commit);
  EXPECT_EQ(box->Text(), QStringLiteral("\u6F22"));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), "abc");
  EXPECT_EQ(box->SelectedText(), "abc");
}

// An input method's edits leave the caret, the selection and the caret's rectangle where the
// stock line edit leaves them.
TEST_F(EditBox, InputMethodEditsPlaceTheCaretAsTheStockLineEditDoes) {
  const struct {
    const char* name;
    QString commit;
    int from;
    int length;
  } edits[] = {{"remove after", "", 1, 1},
               {"remove before", "", -2, 1},
               {"replace", "XY", 1, 2},
               {"insert", "XY", 0, 0}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    QLineEdit stock(QStringLiteral("abcdef"));
    box->SetText(QStringLiteral("abcdef"));
    stock.setCursorPosition(3);
    box->SetCursorPosition(3);
    QInputMethodEvent event;
    event.setCommitString(e.commit, e.from, e.length);
    QApplication::sendEvent(&stock, &event);
    QApplication::sendEvent(box.get(), &event);
    EXPECT_EQ(box->Text(), stock.text());
    EXPECT_EQ(box->CursorPosition(), stock.cursorPosition());
    QTest::keyClick(&stock, Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->CursorPosition(), stock.cursorPosition());
    EXPECT_EQ(box->SelectedText(), stock.selectedText());
  }
  box->SetText(QStringLiteral("ab"));
  const int before = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  QInputMethodEvent compose(QStringLiteral("\u304B\u306A"),
                            {{QInputMethodEvent::Cursor, 2, 1, {}}});
  QApplication::sendEvent(box.get(), &compose);
  EXPECT_GT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(), before + 10);
}

// Sequences of keys on the box and on a stock line edit: after each, both hold the same text,
// caret and selection. Each is a text, then keys: 'x' types, [x] pastes, <x@n> commits x from
// an input method n units from the caret, ^ is ctrl, + is shift.
TEST(EditBoxHistory, UndoAndRedoLeaveTheCaretAndSelectionAsTheStockLineEdit) {
  const struct {
    const char* Name;
    const char* Text;
    const char* Keys;
  } cases[] = {
      // A step begun on its own leaves a mark after the step before, where redo takes the caret;
      // undoing that step and making another keeps the first mark.
      {"a move, then typing", "alpha beta", "End 'x' Home 'y' ^Z End 'z' ^Z ^Z ^+Z"},
      {"a selection typed over", "ab\U0001F600cd",
       "End 'x' Home Right Right +Right 'e' ^Z End 'z' ^Z ^Z ^+Z"},
      {"a Backspace after the undo", "alpha beta",
       "End 'x' Home Right Right 'y' ^Z Backspace ^Z ^Z ^Y"},
      {"a paste after the undo", "alpha beta", "End 'x' Home 'y' ^Z Right [PP] ^Z ^Z ^Y"},
      {"a selection removed after the undo", "alpha beta",
       "End 'x' Home 'y' ^Z +Right +Right Delete ^Z ^Z ^Y ^Y"},
      // Redo leaves the caret where the step's last edit did, not at the step's end.
      {"a commit away from the caret joining a selection typed over", "abcdefghij",
       "Home Right Right Right Right Right +Right <X@0> <Y@-5> ^Z ^A ^Y"},
  };
  const auto keysOf = [](const QString& keys) {
    std::vector<std::function<void(QWidget*)>> steps;
    for (const QString& token : keys.split(u' ')) {
      if (token.startsWith(u'\'')) {
        steps.push_back(
            [t = token.mid(1, token.size() - 2)](QWidget* w) { QTest::keyClicks(w, t); });
        continue;
      }
      if (token.startsWith(u'<')) {
        const QStringList parts = token.mid(1, token.size() - 2).split(u'@');
        steps.push_back([=](QWidget* w) {
          QInputMethodEvent commit;
          commit.setCommitString(parts[0], parts[1].toInt());
          QApplication::sendEvent(w, &commit);
        });
        continue;
      }
      if (token.startsWith(u'[')) {
        steps.push_back([t = token.mid(1, token.size() - 2)](QWidget* w) {
          QApplication::clipboard()->setText(t);
          QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        });
        continue;
      }
      Qt::KeyboardModifiers modifiers;
      qsizetype at = 0;
      for (; token.at(at) == u'^' || token.at(at) == u'+'; ++at) {
        modifiers |= token.at(at) == u'^' ? Qt::ControlModifier : Qt::ShiftModifier;
      }
      const QKeySequence sequence(token.mid(at));
      EXPECT_EQ(sequence.count(), 1) << token.toStdString();
      const auto key = static_cast<Qt::Key>(sequence[0].key());
      steps.push_back([=](QWidget* w) { QTest::keyClick(w, key, modifiers); });
    }
    return steps;
  };
  TBesideTheStock both;
  const auto same = [&] {
    return both.Box.Text() == both.Stock.text() && both.Marks(&both.Box) == both.Marks(&both.Stock);
  };
  for (const auto& c : cases) {
    both.Box.SetText(QString::fromUtf8(c.Text));
    both.Stock.setText(QString::fromUtf8(c.Text));
    int step = 0;
    for (const auto& press : keysOf(QString::fromUtf8(c.Keys))) {
      SCOPED_TRACE(testing::Message() << c.Name << ", key " << ++step << " of " << c.Keys);
      for (QWidget* w : both.Both()) {
        press(w);
      }
      EXPECT_EQ(both.Box.Text(), both.Stock.text());
      EXPECT_EQ(both.Marks(&both.Box), both.Marks(&both.Stock));
      if (!same()) {
        break;  // the rest of the row follows from it
      }
    }
  }
}

// The caret blinks off without leaving pixels behind, even where the text draws from a fallback
// font whose line is taller than the box's font: what is on screen after the blink is what a
// full repaint draws.
TEST_F(EditBox, TheCaretBlinksOffCleanlyOverTallerFallbackFonts) {
  struct TBlinkWatch : QObject {
    int Partial = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint &&
          static_cast<QPaintEvent*>(event)->rect() != static_cast<QWidget*>(watched)->rect()) {
        ++Partial;
      }
      return false;
    }
  };
  const struct {
    const char* name;
    QString text;
  } scripts[] = {
      {"devanagari", QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947")},
      {"thai", QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35")},
      {"hangul", QStringLiteral("\uD55C\uAD6D\uC5B4")},
  };
  {
    TForm1 form(nullptr);  // the program's font, with its fallbacks
    form.AfterConstruction();
    box->setFont(WidgetOf(*form.Edit1)->font());
  }
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    box->SetText(script.text);
    box->SetCursorPosition(2);
    QApplication::processEvents();
    TEditBox unfocused;
    unfocused.setFont(box->font());
    unfocused.SetFlat(true);
    unfocused.resize(box->size());
    unfocused.SetText(box->Text());
    unfocused.SetCursorPosition(2);
    const QImage caretless = unfocused.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A busy machine may show the caret coming back on first: the next blink is off again.
    bool checked = false;
    for (int blink = 0; blink < 3 && !checked; ++blink) {
      TBlinkWatch watch;
      box->installEventFilter(&watch);
      ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Partial > 0; }, 5000));
      box->removeEventFilter(&watch);
      const QImage screen = box->screen()
                                ->grabWindow(box->winId(), 0, 0, box->width(), box->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
      const QImage repainted = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (repainted == caretless) {
        EXPECT_TRUE(screen == repainted);
        checked = true;
      }
    }
    EXPECT_TRUE(checked) << "the caret never blinked off";
  }
}

// Units that draw nothing still leave the box full: the stretch laid out covers its width.
TEST_F(EditBox, LongRunsOfZeroWidthUnitsLeaveNoPartOfTheBoxBlank) {
  box->SetText(Repeated(QStringLiteral("a") + QString(40, QChar(0x0301)), 41 * 2000));
  Key(Qt::Key_Home);
  EXPECT_GE(InkColumns().second, box->width() - 8);
  box->SetText(Repeated(QStringLiteral("ab") + QString(60, QChar(0x200E)), 62 * 1500));
  Key(Qt::Key_End);
  EXPECT_LE(InkColumns().first, 8);
}

// Where the caret ends up at the text's end, the end stays at the box's edge, whatever brought
// it there, here an input method's removal; and a composition takes part in the line's
// direction, as in the stock line edit.
TEST_F(EditBox, AnInputMethodsEditsKeepTheLineAsTheStockLineEditDoes) {
  box->SetText(Repeated(QStringLiteral("abcdefghij "), 2000));
  box->SetSelection(box->Text().size() - 30, box->Text().size());
  QInputMethodEvent removal;
  removal.setCommitString(QString(), -2, 2);
  QApplication::sendEvent(box.get(), &removal);
  EXPECT_EQ(box->Text().size(), 2000 - 32);
  EXPECT_LE(InkColumns().first, 8);

  // A composition in a text with no strong character sets the line's direction.
  box->SetText(QStringLiteral("12"));
  QInputMethodEvent compose(QStringLiteral("\u05E9\u05DC"),
                            {{QInputMethodEvent::Cursor, 2, 1, {}}});
  QApplication::sendEvent(box.get(), &compose);
  EXPECT_LT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(), box->width() / 2);
}

// Enabling Paste needs only to know that text is offered: the menu never reads it.
TEST_F(EditBox, TheContextMenuDoesNotReadTheClipboardToOfferPaste) {
  struct TCountingMime : QMimeData {
    mutable int Reads = 0;
    QVariant retrieveData(const QString& format, QMetaType type) const override {
      ++Reads;
      return QMimeData::retrieveData(format, type);
    }
  };
  auto* offered = new TCountingMime;
  offered->setText(QStringLiteral("clip"));
  QApplication::clipboard()->setMimeData(offered);
  bool pasteEnabled = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text().remove(u'&').startsWith("Paste")) {
        pasteEnabled = action->isEnabled();
      }
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(box.get(), &event);
  EXPECT_TRUE(pasteEnabled);
  EXPECT_EQ(offered->Reads, 0);
}

// With the text shared with the clipboard and little memory left, every key, and a selection
// made with the mouse from inside the one there, either does what it does or is refused with one
// box and changes nothing: a step that copies the text checks for it first.
TEST_F(EditBox, WithLittleMemoryLeftEveryKeyWorksOrGivesTheOneBox) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizer";
#endif
  TApplication application(nullptr);
  box->SetServices(WidgetServices());
  const QString text = Repeated(QStringLiteral("some words "), 32000000);  // 64 MB
  std::vector<TTightStep> steps = EditingKeySteps(box.get());
  steps.push_back({"shift+Home", [&] { Key(Qt::Key_Home, Qt::ShiftModifier); }});
  steps.push_back({"a press inside a selection of all but the ends, and a drag", [&] {
                     box->SetSelection(box->Text().size() - 1, 1);
                     const QPoint at = box->CharacterRect(8).center();
                     QTest::mousePress(box.get(), Qt::LeftButton, {}, at);
                     const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 0);
                     QMouseEvent move(QEvent::MouseMove, to, box->mapToGlobal(to), Qt::NoButton,
                                      Qt::LeftButton, {});
                     QApplication::sendEvent(box.get(), &move);
                     QTest::mouseRelease(box.get(), Qt::LeftButton, {}, to);
                   }});
  ExpectEachWorksOrGivesTheOneBox(
      *box, steps, [&] { box->SetText(text); }, text.size(), [&] { return box->Text(); });
}

// The box beside a stock line edit of the same size, for the tests that compare them.
class EditBoxWords : public testing::Test {
 protected:
  EditBoxWords() {
    stock.setMaxLength(INT_MAX);
    for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&stock)}) {
      w->resize(400, 26);
      w->show();
    }
  }
  TEditBox box;
  QLineEdit stock;
};

// Word steps stop where the stock line edit's do, at every ASCII punctuation mark but the
// underscore, and step over every space class, the controls the box shows as spaces among them.
TEST_F(EditBoxWords, WordStepsStopWhereTheStockLineEditsDo) {
  const auto stops = [](QWidget* w, int from, Qt::Key key, const std::function<int()>& at) {
    std::vector<int> reached;
    QTest::keyClick(w, from == 0 ? Qt::Key_Home : Qt::Key_End);
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(w, key, Qt::ControlModifier);
      reached.push_back(at());
    }
    return reached;
  };
  for (const char16_t u : WordRuleUnits()) {
    SCOPED_TRACE(UnitName(u));
    const QString text = WordRuleText(QChar(u));
    box.SetText(text);
    stock.setText(text);
    const auto boxAt = [&] { return static_cast<int>(box.CursorPosition()); };
    const auto stockAt = [&] { return stock.cursorPosition(); };
    const int end = static_cast<int>(text.size());
    EXPECT_EQ(stops(&box, 0, Qt::Key_Right, boxAt), stops(&stock, 0, Qt::Key_Right, stockAt));
    EXPECT_EQ(stops(&box, end, Qt::Key_Left, boxAt), stops(&stock, end, Qt::Key_Left, stockAt));
  }
}

// A double click among combining marks selects what the stock line edit's does: the word
// rules read units, so a mark after a space or a separator begins a word of its own, one on a
// word's last letter stays in it, and a surrogate pair's marks go with it.
TEST_F(EditBoxWords, DoubleClicksAmongCombiningMarksSelectWhatTheStockLineEditsDo) {
  const QString texts[] = {
      QStringLiteral("\u0301\u0302ab cd"),                // marks at the start
      QStringLiteral("a\u0301b\u0302 c\u0301"),           // on letters, before a space, at the end
      QStringLiteral("ab \u0301cd \u0300\u0301\u0302e"),  // on a space
      QStringLiteral("ab.\u0301cd ,\u0301\u0302 e"),      // on separators
      QStringLiteral("ab\t\u0301cd\u00A0\u0301e\u2003\u20DD f"),  // on other spaces
      QStringLiteral("ab\x1F\u0301cd\u2028\u0301e"),              // on units shown as spaces
      QStringLiteral("x \u0300\u0301\u0302\u0303\u0304\u0305\u0306\u0307 y"),  // a run of marks
      QStringLiteral("\U0001F600\u0301 a\U0001F469\u200D\U0001F467\u0301b"),   // on pairs
      QStringLiteral("\u0915\u094D\u0915 \u0951\u0915\u0951."),                // Devanagari's signs
  };
  const int y = box.height() / 2;
  // The middle of the points that map to a position, or -1.
  const auto pointAt = [&](const std::function<qsizetype(int)>& at, qsizetype position) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < box.width(); ++x) {
      if (at(x) == position) {
        first = first < 0 ? x : first;
        last = x;
      }
    }
    return first < 0 ? -1 : (first + last) / 2;
  };
  for (const QString& text : texts) {
    box.SetText(text);
    stock.setText(text);
    int compared = 0;
    for (qsizetype p = 0; p <= text.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "text " << text.toStdString() << ", at " << p);
      const int boxX = pointAt([&](int x) { return box.PositionAt(QPoint(x, y)); }, p);
      const int stockX = pointAt([&](int x) { return stock.cursorPositionAt(QPoint(x, y)); }, p);
      if (boxX < 0 || stockX < 0) {
        continue;  // inside a cluster: no point maps there
      }
      ++compared;
      QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(boxX, y));
      QTest::mouseDClick(&stock, Qt::LeftButton, {}, QPoint(stockX, y));
      EXPECT_EQ(box.SelectedText(), stock.selectedText());
      EXPECT_EQ(box.SelectionStart(), stock.selectionStart());
      EXPECT_EQ(box.CursorPosition(), stock.cursorPosition());
    }
    EXPECT_GT(compared, 2) << text.toStdString();
  }
}

// A press by a double click is a triple click until the interval's timer has run, as in the
// stock line edit: while the program is busy the interval does not end, however long it takes.
TEST_F(EditBoxWords, APressThatWaitedWhileTheProgramWasBusyIsStillATripleClick) {
  const QString text = QStringLiteral("alpha beta gamma");
  QWidget* const both[] = {&box, &stock};
  box.SetText(text);
  stock.setText(text);
  const int interval = QApplication::doubleClickInterval();
  const QPoint beta = box.CharacterRect(7).center();
  const auto pressAfter = [&](const std::function<void()>& wait) {
    for (QWidget* w : both) {
      QTest::mouseDClick(w, Qt::LeftButton, {}, beta);
      QTest::mouseRelease(w, Qt::LeftButton, {}, beta);
    }
    wait();
    for (QWidget* w : both) {
      QTest::mouseClick(w, Qt::LeftButton, {}, beta + QPoint(1, 0));
    }
    return std::vector<std::string>{box.SelectedText().toStdString(),
                                    stock.selectedText().toStdString()};
  };
  EXPECT_EQ(pressAfter([&] { QThread::msleep(interval + 100); }),
            (std::vector<std::string>{text.toStdString(), text.toStdString()}));
  EXPECT_EQ(pressAfter([&] { QTest::qWait(interval + 100); }), (std::vector<std::string>{"", ""}));
}

// Under a right-to-left layout (the toolkit's -reverse) a text is aligned by its own direction,
// as the stock line edit aligns it: an empty or neutral one stays at the left, as it does there.
TEST(EditBoxDirection, UnderARightToLeftLayoutTextsAlignAsInTheStockLineEdit) {
  TEditBox box;
  QLineEdit stock;
  for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&stock)}) {
    w->setLayoutDirection(Qt::RightToLeft);
    w->resize(200, 26);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  // Which half of the widget the text's ink lies in, or, for no text, the caret.
  const auto side = [](QWidget* w) {
    const QImage image = w->grab().toImage();
    const QRgb base = w->palette().color(QPalette::Base).rgb();
    int first = image.width();
    for (int x = 3; x < image.width() - 3; ++x) {
      for (int y = 3; y < image.height() - 3; ++y) {
        if (image.pixel(x, y) != base) {
          first = std::min(first, x);
        }
      }
    }
    if (first == image.width()) {
      first = w->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    }
    return first < w->width() / 2 ? "left" : "right";
  };
  for (const QString& text :
       {QString(), QStringLiteral("123"), QStringLiteral(" . "), QStringLiteral("abc"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12")}) {
    SCOPED_TRACE(text.toStdString());
    box.SetText(text);
    stock.setText(text);
    EXPECT_STREQ(side(&box), side(&stock));
  }
}

// The direction kept across edits is the one read afresh from the whole text, over random edits
// of texts of digits, spaces, letters of both directions and halves of surrogate pairs.
TEST(FirstStrongDirection, KeptAcrossEditsAsReadAfresh) {
  const char16_t pieces[] = {
      u'1',      u' ',      u'.',      u'a',      u'\u05D0',
      u'\u0627', u'\xD800', u'\xDC00', u'\xD802', u'\xDD00'};  // U+10900 is right to left
  std::mt19937 random(7);
  const auto piece = [&](int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
      const auto r = random() % 20;
      s += QChar(r < 10 ? u'1' : pieces[r % std::size(pieces)]);
    }
    return s;
  };
  for (const TLoneSurrogate lone : {TLoneSurrogate::lsNoDirection, TLoneSurrogate::lsLeftToRight}) {
    TFirstStrongDirection kept(lone);
    QString text = piece(20);
    kept.Reset(text);
    for (int step = 0; step < 5000; ++step) {
      const auto position = static_cast<qsizetype>(random() % (text.size() + 1));
      const auto removed =
          std::min<qsizetype>(static_cast<qsizetype>(random() % 4), text.size() - position);
      const QString inserted = piece(static_cast<int>(random() % 4));
      text.replace(position, removed, inserted);
      kept.Edited(text, position, removed, inserted.size());
      ASSERT_EQ(kept.RightToLeft(), FirstStrongIsRightToLeft(text, lone).value_or(false))
          << "step " << step << " at " << position;
      if (text.size() > 60) {
        text = piece(20);
        kept.Reset(text);
      }
    }
  }
}

}  // namespace
