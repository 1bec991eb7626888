/*
 * Sorts native X events by the flag that marks those another client sent. Unflagged ones pass on,
 * and the times of input and property events among them raise FNewestReal. Flagged button and
 * motion events are swallowed, while flagged keys and two kinds of client message have their time
 * rewritten in place by Bound. Bound turns to ServerTime only for a time beyond FNewestReal, and
 * ServerTime then blocks on its own connection until the server answers.
 */
#include "sent_events.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

// The top bit of response_type; it has to be masked off before the rest is compared with an event
// kind.
constexpr uint8_t SentFlag = 0x80;

// Blocks for the server's reply, which is ours to free. Length leaves out the terminating zero,
// and XCB_NONE stands for no reply.
xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name, uint16_t Length) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, Length, Name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

// The server's clock wraps, as the toolkit's comparison of times does.
bool Later(xcb_timestamp_t Time, xcb_timestamp_t Than) {
  // The signed difference carries over the wrap: 5 is later than 0xFFFFFFF0, as the subtraction
  // gives 21.
  return static_cast<int32_t>(Time - Than) > 0;
}

}  // namespace

TSentEventFilter::~TSentEventFilter() {
  if (FClock) {
    xcb_disconnect(FClock);
  }
}

bool TSentEventFilter::KnowsAtoms() {
  // FProtocols alone tells whether the atoms were read, so a call that failed is tried again at
  // the next.
  if (FProtocols == XCB_NONE) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) {
      return false;
    }
    FProtocols = Atom(connection, "WM_PROTOCOLS", 12);
    FTakeFocus = Atom(connection, "WM_TAKE_FOCUS", 13);
    FXEmbed = Atom(connection, "_XEMBED", 7);
  }
  return FProtocols != XCB_NONE;
}

xcb_timestamp_t TSentEventFilter::ServerTime() {
  if (!FClockTried) {
    // Set before the attempt, so that a failed connection is not tried again for later events.
    FClockTried = true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
      // Even a failed xcb_connect returns an object that must be disconnected.
      xcb_disconnect(connection);
      return XCB_CURRENT_TIME;
    }
    FClock = connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // An input-only window no one sees, whose property changes tell the server's time.
    FClockWindow = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, FClockWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  if (FClock == nullptr) {
    return XCB_CURRENT_TIME;
  }
  // Appending nothing to a property changes nothing but is reported, stamped with the time.
  xcb_change_property(FClock, XCB_PROP_MODE_APPEND, FClockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, 0, nullptr);
  // Without the flush the request could stay in the buffer and the wait below would never end.
  xcb_flush(FClock);
  while (xcb_generic_event_t* event = xcb_wait_for_event(FClock)) {
    const bool notify = (event->response_type & ~SentFlag) == XCB_PROPERTY_NOTIFY;
    const xcb_timestamp_t time =
        notify ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : XCB_CURRENT_TIME;
    std::free(event);
    if (notify) {
      return time;
    }
  }
  return XCB_CURRENT_TIME;
}

void TSentEventFilter::Bound(uint32_t& Time) {
  // Most sent times are no later than one the server has stamped on an event already: only a
  // later one costs a trip to the server.
  if (!Later(Time, FNewestReal)) {
    return;
  }
  const xcb_timestamp_t now = ServerTime();
  if (now != XCB_CURRENT_TIME) {
    // With FNewestReal 1000, a sent time of 5000 and a clock at 3000, both Time and FNewestReal
    // become 3000. When the clock cannot be read, Time stays as it was.
    FNewestReal = now;
    if (Later(Time, now)) {
      Time = now;
    }
  }
}

bool TSentEventFilter::nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) {
  if (Type != "xcb_generic_event_t") {
    return false;
  }
  auto* event = static_cast<xcb_generic_event_t*>(Message);
  const uint8_t kind = event->response_type & ~SentFlag;
  // Key, button, motion, enter and leave events share their layout up to the time.
  const bool input = kind >= XCB_KEY_PRESS && kind <= XCB_LEAVE_NOTIFY;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  if ((event->response_type & SentFlag) == 0) {
    if (input && Later(key->time, FNewestReal)) {
      FNewestReal = key->time;
    } else if (kind == XCB_PROPERTY_NOTIFY) {
      const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
      if (Later(time, FNewestReal)) {
        FNewestReal = time;
      }
    }
    return false;
  }
  if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE || kind == XCB_MOTION_NOTIFY) {
    // True keeps the event from the toolkit; false lets it through, with whatever Bound changed in
    // it.
    return true;
  }
  if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
    Bound(key->time);
    return false;
  }
  auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
  if (kind != XCB_CLIENT_MESSAGE || !KnowsAtoms()) {
    return false;
  }
  // The time is the second word here, after the protocol's atom, but the first in an _XEMBED
  // message.
  if (message->type == FProtocols && message->data.data32[0] == FTakeFocus) {
    Bound(message->data.data32[1]);
  } else if (message->type == FXEmbed) {
    Bound(message->data.data32[0]);
  }
  return false;
}
