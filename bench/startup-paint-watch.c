// Watches an X display for the next top-level window and reports, on CLOCK_MONOTONIC, when it is mapped
// and when page content first shows in it: the first frame in which the window's lower area is no longer
// one flat colour. An outside observer, so any browser can be timed the same way without touching it.
//
// Usage: startup-paint-watch TIMEOUT_MS
// Prints "ready" once watching, then "map <ns> <w> <h>" and "paint <ns> <pixels>" (or "timeout").
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { MAX_WINDOWS = 64, MIN_SIDE = 200, MIN_PIXELS = 30, TOLERANCE = 48 };

typedef struct {
  Window id;
  Damage damage;
  int mapped;
  int width, height;
} Watched;

static Watched watched[MAX_WINDOWS];
static int n_watched;
static int64_t server_offset_ns;  // CLOCK_MONOTONIC minus X server time

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// Windows vanish while we look at them; that is not an error here.
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

// X server time (milliseconds, 32 bits) to CLOCK_MONOTONIC: the event carries when the server saw the
// damage, so a slow image grab here does not delay the figure.
static void calibrate(Display* d, Window own) {
  Atom atom = XInternAtom(d, "QUORIVO_BENCH_CLOCK", False);
  XSelectInput(d, own, PropertyChangeMask);
  int64_t best_span = INT64_MAX;
  for (int i = 0; i < 5; i++) {
    const int64_t before = now_ns();
    XChangeProperty(d, own, atom, XA_INTEGER, 32, PropModeReplace, (unsigned char*)&i, 1);
    XEvent ev;
    XWindowEvent(d, own, PropertyChangeMask, &ev);
    const int64_t after = now_ns();
    if (after - before < best_span) {
      best_span = after - before;
      server_offset_ns = (before + after) / 2 - (int64_t)ev.xproperty.time * 1000000;
    }
  }
}

static int64_t server_to_mono(Time t, int64_t near_ns) {
  // Widen the 32-bit millisecond counter around a recent local reading.
  int64_t ms = (int64_t)t;
  const int64_t local_ms = (near_ns - server_offset_ns) / 1000000;
  const int64_t wrap = (int64_t)1 << 32;
  while (ms < local_ms - wrap / 2) ms += wrap;
  return ms * 1000000 + server_offset_ns;
}

static Watched* find(Window id) {
  for (int i = 0; i < n_watched; i++)
    if (watched[i].id == id) return &watched[i];
  return NULL;
}

// Counts pixels of the lower part of the window that differ from its bottom-left colour. The top
// third is left out: browser chrome (tool bars, progress) lives there, page content does not start there.
static long content_pixels(Display* d, const Watched* w) {
  const int x0 = w->width / 20, x1 = w->width - w->width / 20;
  const int y0 = w->height * 3 / 10, y1 = w->height - w->height / 20;
  if (x1 <= x0 || y1 <= y0) return 0;
  XImage* img = XGetImage(d, w->id, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0), AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long ref = XGetPixel(img, 0, img->height - 1);
  const int fast = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
  long differing = 0;
  for (int y = 0; y < img->height; y++) {
    const uint32_t* row = (const uint32_t*)(img->data + (size_t)y * (size_t)img->bytes_per_line);
    for (int x = 0; x < img->width; x++) {
      const unsigned long p = fast ? row[x] : XGetPixel(img, x, y);
      if ((p & 0xffffff) == (ref & 0xffffff)) continue;
      const int dr = abs((int)((p >> 16) & 0xff) - (int)((ref >> 16) & 0xff));
      const int dg = abs((int)((p >> 8) & 0xff) - (int)((ref >> 8) & 0xff));
      const int db = abs((int)(p & 0xff) - (int)(ref & 0xff));
      if (dr + dg + db > TOLERANCE) differing++;
    }
  }
  XDestroyImage(img);
  return differing;
}

int main(int argc, char** argv) {
  const long timeout_ms = argc > 1 ? atol(argv[1]) : 30000;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "no DAMAGE extension\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(d);
  const Window own = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  calibrate(d, own);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);

  const int64_t deadline = now_ns() + (int64_t)timeout_ms * 1000000;
  struct pollfd pfd = {.fd = ConnectionNumber(d), .events = POLLIN};
  for (;;) {
    if (!XPending(d)) {
      const int64_t left_ms = (deadline - now_ns()) / 1000000;
      if (left_ms <= 0) break;
      poll(&pfd, 1, (int)left_ms);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    const int64_t received = now_ns();
    if (ev.type == CreateNotify) {
      const XCreateWindowEvent* c = &ev.xcreatewindow;
      if (c->parent != root || c->override_redirect || n_watched == MAX_WINDOWS) continue;
      Watched* w = &watched[n_watched++];
      w->id = c->window;
      w->width = c->width;
      w->height = c->height;
      w->mapped = 0;
      w->damage = XDamageCreate(d, c->window, XDamageReportNonEmpty);
    } else if (ev.type == ConfigureNotify) {
      Watched* w = find(ev.xconfigure.window);
      if (w) {
        w->width = ev.xconfigure.width;
        w->height = ev.xconfigure.height;
      }
    } else if (ev.type == MapNotify) {
      Watched* w = find(ev.xmap.window);
      if (w && !w->mapped && w->width >= MIN_SIDE && w->height >= MIN_SIDE) {
        w->mapped = 1;
        printf("map %lld %d %d\n", (long long)received, w->width, w->height);
        fflush(stdout);
      }
    } else if (ev.type == UnmapNotify || ev.type == DestroyNotify) {
      Watched* w = find(ev.type == UnmapNotify ? ev.xunmap.window : ev.xdestroywindow.window);
      if (w) w->mapped = 0;
    } else if (ev.type == damage_event + XDamageNotify) {
      const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&ev;
      Watched* w = find(de->drawable);
      if (!w) continue;
      XDamageSubtract(d, w->damage, None, None);
      if (!w->mapped) continue;
      const long pixels = content_pixels(d, w);
      if (pixels >= MIN_PIXELS) {
        printf("paint %lld %ld\n", (long long)server_to_mono(de->timestamp, received), pixels);
        fflush(stdout);
        XCloseDisplay(d);
        return 0;
      }
    }
  }
  printf("timeout\n");
  fflush(stdout);
  XCloseDisplay(d);
  return 1;
}
