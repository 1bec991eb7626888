#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// What the X11 selection code shares, serving and reading alike.

// xcb's replies, freed with free.

template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Own(T* Reply) {
  return {Reply, &std::free};
}

// None when the server could not be asked.
inline xcb_atom_t Intern(xcb_connection_t* Connection, const char* Name) {
  const auto reply = Own(xcb_intern_atom_reply(
      Connection,
      xcb_intern_atom(Connection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The atoms both sides use, on one connection.
struct TAtoms {
  explicit TAtoms(xcb_connection_t* c)
      : Clipboard(Intern(c, "CLIPBOARD")),
        Targets(Intern(c, "TARGETS")),
        Utf8(Intern(c, "UTF8_STRING")),
        Text(Intern(c, "TEXT")),
        Plain(Intern(c, "text/plain")),
        PlainUtf8(Intern(c, "text/plain;charset=utf-8")),
        Incr(Intern(c, "INCR")),
        Multiple(Intern(c, "MULTIPLE")) {}
  xcb_atom_t Clipboard, Targets, Utf8, Text, Plain, PlainUtf8, Incr, Multiple;
};
