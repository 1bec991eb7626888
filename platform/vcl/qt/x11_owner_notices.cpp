/*
 * Talks to the XFixes extension over xcb with hand-built requests and keeps a small record for
 * each watched selection. The constructor negotiates the version and subscribes; after that,
 * events passed to Take advance a selection's generation and clear what was learnt about it. A
 * caller reads the generation before asking the holder for its formats and gives it back to Learn
 * with the answer, so the record depends on Take seeing the events.
 */
#include "x11_owner_notices.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace {

// The extension's requests are made by hand: its client library is not among the program's.
xcb_extension_t gXFixes = {"XFIXES", 0};

constexpr std::uint8_t kQueryVersion = 0;
constexpr std::uint8_t kSelectSelectionInput = 2;
constexpr std::uint32_t kEveryChange = 1 | 2 | 4;  // set owner, window destroyed, client closed
constexpr std::uint8_t kSetOwner = 0;

// These structs mirror the wire layout, so field order and sizes must not change. The zeros given
// for Major, Minor and Length are filled in by xcb as it sends.
struct TQueryVersion {
  std::uint8_t Major, Minor;
  std::uint16_t Length;
  std::uint32_t ClientMajor, ClientMinor;
};
struct TSelectSelectionInput {
  std::uint8_t Major, Minor;
  std::uint16_t Length;
  std::uint32_t Window, Selection, EventMask;
};
struct TSelectionNotify {
  std::uint8_t ResponseType, Subtype;
  std::uint16_t Sequence;
  std::uint32_t Window, Owner, Selection, Time, SelectionTime;
};

// Returns the sequence number to wait on. Reply must be true for a request that is answered, since
// xcb is told the opposite, that it is void.
template <class T>
unsigned Send(xcb_connection_t* Connection, std::uint8_t Opcode, T& Request, bool Reply) {
  iovec parts[3];  // xcb takes the first two for itself
  parts[2].iov_base = &Request;
  parts[2].iov_len = sizeof Request;
  const xcb_protocol_request_t request{1, &gXFixes, Opcode, static_cast<std::uint8_t>(!Reply)};
  return xcb_send_request(Connection, 0, parts + 2, &request);
}

}  // namespace

TOwnerNotices::TOwnerNotices(xcb_connection_t* Connection, xcb_window_t Window,
                             std::initializer_list<xcb_atom_t> Selections) {
  // This data belongs to xcb's cache and is not freed, unlike the reply and error below.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(Connection, &gXFixes);
  if (!extension || !extension->present) {
    return;
  }
  TQueryVersion version{0, 0, 0, 2, 0};  // the server needs to hear the version first
  xcb_generic_error_t* error = nullptr;
  void* reply =
      xcb_wait_for_reply(Connection, Send(Connection, kQueryVersion, version, true), &error);
  const bool answered = reply != nullptr;
  std::free(reply);
  std::free(error);
  if (!answered) {
    return;
  }
  // Creates the record at generation 0. Take, Learn and the queries only look records up, so
  // selections not listed here are never remembered.
  for (const xcb_atom_t selection : Selections) {
    TSelectSelectionInput select{0, 0, 0, Window, selection, kEveryChange};
    Send(Connection, kSelectSelectionInput, select, false);
    FKnown[selection];
  }
  FFirstEvent = extension->first_event;
  FNotified = true;
}

std::optional<TOwnerNotices::TNotice> TOwnerNotices::Take(const xcb_generic_event_t& Event) {
  // The mask drops the top bit, which marks events sent by another client.
  if (!FNotified || (Event.response_type & 0x7f) != FFirstEvent) {
    return std::nullopt;
  }
  const auto& notify = reinterpret_cast<const TSelectionNotify&>(Event);
  const auto known = FKnown.find(notify.Selection);
  if (known != FKnown.end()) {
    ++known->second.Generation;
    known->second.TextOffered.reset();
  }
  return TNotice{notify.Selection, notify.Subtype != kSetOwner};
}

std::uint64_t TOwnerNotices::Generation(xcb_atom_t Selection) const {
  const auto known = FKnown.find(Selection);
  return known == FKnown.end() ? 0 : known->second.Generation;
}

std::optional<bool> TOwnerNotices::TextOffered(xcb_atom_t Selection) const {
  const auto known = FKnown.find(Selection);
  return known == FKnown.end() ? std::nullopt : known->second.TextOffered;
}

void TOwnerNotices::Learn(xcb_atom_t Selection, std::uint64_t Generation, bool TextOffered) {
  const auto known = FKnown.find(Selection);
  // An answer that arrives late is dropped: if a read began at generation 3 and the owner changed
  // meanwhile, the record is at 4 and stays unknown.
  if (known != FKnown.end() && known->second.Generation == Generation) {
    known->second.TextOffered = TextOffered;
  }
}
