#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/line_index.h"
#include "platform/vcl/classes.h"

class QPlainTextEdit;
class QTextBlock;

// The lines of a memo, over the document of its text widget. Listed lines go in many to a
// paragraph, joined by U+2028, so the widget's cost follows the text and not the number of
// lines; a line index beside the document maps lines to paragraphs and is kept current from the
// document's change notifications, so a paragraph break or U+2028 the user types is a line
// break. Lines added inside an update bracket reach the widget in one insertion when it closes.
// A line holding a unit that the widget would take as a break (or drop) is shown with a visible
// stand-in and kept here as it was added, so it stays one line of that text.
class TMemoStrings final : public TStrings {
 public:
  explicit TMemoStrings(QPlainTextEdit& Edit);
  ~TMemoStrings() override;

  int Count() const override;
  UnicodeString Strings(int Index) const override;
  void Clear() override;

  // How a line is shown in the widget.
  static QString Shown(const UnicodeString& Line);
  // Document positions [From, To) as plain text: each line's units as this list holds them,
  // LF between lines.
  QString PlainText(int From, int To) const;
  // Document positions of the line that holds Position, with the break after it.
  std::pair<int, int> LineSpan(int Position) const;

  static constexpr int kGroupLines = 256;

 protected:
  int AddLine(const UnicodeString& S) override;
  void SetUpdateState(bool Updating) override;

 private:
  struct TTrueLine {
    int Line;
    UnicodeString Text;
  };
  struct TBlockLines {
    int Paragraph = -1;
    QString Text;
    std::vector<int> Starts;  // where each line starts in Text
  };

  bool LastLineOpen() const;
  const TBlockLines& BlockLines(int Paragraph) const;
  int LineAt(const QTextBlock& Block, int Position) const;
  void Flush();
  void Insert(const QString& Text);
  void Changed(int Position, int Removed, int Added);
  void FixRows(int First, int Last);
  void RowsReset();

  QPointer<QPlainTextEdit> FEdit;
  std::vector<QMetaObject::Connection> FConnections;
  TLineIndex FIndex;  // lines per paragraph, counting an empty last line
  // Lines whose text differs from what the widget shows, by line.
  std::vector<TTrueLine> FTrue;
  // Inside a bracket: the text still to be inserted, and where each of its groups starts.
  std::u16string FPending;
  int FPendingLines = 0;
  int FPendingFirst = 0;  // the index of the first pending line
  std::vector<int> FGroupStarts;
  std::vector<bool> FGroupShort;
  bool FInternal = false;
  mutable TBlockLines FCache;
};
