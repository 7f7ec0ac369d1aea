/* kov_x_probe: another application on the test desktop, as the desktop checks need one. It has a
 * window of its own, takes the focus as an application asks the window manager for it, grabs the
 * keyboard or the pointer (as a password prompt, a screen locker or a tray host pressed by the
 * user does) and says whether the X server gave it what it asked for.
 *
 * One command a line on standard input, one answer a line on standard output:
 *   map X Y              maps its window (200 x 120 at X,Y) and waits for it   -> "mapped <id>"
 *   activate             asks the window manager for the focus (_NET_ACTIVE_WINDOW) and waits
 *                        until its window has it                               -> "focused" | "not focused <id>"
 *   grab-keyboard S      tries to grab the keyboard until it succeeds, at most S seconds (0: once);
 *                        after a watched map (below), the answer also says how long after that map
 *                        the server granted it             -> "keyboard ok <ms>[ map+<ms>]" | "keyboard refused <status>"
 *   grab-pointer S       the same for the pointer                              -> "pointer ok <ms>" | "pointer refused <status>"
 *   release-pointer-in MS  gives the pointer up MS milliseconds from now (while it reads on) -> "scheduled"
 *   ungrab               gives up both grabs                                   -> "ungrabbed"
 *   await-key S          waits at most S seconds for a key press it receives (since its last
 *                        grab or await-key)                                    -> "key <keycode>" | "no key"
 *   focus                where the input focus is                              -> "<id> viewable|unviewable" | "pointer-root" | "none"
 *   watch-maps           from now on notes the next window at least 100 pixels high that maps
 *                        without the window manager (a menu, not a tool tip)   -> "watching"
 *   take-focus-on-map S  once such a window has mapped (at most S seconds), takes the input
 *                        focus at once, as a window manager gives it to a window -> "focused on map <id>" | "no map"
 *   activate-on-map MS S once such a window has mapped (at most S seconds), asks the window manager
 *                        for the focus MS milliseconds after that map, as an application raising a
 *                        prompt does (_NET_ACTIVE_WINDOW, without waiting for the focus)
 *                                                                              -> "asked map+<ms>" | "no map"
 *   quit                 ends                                                  -> "bye"
 * Every wait is bounded and polls the server; an unknown command answers "error <command>". */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static xcb_connection_t* connection;
static xcb_screen_t* screen;
static xcb_window_t window;
static int64_t release_pointer_at = -1;
static int pending_key; /* the keycode of the first key press since the last await-key or grab */
static int watching_maps;
static xcb_window_t mapped_popup; /* the first window mapped without the window manager since watch-maps */
static int64_t mapped_at = -1;    /* when this client saw the last such map */

static int64_t NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void Pause(int ms) {
  struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}

static xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

static void ReleaseDuePointer(void) {
  if (release_pointer_at >= 0 && NowMs() >= release_pointer_at) {
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    release_pointer_at = -1;
  }
}

/* Reads the events that came in, keeping the first key press. */
static void DrainEvents(void) {
  xcb_generic_event_t* event;
  while ((event = xcb_poll_for_event(connection))) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS && !pending_key) pending_key = ((xcb_key_press_event_t*)event)->detail;
    if (type == XCB_MAP_NOTIFY && watching_maps && !mapped_popup) {
      const xcb_map_notify_event_t* map = (const xcb_map_notify_event_t*)event;
      if (map->override_redirect && map->window != window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, map->window), NULL);
        if (geometry && geometry->height >= 100) {
          mapped_popup = map->window;
          mapped_at = NowMs();
        }
        free(geometry);
      }
    }
    free(event);
  }
}

static xcb_window_t FocusWindow(void) {
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL);
  xcb_window_t focus = reply ? reply->focus : XCB_NONE;
  free(reply);
  return focus;
}

static int Viewable(xcb_window_t id) {
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), NULL);
  int viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  free(reply);
  return viewable;
}

static void Map(int x, int y) {
  if (!window) {
    window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t)x, (int16_t)y, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    const char name[] = "Another application";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(name) - 1, name);
    const char klass[] = "kov_x_probe\0KovXProbe";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(klass), klass);
  }
  xcb_map_window(connection, window);
  xcb_flush(connection);
  const int64_t end = NowMs() + 10000;
  while (!Viewable(window) && NowMs() < end) Pause(20);
  printf(Viewable(window) ? "mapped %u\n" : "not mapped %u\n", window);
}

/* Asks the window manager to make the window the active one; source 1: an application asks, 2: the
 * user asked (a pager, a click). */
static void AskForActivation(uint32_t source) {
  xcb_client_message_event_t message;
  memset(&message, 0, sizeof(message));
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("_NET_ACTIVE_WINDOW");
  message.data.data32[0] = source;
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, (const char*)&message);
  xcb_flush(connection);
}

static void Activate(void) {
  AskForActivation(2);
  const int64_t end = NowMs() + 10000;
  xcb_window_t focus = FocusWindow();
  while (focus != window && NowMs() < end) {
    Pause(20);
    focus = FocusWindow();
  }
  if (focus == window) {
    printf("focused\n");
  } else {
    printf("not focused %u\n", focus);
  }
}

