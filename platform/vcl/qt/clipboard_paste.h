#pragma once

#include <QClipboard>
#include <QString>
#include <functional>
#include <optional>

#include "x11_selection_reader.h"

// What a paste was given: a text, or the memory it needed and did not find.
class TPasted final {
 public:
  static TPasted Now(QClipboard::Mode Mode) { return TPasted(Mode, std::nullopt, false); }
  static TPasted Read(const TReadResult& Result) {
    return TPasted(QClipboard::Clipboard, Result.Text, Result.End == TReadEnd::reTooLarge);
  }

  // The text; throws EOutOfMemory when it did not fit, so that the step taking it reports
  // that and changes nothing.
  QString Text() const;

 private:
  TPasted(QClipboard::Mode Mode, std::optional<QString> Text, bool TooLarge)
      : FMode(Mode), FText(std::move(Text)), FTooLarge(TooLarge) {}

  QClipboard::Mode FMode;
  std::optional<QString> FText;  // absent: the program's own offer, taken when asked for
  bool FTooLarge;
};

// A widget's paste under way: the text another program offers is read without waiting on
// it, and pasted when all of it has come.
class TPasteRead final {
 public:
  TPasteRead() = default;
  TPasteRead(const TPasteRead&) = delete;
  TPasteRead& operator=(const TPasteRead&) = delete;
  ~TPasteRead() { Cancel(); }

  // Gives up the read under way, then calls Paste with the text offered in Mode: at once for
  // the program's own offer, off X11, or when nothing is offered (an empty text); else once
  // the other program's text has all come. A read refused, given up or cut off calls nothing.
  void Start(QClipboard::Mode Mode, std::function<void(const TPasted&)> Paste);
  // Gives up the read under way, if any: Escape, or another edit, since the paste began.
  void Cancel();

 private:
  TReadId FRead = 0;
};

// Whether text is offered in Mode, never waiting on another program: Offered is called with
// the answer at once when it is known, else when that program's formats have come, unless
// the query is gone first.
class TTextOfferQuery final {
 public:
  TTextOfferQuery(QClipboard::Mode Mode, const std::function<void(bool)>& Offered);
  TTextOfferQuery(const TTextOfferQuery&) = delete;
  TTextOfferQuery& operator=(const TTextOfferQuery&) = delete;
  ~TTextOfferQuery() { CancelX11Read(FRead); }

 private:
  TReadId FRead = 0;
};
