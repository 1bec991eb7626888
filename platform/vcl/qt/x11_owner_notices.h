#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>

// Who holds each selection, as the X server's XFixes extension tells a connection of every
// change, and what was learnt of the holder's offer since it last changed: that is known at
// once, with no round trip to the holder.
class TOwnerNotices final {
 public:
  // Asks for notices about Selections on Window of Connection. Without the extension nothing
  // is ever known, and every question goes to the holder.
  TOwnerNotices(xcb_connection_t* Connection, xcb_window_t Window,
                std::initializer_list<xcb_atom_t> Selections);

  struct TNotice {
    xcb_atom_t Selection;
    bool OwnerGone;  // its client closed or its window went, rather than a new owner taking it
  };
  // Event as a notice, taken; absent when it is none.
  std::optional<TNotice> Take(const xcb_generic_event_t& Event);

  // Grows at every change of Selection's owner: what was learnt under an older one is stale.
  std::uint64_t Generation(xcb_atom_t Selection) const;
  // Whether text is offered in Selection, when learnt under its present owner.
  std::optional<bool> TextOffered(xcb_atom_t Selection) const;
  // What a read of Selection's formats begun under Generation found.
  void Learn(xcb_atom_t Selection, std::uint64_t Generation, bool TextOffered);

 private:
  struct TKnown {
    std::uint64_t Generation = 0;
    std::optional<bool> TextOffered;
  };
  std::uint8_t FFirstEvent = 0;
  bool FNotified = false;
  std::map<xcb_atom_t, TKnown> FKnown;
};
