#include "x11_selection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/vcl/qt/x11_replies.h"

namespace {

using TClock = std::chrono::steady_clock;

// What a transfer sends or takes in one go: small enough that no buffer for it, at either
// end, is ever a large block.
constexpr std::uint32_t kPieceBytes = 256u << 10;
// As the toolkit's: a peer that has not moved on for this long has gone.
constexpr auto kTimeout = std::chrono::seconds(5);

QNativeInterface::QX11Application* X11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// Serves the program's own offers of text: SelectionRequest events for a text target are
// taken from the toolkit's event handling before it sees them, and the pieces of an
// incremental transfer follow the requestor's PropertyNotify events. Other targets (the list
// of targets, the time stamp, several at once with no text among them) stay with the
// toolkit, which sends no text for them.
class TSelectionServer final : public QObject, public QAbstractNativeEventFilter {
 public:
  TSelectionServer(xcb_connection_t* Connection, TOfferedText Offered)
      : FConnection(Connection), FAtoms(Connection), FOffered(std::move(Offered)) {
    FExpiry.setInterval(1000);
    QObject::connect(&FExpiry, &QTimer::timeout, this, [this] { DropExpired(); });
  }

  bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
    if (EventType != "xcb_generic_event_t") {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST:
        return Request(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
      case XCB_PROPERTY_NOTIFY:
        return Progress(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
      default:
        return false;
    }
  }

 private:
  using TKey = std::pair<xcb_window_t, xcb_atom_t>;
  struct TTransfer {
    xcb_atom_t Type = XCB_ATOM_NONE;
    std::unique_ptr<TEncodedPieces> Pieces;
    QByteArray Next;  // made before the requestor asks for it, when Ready
    bool Ready = false;
    QByteArray Sent;  // the piece sent last, its room used again
    TClock::time_point Deadline;
  };

  bool Request(const xcb_selection_request_event_t& Event) {
    QClipboard::Mode mode;
    if (Event.selection == XCB_ATOM_PRIMARY) {
      mode = QClipboard::Selection;
    } else if (Event.selection == FAtoms.Clipboard) {
      mode = QClipboard::Clipboard;
    } else {
      return false;
    }
    if (!OwnsClipboard(mode)) {
      return false;
    }
    if (Event.target == FAtoms.Multiple) {
      return Several(Event, mode);
    }
    const xcb_atom_t property = Event.property == XCB_ATOM_NONE ? Event.target : Event.property;
    const std::optional<xcb_atom_t> answer = Serve(mode, Event.requestor, Event.target, property);
    if (!answer) {
      return false;
    }
    Notify(Event, *answer);
    return true;
  }

  // Sends the text in Target's form to Property of Requestor, at once or in pieces: the
  // property, or None when the encoding does not fit. Absent when Target is no text or the
  // offer is not the program's own: the toolkit answers those.
  std::optional<xcb_atom_t> Serve(QClipboard::Mode Mode, xcb_window_t Requestor, xcb_atom_t Target,
                                  xcb_atom_t Property) {
    TTextEncoding encoding = TTextEncoding::teUtf8;
    xcb_atom_t type = Target;
    if (Target == FAtoms.Utf8 || Target == FAtoms.Text) {
      type = FAtoms.Utf8;  // TEXT lets the owner choose, and says which in the type
    } else if (Target == XCB_ATOM_STRING) {
      encoding = TTextEncoding::teLatin1;
    } else if (Target != FAtoms.Plain && Target != FAtoms.PlainUtf8) {
      return std::nullopt;
    }
    std::unique_ptr<TEncodedPieces> pieces;
    if (!FOffered(Mode, encoding, pieces)) {
      return std::nullopt;
    }
    if (!pieces) {
      return xcb_atom_t{XCB_ATOM_NONE};
    }
    QByteArray first;
    try {
      pieces->Next(kPieceBytes, first);
    } catch (const std::bad_alloc&) {
      return xcb_atom_t{XCB_ATOM_NONE};
    }
    if (first.size() < qsizetype{kPieceBytes}) {  // all of it in one piece
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, Requestor, Property, type, 8,
                          static_cast<std::uint32_t>(first.size()), first.constData());
      return Property;
    }
    // The size is a lower bound and may not exceed 32 bits.
    const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(pieces->LeastBytes(), kPieceBytes), UINT32_MAX));
    if (!IsOwnWindow(Requestor)) {
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(FConnection, Requestor, XCB_CW_EVENT_MASK, &events);
    }
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, Requestor, Property, FAtoms.Incr, 32, 1,
                        &size);
    FTransfers[{Requestor, Property}] = {type, std::move(pieces),       std::move(first), true,
                                         {},   TClock::now() + kTimeout};
    FExpiry.start();
    return Property;
  }

  // MULTIPLE: pairs of target and property in the requestor's property. When any is text,
  // all are answered here, so that the toolkit never converts the text itself; a pair that
  // is no text is refused, as the owner may.
  bool Several(const xcb_selection_request_event_t& Event, QClipboard::Mode Mode) {
    if (Event.property == XCB_ATOM_NONE) {
      return false;
    }
    constexpr std::uint32_t kMostPairs = 64;
    const auto reply =
        Own(xcb_get_property_reply(FConnection,
                                   xcb_get_property(FConnection, 0, Event.requestor, Event.property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 2 * kMostPairs),
                                   nullptr));
    if (!reply || reply->format != 32 || reply->bytes_after != 0) {
      return false;
    }
    auto* pairs = static_cast<xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 8;
    bool text = false;
    for (int i = 0; i < count; ++i) {
      const std::optional<xcb_atom_t> answer =
          Serve(Mode, Event.requestor, pairs[2 * i], pairs[2 * i + 1]);
      text = text || answer.has_value();
      pairs[2 * i + 1] = answer.value_or(XCB_ATOM_NONE);
    }
    if (!text) {
      return false;  // nothing of the text asked for: the toolkit answers all of it
    }
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, Event.requestor, Event.property,
                        reply->type, 32, static_cast<std::uint32_t>(2 * count), pairs);
    Notify(Event, Event.property);
    return true;
  }

  void Notify(const xcb_selection_request_event_t& Request, xcb_atom_t Property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = Request.time;
    notify.requestor = Request.requestor;
    notify.selection = Request.selection;
    notify.target = Request.target;
    notify.property = Property;
    char event[32] = {};  // every event on the wire is 32 bytes
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(FConnection, 0, Request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(FConnection);
  }

  // The requestor took a piece (it deleted the property): the next one, and after the last
  // an empty one that ends the transfer.
  bool Progress(const xcb_property_notify_event_t& Event) {
    const auto found = FTransfers.find({Event.window, Event.atom});
    if (found == FTransfers.end()) {
      return false;
    }
    if (Event.state != XCB_PROPERTY_DELETE) {
      return true;  // the piece just written
    }
    TTransfer& transfer = found->second;
    // A piece that cannot be made is not sent, and the transfer expires: a requestor never
    // takes a short text for the whole.
    if (!transfer.Ready && !MakeNext(transfer)) {
      return true;
    }
    std::swap(transfer.Sent, transfer.Next);
    transfer.Ready = false;
    const QByteArray& piece = transfer.Sent;
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, Event.window, Event.atom, transfer.Type,
                        8, static_cast<std::uint32_t>(piece.size()), piece.constData());
    transfer.Deadline = TClock::now() + kTimeout;
    if (piece.isEmpty()) {
      Drop(found);
    } else {
      xcb_flush(FConnection);
      MakeNext(transfer);  // while the requestor takes this one in
    }
    xcb_flush(FConnection);
    return true;
  }

  static bool MakeNext(TTransfer& Transfer) {
    try {
      Transfer.Pieces->Next(kPieceBytes, Transfer.Next);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Transfer.Ready = true;
    return true;
  }

  void Drop(std::map<TKey, TTransfer>::iterator Transfer) {
    const xcb_window_t window = Transfer->first.first;
    FTransfers.erase(Transfer);
    const bool more = std::any_of(FTransfers.begin(), FTransfers.end(),
                                  [window](const auto& t) { return t.first.first == window; });
    if (!more && !IsOwnWindow(window)) {
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &none);
    }
    if (FTransfers.empty()) {
      FExpiry.stop();
    }
  }

  // A requestor may name one of the program's own windows: their event masks are the
  // toolkit's (its windows hear property changes already), and replacing one would take the
  // window's keys and clicks away.
  bool IsOwnWindow(xcb_window_t Window) const {
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    return (Window & ~setup->resource_id_mask) == setup->resource_id_base;
  }

  // A requestor that stopped taking pieces, or went, lets go of its share of the bytes.
  void DropExpired() {
    const TClock::time_point now = TClock::now();
    for (auto t = FTransfers.begin(); t != FTransfers.end();) {
      const auto next = std::next(t);
      if (t->second.Deadline <= now) {
        Drop(t);
      }
      t = next;
    }
    xcb_flush(FConnection);
  }

  xcb_connection_t* FConnection;
  TAtoms FAtoms;
  TOfferedText FOffered;
  std::map<TKey, TTransfer> FTransfers;
  QTimer FExpiry;
};

}  // namespace

bool OwnsClipboard(QClipboard::Mode Mode) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return Mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

void ServeX11Selections(TOfferedText Offered) {
  QNativeInterface::QX11Application* x11 = X11();
  if (!x11 || !x11->connection()) {
    return;
  }
  // Lives as long as the application, which removes the filter when it goes.
  auto* server = new TSelectionServer(x11->connection(), std::move(Offered));
  server->setParent(qGuiApp);
  qGuiApp->installNativeEventFilter(server);
}
