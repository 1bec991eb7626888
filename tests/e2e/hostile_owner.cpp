// Hostile peers of the program on X11, for its reading and serving of the selections. An owner
// takes SELECTION, prints "ready" and answers requests for its formats (TARGETS) and for
// text (UTF8_STRING, STRING) as MODE says, until it loses the selection or is killed:
//   late          everything answered after a second, as it should be
//   slow          the text by incremental transfer, one byte every 4 s
//   silent        nothing ever answered
//   refuse        every request refused after 4.5 s
//   die           the text by incremental transfer, its first half, then the owner exits
//   huge-targets  the formats by incremental transfer claiming 2 GB, in endless pieces
// A requestor asks the owner of SELECTION for UTF8_STRING naming WINDOW, another client's
// window, as the window the answer goes to, and leaves after a second:
//   requestor WINDOW
// usage: hostile_owner SELECTION MODE [TEXT | WINDOW]
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c;
xcb_window_t window;

xcb_atom_t Intern(const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  char event[32] = {};
  std::memcpy(event, &notify, sizeof notify);
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
  xcb_flush(c);
}

void Put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, int format, const void* data,
         std::uint32_t units) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, format, units, data);
}

// An incremental transfer under way: what is sent each time the requestor deletes a piece.
struct TTransfer {
  std::function<void()> Next;
};
std::map<std::pair<xcb_window_t, xcb_atom_t>, TTransfer> transfers;
std::vector<std::pair<Clock::time_point, std::function<void()>>> later;

void After(std::chrono::milliseconds delay, std::function<void()> what) {
  later.emplace_back(Clock::now() + delay, std::move(what));
}

int Requestor(xcb_atom_t selection, xcb_window_t target) {
  xcb_convert_selection(c, target, selection, Intern("UTF8_STRING"), Intern("_HOSTILE"),
                        XCB_CURRENT_TIME);
  xcb_flush(c);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xcb_disconnect(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hostile_owner SELECTION MODE [TEXT | WINDOW]\n");
    return 2;
  }
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "hostile_owner: no display\n");
    return 2;
  }
  const std::string mode = argv[2];
  const std::string text = argc > 3 ? argv[3] : "hostile";
  const xcb_atom_t selection = Intern(argv[1]);
  if (mode == "requestor") {
    return Requestor(selection, std::strtoul(text.c_str(), nullptr, 0));
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  window = xcb_generate_id(c);
  xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t targets = Intern("TARGETS");
  const xcb_atom_t utf8 = Intern("UTF8_STRING");
  const xcb_atom_t incr = Intern("INCR");
  xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  if (!owner || owner->owner != window) {
    std::fprintf(stderr, "hostile_owner: could not take %s\n", argv[1]);
    return 1;
  }
  std::free(owner);
  std::printf("ready\n");
  std::fflush(stdout);

  const auto answer = [&](const xcb_selection_request_event_t r) {
    const xcb_atom_t property = r.property == XCB_ATOM_NONE ? r.target : r.property;
    const auto key = std::make_pair(r.requestor, property);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (r.target == targets && mode == "huge-targets") {
      xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &events);
      const std::uint32_t claimed = 2u << 30;
      Put(r.requestor, property, incr, 32, &claimed, 1);
      transfers[key].Next = [=] {
        static const std::vector<std::uint32_t> junk(16384, XCB_ATOM_ATOM);
        Put(r.requestor, property, XCB_ATOM_ATOM, 32, junk.data(), junk.size());
        xcb_flush(c);
      };
      return Notify(r, property);
    }
    if (r.target == targets) {
      const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING};
      Put(r.requestor, property, XCB_ATOM_ATOM, 32, offered, 3);
      return Notify(r, property);
    }
    if (r.target != utf8 && r.target != XCB_ATOM_STRING) {
      return Notify(r, XCB_ATOM_NONE);
    }
    const xcb_atom_t type = r.target;
    if (mode == "slow" || mode == "die") {
      xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &events);
      const auto size = static_cast<std::uint32_t>(text.size());
      Put(r.requestor, property, incr, 32, &size, 1);
      auto sent = std::make_shared<std::size_t>(0);
      transfers[key].Next = [=] {
        const std::size_t piece = mode == "slow" ? 1 : text.size() / 2;
        if (mode == "die" && *sent > 0) {
          std::printf("died part-way\n");
          std::fflush(stdout);
          std::exit(0);  // the connection goes, and with it the window
        }
        const std::size_t n = std::min(piece, text.size() - *sent);
        const auto put = [=] {
          Put(r.requestor, property, type, 8, text.data() + *sent, n);
          *sent += n;
          if (n == 0) {
            transfers.erase(key);
          }
          xcb_flush(c);
        };
        if (mode == "slow" && n > 0) {
          After(std::chrono::milliseconds(4000), put);
        } else {
          put();
        }
      };
      return Notify(r, property);
    }
    Put(r.requestor, property, type, 8, text.data(), text.size());
    Notify(r, property);
  };

  for (;;) {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < later.size();) {
      if (later[i].first <= now) {
        auto what = std::move(later[i].second);
        later.erase(later.begin() + static_cast<std::ptrdiff_t>(i));
        what();
      } else {
        ++i;
      }
    }
    xcb_flush(c);
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      if (xcb_connection_has_error(c)) {
        return 1;
      }
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, 20);
      continue;
    }
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: {
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (mode == "silent") {
          break;
        }
        if (mode == "refuse") {
          After(std::chrono::milliseconds(4500), [=] { Notify(request, XCB_ATOM_NONE); });
        } else if (mode == "late") {
          After(std::chrono::milliseconds(1000), [=] { answer(request); });
        } else {
          answer(request);
        }
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        const auto found = transfers.find({notify->window, notify->atom});
        if (notify->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
          const auto next = found->second.Next;
          next();
        }
        break;
      }
      case XCB_SELECTION_CLEAR:
        std::free(event);
        return 0;
      default:
        break;
    }
    std::free(event);
  }
}
