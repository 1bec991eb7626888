#include "x11_selection_reader.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/vcl/memory.h"
#include "platform/vcl/qt/x11_owner_notices.h"
#include "platform/vcl/qt/x11_replies.h"

namespace {

using TClock = std::chrono::steady_clock;

// Taken in one go: no buffer for it is ever a large block.
constexpr std::uint32_t kPieceBytes = 256u << 10;
// As the toolkit's: an owner that has not moved on for this long has gone.
constexpr auto kPieceTimeout = std::chrono::seconds(5);

// An owner that trickles its text in tiny pieces is given up too.
constexpr auto kReadTimeout = std::chrono::seconds(20);
// A list of formats is a few atoms; one claiming more is not taken in.
constexpr std::size_t kMostTargetBytes = 64u << 10;

QNativeInterface::QX11Application* X11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The bytes a read took in, and how it ended; Target is the form they came in.
using TBytesDone = std::function<void(TReadEnd, std::string&, xcb_atom_t Target)>;

// One read: the request for a target, then the owner's answer at once or in pieces.
struct TRead {
  xcb_atom_t Selection = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> Targets;  // the one asked for first, then those left to try
  xcb_atom_t Property = XCB_ATOM_NONE;
  std::size_t Most = 0;  // bytes it may take in, besides the memory left
  bool Incremental = false;
  bool Fits = true;
  std::string Bytes;
  TClock::time_point PieceDeadline;
  TClock::time_point Deadline;
  TBytesDone Done;
};

// The program's own connection for reading selections, made on the first read and kept;
// made again when it broke (as when libxcb could not hold a reply).
class TReader final : public QObject {
 public:
  TReader() {
    FTick.setInterval(100);
    QObject::connect(&FTick, &QTimer::timeout, this, [this] { Expire(); });
  }
  ~TReader() override { Disconnect(); }

  xcb_atom_t SelectionOf(QClipboard::Mode Mode) const {
    return Mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : FAtoms->Clipboard;
  }

  bool Held(QClipboard::Mode Mode) {
    if (!Connect()) {
      return false;
    }
    const auto reply = Own(xcb_get_selection_owner_reply(
        FConnection, xcb_get_selection_owner(FConnection, SelectionOf(Mode)), nullptr));
    PumpLater();
    return reply && reply->owner != XCB_WINDOW_NONE;
  }

  TReadId StartText(QClipboard::Mode Mode, std::function<void(TReadResult)> Done) {
    if (!Connect()) {
      return 0;
    }
    return Start(
        SelectionOf(Mode), {FAtoms->Utf8, XCB_ATOM_STRING}, SIZE_MAX,
        [this, done = std::move(Done)](TReadEnd End, std::string& Bytes, xcb_atom_t Target) {
          done(End == TReadEnd::reText ? Decode(Bytes, Target == FAtoms->Utf8)
                                       : TReadResult{End, {}});
        });
  }

  std::optional<bool> TextOffered(QClipboard::Mode Mode, std::function<void(bool)> Later,
                                  TReadId& Id) {
    Id = 0;
    if (!Connect()) {
      return std::nullopt;
    }
    const xcb_atom_t selection = SelectionOf(Mode);
    if (const std::optional<bool> known = FNotices->TextOffered(selection)) {
      return known;
    }
    const std::uint64_t generation = FNotices->Generation(selection);
    Id = Start(selection, {FAtoms->Targets}, kMostTargetBytes,
               [this, selection, generation, later = std::move(Later)](
                   TReadEnd End, std::string& Bytes, xcb_atom_t) {
                 const bool text = End == TReadEnd::reText && OffersText(Bytes);
                 if (FNotices) {
                   FNotices->Learn(selection, generation, text);
                 }
                 later(text);
               });
    return std::nullopt;
  }

  void Cancel(TReadId Id) {
    FReads.erase(Id);  // its property is not used again: the owner may still write to it
  }

