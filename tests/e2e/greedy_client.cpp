// A client that asks for a selection and never takes it: it waits for the owner's answer, and
// when the owner starts an incremental transfer, leaves the first piece unread so the owner
// has to keep what it sends. Prints what the owner answered: "refused", "incr SIZE" or
// "bytes SIZE". TARGET "MULTIPLE:A,B" asks for A and B in one MULTIPLE request and prints an
// answer for each.
// usage: greedy_client SELECTION TARGET HOLD_SECONDS
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// What the owner put in Property: "refused" when nothing, else the size it gives.
void PrintAnswer(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* head = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
  if (!head || head->type == XCB_ATOM_NONE || property == XCB_ATOM_NONE) {
    std::printf("refused\n");
  } else if (head->type == Intern(c, "INCR")) {
    std::uint32_t size = 0;
    std::memcpy(&size, xcb_get_property_value(head), 4);
    std::printf("incr %u\n", size);
  } else {
    std::printf("bytes %u\n", xcb_get_property_value_length(head) + head->bytes_after);
  }
  std::free(head);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: greedy_client SELECTION TARGET HOLD_SECONDS\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "greedy_client: no display\n");
    return 2;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  const xcb_atom_t property = Intern(c, "GREEDY");
  std::vector<xcb_atom_t> pairs;  // target, property, ...
  std::string target = argv[2];
  if (target.starts_with("MULTIPLE:")) {
    std::string rest = target.substr(9) + ",";
    for (std::size_t at = 0, end; (end = rest.find(',', at)) != std::string::npos; at = end + 1) {
      pairs.push_back(Intern(c, rest.substr(at, end - at).c_str()));
      pairs.push_back(Intern(c, ("GREEDY" + std::to_string(pairs.size())).c_str()));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, Intern(c, "ATOM_PAIR"), 32,
                        pairs.size(), pairs.data());
    target = "MULTIPLE";
  }
  xcb_convert_selection(c, window, Intern(c, argv[1]), Intern(c, target.c_str()), property,
                        XCB_CURRENT_TIME);
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 1;
  while (std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
      const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      if (pairs.empty() || notify->property == XCB_ATOM_NONE) {
        PrintAnswer(c, window, notify->property);
      } else {
        xcb_get_property_reply_t* answered = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 128),
            nullptr);
        const auto* answers = static_cast<const xcb_atom_t*>(xcb_get_property_value(answered));
        const int count = xcb_get_property_value_length(answered) / 8;
        for (int i = 0; i < count; ++i) {
          PrintAnswer(c, window, answers[2 * i + 1]);
        }
        std::free(answered);
      }
      std::fflush(stdout);
      std::free(event);
      status = 0;
      break;
    }
    std::free(event);
  }
  if (status == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
  } else {
    std::printf("no answer\n");
  }
  xcb_disconnect(c);
  return status;
}
