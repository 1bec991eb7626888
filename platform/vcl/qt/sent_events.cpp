#include "sent_events.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint8_t SentFlag = 0x80;

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name, uint16_t Length) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, Length, Name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

}  // namespace

TSentEventFilter::~TSentEventFilter() {
  if (FConnection) {
    xcb_disconnect(FConnection);
  }
}

bool TSentEventFilter::Connected() {
  if (!FTried) {
    FTried = true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
      xcb_disconnect(connection);
      return false;
    }
    FConnection = connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // An input-only window no one sees, whose property changes tell the server's time.
    FClockWindow = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, FClockWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    FProtocols = Atom(connection, "WM_PROTOCOLS", 12);
    FTakeFocus = Atom(connection, "WM_TAKE_FOCUS", 13);
    FXEmbed = Atom(connection, "_XEMBED", 7);
  }
  return FConnection != nullptr;
}

xcb_timestamp_t TSentEventFilter::ServerTime() {
  // Appending nothing to a property changes nothing but is reported, stamped with the time.
  xcb_change_property(FConnection, XCB_PROP_MODE_APPEND, FClockWindow, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(FConnection);
  while (xcb_generic_event_t* event = xcb_wait_for_event(FConnection)) {
    const bool notify = (event->response_type & ~SentFlag) == XCB_PROPERTY_NOTIFY;
    const xcb_timestamp_t time =
        notify ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
    std::free(event);
    if (notify) {
      return time;
    }
  }
  return 0;
}

bool TSentEventFilter::nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) {
  if (Type != "xcb_generic_event_t") {
    return false;
  }
  auto* event = static_cast<xcb_generic_event_t*>(Message);
  if ((event->response_type & SentFlag) == 0) {
    return false;
  }
  const uint8_t kind = event->response_type & ~SentFlag;
  if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE || kind == XCB_MOTION_NOTIFY) {
    return true;
  }
  if (!Connected()) {
    return false;
  }
  uint32_t* time = nullptr;
  auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
  if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
    time = &reinterpret_cast<xcb_key_press_event_t*>(event)->time;
  } else if (kind != XCB_CLIENT_MESSAGE) {
    return false;
  } else if (message->type == FProtocols && message->data.data32[0] == FTakeFocus) {
    time = &message->data.data32[1];
  } else if (message->type == FXEmbed) {
    time = &message->data.data32[0];
  } else {
    return false;
  }
  const xcb_timestamp_t now = ServerTime();
  // The server's clock wraps, as the toolkit's comparison of times does.
  if (now != XCB_CURRENT_TIME && static_cast<int32_t>(*time - now) > 0) {
    *time = now;
  }
  return false;
}