 private:
  bool Connect() {
    if (FConnection && !xcb_connection_has_error(FConnection)) {
      return true;
    }
    Disconnect();
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->display()) {
      return false;
    }
    FConnection = xcb_connect(DisplayString(x11->display()), nullptr);
    if (xcb_connection_has_error(FConnection)) {
      Disconnect();
      return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FWindow = xcb_generate_id(FConnection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, 0, FWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    FAtoms = std::make_unique<TAtoms>(FConnection);
    FNotices = std::make_unique<TOwnerNotices>(
        FConnection, FWindow,
        std::initializer_list<xcb_atom_t>{XCB_ATOM_PRIMARY, FAtoms->Clipboard});
    FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection),
                                                  QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Pump(); });
    xcb_flush(FConnection);
    return !xcb_connection_has_error(FConnection);
  }

  void Disconnect() {
    FNotifier.reset();
    FNotices.reset();
    if (FConnection) {
      xcb_disconnect(FConnection);
    }
    FConnection = nullptr;
    FAtoms.reset();
    FFreeProperties.clear();
    FTick.stop();
  }

  TReadId Start(xcb_atom_t Selection, std::vector<xcb_atom_t> Targets, std::size_t Most,
                TBytesDone Done) {
    const TReadId id = ++FLastId;
    TRead& read = FReads[id];
    read.Selection = Selection;
    read.Targets = std::move(Targets);
    read.Most = Most;
    read.Property = TakeProperty();
    read.Deadline = TClock::now() + kReadTimeout;
    read.Done = std::move(Done);
    Ask(read);
    FTick.start();
    PumpLater();
    return id;
  }

  // Each read has a property of its own; one given up is never used again, as its owner may
  // still write to it.
  xcb_atom_t TakeProperty() {
    if (!FFreeProperties.empty()) {
      const xcb_atom_t property = FFreeProperties.back();
      FFreeProperties.pop_back();
      return property;
    }
    return Intern(FConnection, ("_CASELIST_PASTE" + std::to_string(++FProperties)).c_str());
  }

  void Ask(TRead& Read) {
    xcb_delete_property(FConnection, FWindow, Read.Property);
    xcb_convert_selection(FConnection, FWindow, Read.Selection, Read.Targets.front(), Read.Property,
                          XCB_CURRENT_TIME);
    Read.PieceDeadline = TClock::now() + kPieceTimeout;
    xcb_flush(FConnection);
  }

  // Events may have been queued by a reply waited for outside the notifier's call.
  void PumpLater() {
    QTimer::singleShot(0, this, [this] { Pump(); });
  }

  void Pump() {
    if (!FConnection) {
      return;
    }
    while (FConnection) {
      const auto event = Own(xcb_poll_for_event(FConnection));
      if (!event) {
        break;
      }
      Handle(*event);
    }
    if (FConnection && xcb_connection_has_error(FConnection)) {
      Broke();
    }
  }

  void Handle(const xcb_generic_event_t& Event) {
    if (const std::optional<TOwnerNotices::TNotice> notice = FNotices->Take(Event)) {
      if (notice->OwnerGone) {
        EndAll(notice->Selection);  // no more of any transfer from it will come
      }
      return;
    }
    switch (Event.response_type & 0x7f) {
      case XCB_SELECTION_NOTIFY:
        return Answered(reinterpret_cast<const xcb_selection_notify_event_t&>(Event));
      case XCB_PROPERTY_NOTIFY:
        return Piece(reinterpret_cast<const xcb_property_notify_event_t&>(Event));
      default:
        return;
    }
  }

  std::map<TReadId, TRead>::iterator Find(auto Matches) {
    return std::find_if(FReads.begin(), FReads.end(),
                        [&](const auto& r) { return Matches(r.second); });
  }

  void Answered(const xcb_selection_notify_event_t& Event) {
    if (Event.requestor != FWindow) {
      return;
    }
    const auto found = Find([&](const TRead& r) {
      return !r.Incremental && r.Selection == Event.selection &&
             r.Targets.front() == Event.target &&
             (Event.property == XCB_ATOM_NONE || Event.property == r.Property);
    });
    if (found == FReads.end()) {
      return;
    }
    const TReadId id = found->first;
    TRead& read = found->second;
    const auto head = Event.property == XCB_ATOM_NONE ? Own<xcb_get_property_reply_t>(nullptr)
                                                      : Peek(read.Property, 1);
    if (!head || head->type == XCB_ATOM_NONE) {
      // Not in this form; perhaps the next.
      read.Targets.erase(read.Targets.begin());
      if (read.Targets.empty()) {
        return End(id, TReadEnd::reBroken, true);
      }
      return Ask(read);
    }
    if (head->type != FAtoms->Incr) {
      // All of it is there already, its size known before any of it is read.
      const std::uint32_t size = xcb_get_property_value_length(head.get()) + head->bytes_after;
      if (!Grow(read, size)) {
        xcb_delete_property(FConnection, FWindow, read.Property);
        return End(id, TReadEnd::reTooLarge);
      }
      return End(id, Append(read, size) ? TReadEnd::reText : TReadEnd::reBroken);
    }
    // Incremental: a lower bound of the size, then a piece each time the property is
    // deleted, and an empty one at the end. When the text stops fitting, the pieces are
    // still taken and dropped unread, so the owner ends its transfer.
    std::uint32_t lowerBound = 0;
    if (xcb_get_property_value_length(head.get()) >= 4) {
      std::memcpy(&lowerBound, xcb_get_property_value(head.get()), 4);
    }
    read.Incremental = true;
    read.Fits = Grow(read, lowerBound);
    read.PieceDeadline = TClock::now() + kPieceTimeout;
    xcb_delete_property(FConnection, FWindow, read.Property);
    xcb_flush(FConnection);
  }

  void Piece(const xcb_property_notify_event_t& Event) {
    if (Event.window != FWindow || Event.state != XCB_PROPERTY_NEW_VALUE) {
      return;
    }
    const auto found =
        Find([&](const TRead& r) { return r.Incremental && r.Property == Event.atom; });
    if (found == FReads.end()) {
      return;
    }
    const TReadId id = found->first;
    TRead& read = found->second;
    const auto piece = Peek(read.Property, 0);
    if (!piece || piece->type == XCB_ATOM_NONE) {
      return;  // gone again before it was read: not the empty piece that ends the text
    }
    read.PieceDeadline = TClock::now() + kPieceTimeout;
    const std::uint32_t size = piece->bytes_after;
    if (size == 0) {
      xcb_delete_property(FConnection, FWindow, read.Property);
      return End(id, read.Fits ? TReadEnd::reText : TReadEnd::reTooLarge);
    }
    if (read.Fits && !Grow(read, size)) {
      read.Fits = false;
      std::string().swap(read.Bytes);
    }
    if (!read.Fits) {
      xcb_delete_property(FConnection, FWindow, read.Property);
    } else if (!Append(read, size)) {
      return End(id, TReadEnd::reBroken);
    }
    xcb_flush(FConnection);
  }

  TReply<xcb_get_property_reply_t> Peek(xcb_atom_t Property, std::uint32_t Words) {
    return Own(xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, FWindow, Property, XCB_GET_PROPERTY_TYPE_ANY, 0, Words),
        nullptr));
  }

  // Appends the property's Size bytes, a piece at a time, and deletes it.
  bool Append(TRead& Read, std::uint32_t Size) {
    for (std::uint32_t offset = 0; offset < Size;) {
      const auto reply = Own(xcb_get_property_reply(
          FConnection,
          xcb_get_property(FConnection, 0, FWindow, Read.Property, XCB_GET_PROPERTY_TYPE_ANY,
                           offset / 4, kPieceBytes / 4),
          nullptr));
      if (!reply) {
        return false;
      }
      const auto length = static_cast<std::uint32_t>(xcb_get_property_value_length(reply.get()));
      Read.Bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                        std::min(length, Size - offset));
      offset += length;
      if (length == 0) {
        break;
      }
    }
    xcb_delete_property(FConnection, FWindow, Read.Property);
    return true;
  }

  // Room for Size more bytes, and for the text they make: false when it will not fit.
  static bool Grow(TRead& Read, std::size_t Size) {
    std::string& bytes = Read.Bytes;
    const std::size_t need = bytes.size() + Size;
    if (need > Read.Most) {
      return false;
    }
    if (need <= bytes.capacity()) {
      return true;
    }
    const std::size_t grown = std::min(std::max(need, bytes.size() / 2 * 3), Read.Most);
    // At its peak a paste holds the bytes and the text decoded from them, two bytes a unit.
    if (!MemoryFits(BytesFor(grown, 3))) {
      return false;
    }
    try {
      bytes.reserve(grown);
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    return true;
  }

  static TReadResult Decode(const std::string& Bytes, bool Utf8) {
    if (!MemoryFits(BytesFor(Bytes.size(), 2))) {
      return {TReadEnd::reTooLarge, {}};
    }
    try {
      const auto size = static_cast<qsizetype>(Bytes.size());
      return {TReadEnd::reText, Utf8 ? QString::fromUtf8(Bytes.data(), size)
                                     : QString::fromLatin1(Bytes.data(), size)};
    } catch (const std::bad_alloc&) {
      return {TReadEnd::reTooLarge, {}};
    }
  }

  bool OffersText(const std::string& Bytes) const {
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(Bytes.data());
    const xcb_atom_t* end = atoms + Bytes.size() / sizeof(xcb_atom_t);
    return std::any_of(atoms, end, [this](xcb_atom_t a) {
      return a == FAtoms->Utf8 || a == XCB_ATOM_STRING || a == FAtoms->Text || a == FAtoms->Plain ||
             a == FAtoms->PlainUtf8;
    });
  }

  // Ends a read and tells its caller, who may start or cancel others meanwhile.
  // A property is used again only when the owner is done with it.
  void End(TReadId Id, TReadEnd How, bool Answered = false) {
    const auto found = FReads.find(Id);
    if (found == FReads.end()) {
      return;
    }
    TRead read = std::move(found->second);
    FReads.erase(found);
    if (How == TReadEnd::reBroken && xcb_connection_has_error(FConnection) != 0) {
      How = TReadEnd::reTooLarge;  // a reply libxcb could not hold: see Broke
    }
    if (How != TReadEnd::reBroken || Answered) {
      FFreeProperties.push_back(read.Property);
    }
    if (FReads.empty()) {
      FTick.stop();
    }
    xcb_flush(FConnection);
    read.Done(How, read.Bytes, read.Targets.front());
  }

  void EndAll(xcb_atom_t Selection) {
    std::vector<TReadId> ended;
    for (const auto& [id, read] : FReads) {
      if (read.Selection == Selection) {
        ended.push_back(id);
      }
    }
    for (const TReadId id : ended) {
      End(id, TReadEnd::reBroken);
    }
  }

  void Expire() {
    const TClock::time_point now = TClock::now();
    std::vector<TReadId> ended;
    for (const auto& [id, read] : FReads) {
      if (read.PieceDeadline <= now || read.Deadline <= now) {
        ended.push_back(id);
      }
    }
    for (const TReadId id : ended) {
      End(id, TReadEnd::reBroken);
    }
  }

  // libxcb drops its connection when it cannot hold a reply, as a plain connection error when
  // the reply is one waited for; an owner going breaks no connection of ours, so a broken one
  // is the memory, and every read ends with it.
  void Broke() {
    const TReadEnd how = TReadEnd::reTooLarge;
    std::map<TReadId, TRead> reads;
    reads.swap(FReads);
    Disconnect();
    for (auto& [id, read] : reads) {
      read.Done(how, read.Bytes, read.Targets.front());
    }
  }

  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FWindow = 0;
  std::unique_ptr<TAtoms> FAtoms;
  std::unique_ptr<TOwnerNotices> FNotices;
  std::unique_ptr<QSocketNotifier> FNotifier;
  QTimer FTick;
  std::map<TReadId, TRead> FReads;
  TReadId FLastId = 0;
  std::vector<xcb_atom_t> FFreeProperties;
  unsigned FProperties = 0;
};

// Made with the first read, after the application, and gone with it.
TReader* Reader() {
  if (!X11() || QCoreApplication::closingDown()) {
    return nullptr;
  }
  static QPointer<TReader> reader;
  if (!reader) {
    reader = new TReader;
    reader->setParent(qGuiApp);
  }
  return reader;
}

}  // namespace

bool X11SelectionHeld(QClipboard::Mode Mode) {
  TReader* reader = Reader();
  return reader && reader->Held(Mode);
}

TReadId StartX11TextRead(QClipboard::Mode Mode, std::function<void(TReadResult)> Done) {
  TReader* reader = Reader();
  return reader ? reader->StartText(Mode, std::move(Done)) : 0;
}

std::optional<bool> X11TextOffered(QClipboard::Mode Mode, std::function<void(bool)> Later,
                                   TReadId& Id) {
  Id = 0;
  TReader* reader = Reader();
  return reader ? reader->TextOffered(Mode, std::move(Later), Id) : std::nullopt;
}

void CancelX11Read(TReadId Id) {
  if (TReader* reader = Reader()) {
    reader->Cancel(Id);
  }
}
