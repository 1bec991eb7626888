#pragma once

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>

// What other X clients may send a window with SendEvent, made safe before the toolkit sees it.
//
// Button and motion events sent are dropped: a press sent with no release leaves the toolkit
// holding that button down, and from then on it gives every real click to the widget the sent
// press hit. The pointer's input from the server itself, and from XTest, never carries the
// flag. Keys sent are kept: they leave nothing held, and where there is no seat to type on
// (a headless compositor) they are the only keys a window gets.
//
// WM_TAKE_FOCUS comes from the window manager by SendEvent too, with the time of the step that
// gave the focus, and an _XEMBED message from an embedder with its time; the toolkit takes
// theirs, and a sent key's, as the server's latest, and one later than the server's own clock
// (any client may send one) leaves every later claim of the clipboard refused. Such a time is
// brought back to the server's, read on a connection of the filter's own: opened the first time
// a sent time is later than any the server has stamped on an event the program got, which the
// window manager's times seldom are.
class TSentEventFilter final : public QAbstractNativeEventFilter {
 public:
  TSentEventFilter() = default;
  ~TSentEventFilter() override;
  TSentEventFilter(const TSentEventFilter&) = delete;
  TSentEventFilter& operator=(const TSentEventFilter&) = delete;

  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override;

 private:
  bool KnowsAtoms();             // interned on the toolkit's connection, once
  xcb_timestamp_t ServerTime();  // XCB_CURRENT_TIME when it cannot be read
  void Bound(uint32_t& Time);    // no later than the server's clock

  xcb_connection_t* FClock = nullptr;
  bool FClockTried = false;
  xcb_window_t FClockWindow = XCB_NONE;
  xcb_timestamp_t FNewestReal = XCB_CURRENT_TIME;  // the newest time the server stamped
  xcb_atom_t FProtocols = XCB_NONE;
  xcb_atom_t FTakeFocus = XCB_NONE;
  xcb_atom_t FXEmbed = XCB_NONE;
};