/* Grabs the keyboard (keyboard != 0) or the pointer until the server grants it or `seconds` are over. */
static void Grab(int keyboard, double seconds) {
  DrainEvents();
  pending_key = 0;
  const int64_t start = NowMs();
  const int64_t end = start + (int64_t)(seconds * 1000);
  for (;;) {
    uint8_t status;
    if (keyboard) {
      xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
          connection,
          xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), NULL);
      status = reply ? reply->status : 255;
      free(reply);
    } else {
      xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
          connection,
          xcb_grab_pointer(connection, 0, window, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
          NULL);
      status = reply ? reply->status : 255;
      free(reply);
    }
    if (status == XCB_GRAB_STATUS_SUCCESS) {
      const int64_t now = NowMs();
      if (mapped_at >= 0) {
        printf("%s ok %lld map+%lld\n", keyboard ? "keyboard" : "pointer", (long long)(now - start),
               (long long)(now - mapped_at));
      } else {
        printf("%s ok %lld\n", keyboard ? "keyboard" : "pointer", (long long)(now - start));
      }
      return;
    }
    if (NowMs() >= end) {
      printf("%s refused %u\n", keyboard ? "keyboard" : "pointer", status);
      return;
    }
    ReleaseDuePointer();
    Pause(20);
  }
}

static void AwaitKey(double seconds) {
  const int64_t end = NowMs() + (int64_t)(seconds * 1000);
  for (;;) {
    DrainEvents();
    if (pending_key) {
      printf("key %d\n", pending_key);
      pending_key = 0;
      return;
    }
    if (NowMs() >= end) {
      printf("no key\n");
      return;
    }
    ReleaseDuePointer();
    struct pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&fd, 1, 20);
  }
}

static void WatchMaps(void) {
  if (!watching_maps) {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL)); /* in effect now */
    watching_maps = 1;
  }
  DrainEvents();
  mapped_popup = XCB_NONE;
  mapped_at = -1;
  printf("watching\n");
}

/* Waits at most S seconds for a watched map (see WatchMaps); the window that mapped, taken off the
 * watch, or XCB_NONE after saying "no map". */
static xcb_window_t AwaitMap(double seconds) {
  const int64_t end = NowMs() + (int64_t)(seconds * 1000);
  for (;;) {
    DrainEvents();
    if (mapped_popup) {
      const xcb_window_t mapped = mapped_popup;
      mapped_popup = XCB_NONE;
      return mapped;
    }
    if (NowMs() >= end) {
      printf("no map\n");
      return XCB_NONE;
    }
    struct pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&fd, 1, 5);
  }
}

static void TakeFocusOnMap(double seconds) {
  const xcb_window_t mapped = AwaitMap(seconds);
  if (!mapped) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
  printf("focused on map %u\n", mapped);
}

static void ActivateOnMap(int ms, double seconds) {
  if (!AwaitMap(seconds)) return;
  const int64_t due = mapped_at + ms;
  for (int64_t now = NowMs(); now < due; now = NowMs()) Pause((int)(due - now));
  AskForActivation(1);
  printf("asked map+%lld\n", (long long)(NowMs() - mapped_at));
}

static void Focus(void) {
  const xcb_window_t focus = FocusWindow();
  if (focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
    printf("pointer-root\n");
  } else if (focus == XCB_NONE) {
    printf("none\n");
  } else {
    printf("%u %s\n", focus, Viewable(focus) ? "viewable" : "unviewable");
  }
}

int main(void) {
  int number = 0;
  connection = xcb_connect(NULL, &number);
  if (xcb_connection_has_error(connection)) {
    fprintf(stderr, "kov_x_probe: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < number; ++i) xcb_screen_next(&screens);
  screen = screens.data;
  setvbuf(stdout, NULL, _IOLBF, 0);

  char line[256];
  for (;;) {
    /* Waits for the next command, giving up a held pointer when its time has come meanwhile. */
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    while (poll(&in, 1, 10) == 0) {
      ReleaseDuePointer();
      DrainEvents();
    }
    if (!fgets(line, sizeof(line), stdin)) break;
    char command[64] = "";
    double a = 0;
    double b = 0;
    const int fields = sscanf(line, "%63s %lf %lf", command, &a, &b);
    if (fields < 1) continue;
    if (!strcmp(command, "map") && fields == 3) {
      Map((int)a, (int)b);
    } else if (!window && strcmp(command, "focus") && strcmp(command, "quit")) {
      printf("error no window\n");
    } else if (!strcmp(command, "activate")) {
      Activate();
    } else if (!strcmp(command, "grab-keyboard") && fields == 2) {
      Grab(1, a);
    } else if (!strcmp(command, "grab-pointer") && fields == 2) {
      Grab(0, a);
    } else if (!strcmp(command, "release-pointer-in") && fields == 2) {
      release_pointer_at = NowMs() + (int64_t)a;
      printf("scheduled\n");
    } else if (!strcmp(command, "ungrab")) {
      xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
      xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
      free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL)); /* a round trip */
      release_pointer_at = -1;
      printf("ungrabbed\n");
    } else if (!strcmp(command, "await-key") && fields == 2) {
      AwaitKey(a);
    } else if (!strcmp(command, "watch-maps")) {
      WatchMaps();
    } else if (!strcmp(command, "take-focus-on-map") && fields == 2) {
      TakeFocusOnMap(a);
    } else if (!strcmp(command, "activate-on-map") && fields == 3) {
      ActivateOnMap((int)a, b);
    } else if (!strcmp(command, "focus")) {
      Focus();
    } else if (!strcmp(command, "quit")) {
      printf("bye\n");
      break;
    } else {
      printf("error %s\n", command);
    }
    if (xcb_connection_has_error(connection)) {
      fprintf(stderr, "kov_x_probe: the X connection broke\n");
      return 1;
    }
  }
  xcb_disconnect(connection);
  return 0;
}
