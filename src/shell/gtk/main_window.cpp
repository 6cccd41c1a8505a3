/*
 * Builds the top-level GTK window, restores its saved geometry and then follows it through three
 * window signals. Configure events keep the current position and the normal-state geometry,
 * window-state events keep the maximized, full-screen and iconified flags, and capture() turns
 * both into the record to be saved. Pointer handlers on the content widget start resize drags at
 * the edges and remember the last primary press, which start_dragging() needs for a move. Fields
 * and GTK calls use logical pixels, while saved states and the resized callback carry physical
 * ones. After destroy() window_ is null and the operations do nothing.
 */
#include "shell/gtk/main_window.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ombrix::shell::gtk {
namespace {

// How far in from the window's border a press resizes instead of reaching the page.
constexpr double kEdge = 5;
// How far along a border a corner reaches.
constexpr double kCorner = 12;
// A configure this close before a change to maximized or full screen belongs to that change
// (window managers may report the new size before the new state).
constexpr gint64 kStateLagUs = 300 * 1000;
// Bounds the history on_configure() collects: a ninth entry pushes out the oldest, so a long drag
// with many configure events does not grow it.
constexpr std::size_t kEarlierKept = 8;

// The constructor needs a scale before its window is on any monitor. Without a primary monitor the
// first one stands in, and with no monitor the scale is 1.
double primary_scale() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 1;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

// Whether enough of the rectangle lies on some monitor for the user to get hold of it.
bool on_a_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle m;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &m);
    // Length of the overlap of the two spans, negative when they are apart. A window at x 1870,
    // 800 wide, on a monitor from 0 to 1920 gives 1920 - 1870 = 50, which is below 64 and does not
    // count.
    int w = std::min(x + width, m.x + m.width) - std::max(x, m.x);
    int h = std::min(y + height, m.y + m.height) - std::max(y, m.y);
    // Both limits must be met on one monitor; slivers on two neighbours are not added up.
    if (w >= 64 && h >= 32) return true;
  }
  return false;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
  }
  // Reached only for a value outside the enum.
  return "default";
}

// Negative input becomes 0 before the cast, which would otherwise wrap it to a huge size. At scale
// 2, 800 gives 1600.
std::uint32_t to_physical_u(int logical, double scale) {
  return static_cast<std::uint32_t>(std::max(0L, std::lround(logical * scale)));
}
// Keeps the sign, because a monitor left of or above the origin has negative positions.
std::int32_t to_physical(int logical, double scale) { return static_cast<std::int32_t>(std::lround(logical * scale)); }

}  // namespace

// The record gives the defaults, and a saved state with a non-zero size replaces size, position
// and decoration. Maximized and full screen add up: a saved false does not undo a true in the
// record.
MainWindow::MainWindow(const WindowRecord& record, const std::optional<platform::WindowState>& saved,
                       Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Our own reference keeps the object valid until destroy() releases it, even if GTK destroys the
  // window first.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, record.title.c_str());
  gtk_window_set_decorated(window_, record.decorations);
  resizable_ = record.resizable;
  gtk_window_set_resizable(window_, record.resizable);
  gtk_window_set_deletable(window_, record.closable);
  gtk_window_set_accept_focus(window_, record.focus);
  gtk_window_set_focus_on_map(window_, record.focus);
  gtk_window_set_keep_above(window_, record.always_on_top);

  min_width_ = static_cast<int>(std::lround(record.min_width));
  min_height_ = static_cast<int>(std::lround(record.min_height));
  if (min_width_ > 0 || min_height_ > 0) {
    GdkGeometry hints{};
    hints.min_width = min_width_;
    hints.min_height = min_height_;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  int width = static_cast<int>(std::lround(record.width));
  int height = static_cast<int>(std::lround(record.height));
  bool placed = false;
  if (saved && saved->width > 0 && saved->height > 0) {
    const double scale = primary_scale();
    // Saved sizes are physical: 1600 at scale 2 becomes 800 here, then is raised to the minimum if
    // that is larger.
    width = std::max(min_width_, static_cast<int>(std::lround(saved->width / scale)));
    height = std::max(min_height_, static_cast<int>(std::lround(saved->height / scale)));
    // A maximized window goes back to where it was before it was maximized.
    const bool away = saved->maximized || saved->fullscreen;
    const int x = static_cast<int>(std::lround((away ? saved->prev_x : saved->x) / scale));
    const int y = static_cast<int>(std::lround((away ? saved->prev_y : saved->y) / scale));
    // The monitor the window was last on may be gone. An unreachable position is dropped and the
    // window is centred further down, while the saved size is still used.
    if (on_a_monitor(x, y, width, height)) {
      gtk_window_move(window_, x, y);
      normal_.x = x_ = x;
      normal_.y = y_ = y;
      placed = true;
    }
    if (saved->maximized) gtk_window_maximize(window_);
    if (saved->fullscreen) gtk_window_fullscreen(window_);
    gtk_window_set_decorated(window_, saved->decorated);
  }
  // Set for a window that starts maximized too, so that it has a normal size to return to.
  gtk_window_set_default_size(window_, width, height);
  // normal_.at stays 0, so the rollback in on_window_state() sees this geometry as old and stops
  // at it.
  normal_.width = width;
  normal_.height = height;
  if (!placed && (record.center || saved)) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (record.maximized) gtk_window_maximize(window_);
  if (record.fullscreen) gtk_window_fullscreen(window_);

  // The handlers get a bare `this`, so destroy() has to disconnect them before the object goes.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

MainWindow::~MainWindow() { destroy(); }

void MainWindow::destroy() {
  if (!window_) return;
  GtkWindow* w = window_;
  // Cleared before anything is torn down, so a call that arrives meanwhile, or the destructor
  // after an explicit destroy(), finds nothing to do.
  window_ = nullptr;
  content_ = nullptr;
  // Disconnected first, so the events of the destruction do not reach this object.
  g_signal_handlers_disconnect_by_data(w, this);
  gtk_widget_destroy(GTK_WIDGET(w));
  g_object_unref(w);
}

void MainWindow::set_content(GtkWidget* content) {
  if (!window_) return;
  // A borrowed pointer: the container holds the reference, and destroy() clears content_ before
  // the widget tree goes.
  content_ = content;
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_add_events(content, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_LEAVE_NOTIFY_MASK);
  // Connected before the web view's own handlers run, so the edges are ours.
  g_signal_connect(content, "button-press-event", G_CALLBACK(on_press), this);
  // In these handlers TRUE ends the emission and keeps the event from the web view, while FALSE
  // lets it through.
  g_signal_connect(content, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(content, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(content, "leave-notify-event", G_CALLBACK(on_leave), this);
}

void MainWindow::show() {
  if (!window_) return;
  if (content_) gtk_widget_show(content_);
  gtk_widget_show(GTK_WIDGET(window_));
}

void MainWindow::set_title(const std::string& title) {
  if (window_) gtk_window_set_title(window_, title.c_str());
}

void MainWindow::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void MainWindow::maximize() {
  if (window_) gtk_window_maximize(window_);
}

void MainWindow::unmaximize() {
  if (window_) gtk_window_unmaximize(window_);
}

void MainWindow::toggle_maximize() {
  if (!window_) return;
  // maximized_ is the last state reported to on_window_state(). The calls below are requests and
  // do not change it themselves.
  if (maximized_)
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

void MainWindow::start_dragging() {
  // The window manager takes over a drag from a real press, so the button, root position and time
  // that on_press() recorded are needed. A full-screen window is not moved.
  if (!window_ || !press_.held || fullscreen_) return;
  // A copy, because release_press_in_content() changes press_ while it still reads these values.
  Press press = press_;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  release_press_in_content(press);
}

void MainWindow::release_press_in_content(const Press& press) {
  // Cleared first, so a second start_dragging() for the same press does nothing, even where no
  // event can be sent below.
  press_.held = false;
  if (!content_) return;
  GdkWindow* target = gtk_widget_get_window(content_);
  if (!target) return;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  // gdk_event_free() releases the event's window, so the event needs a reference of its own.
  event->button.window = GDK_WINDOW(g_object_ref(target));
  event->button.send_event = TRUE;
  event->button.time = press.time;
  int ox = 0, oy = 0;
  gdk_window_get_origin(target, &ox, &oy);
  // Back from root to widget coordinates: a press at root x 500 with the origin at 420 gives 80.
  event->button.x = press.x_root - ox;
  event->button.y = press.y_root - oy;
  event->button.x_root = press.x_root;
  event->button.y_root = press.y_root;
  event->button.button = press.button;
  // A release event carries the buttons that were down just before it. Only primary presses are
  // recorded, hence button 1.
  event->button.state = GDK_BUTTON1_MASK;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target)))
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  // Goes through the widget's normal signals: on_release() sees it first, then the web view.
  gtk_widget_event(content_, event);
  gdk_event_free(event);
}

void MainWindow::raise() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // Window managers refuse to hand the focus to a window that asks without a recent time.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Asked only after the window is shown, since the server time is taken through its GDK window.
  // Other backends keep GDK_CURRENT_TIME.
  if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
  gtk_window_present_with_time(window_, time);
}

double MainWindow::scale() const {
  if (!window_) return 1;
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// Width, height and prev_x/prev_y describe the normal state; x and y the present one. At scale 2,
// a window of 800 by 600 at (100, 50), now maximized at (0, 0), gives 1600 by 1200, x and y 0,
// prev_x 200 and prev_y 100. The constructor reads prev_x and prev_y back when a flag is set.
platform::WindowState MainWindow::capture() const {
  platform::WindowState s;
  const double k = scale();
  s.width = to_physical_u(normal_.width, k);
  s.height = to_physical_u(normal_.height, k);
  s.x = to_physical(x_, k);
  s.y = to_physical(y_, k);
  s.prev_x = to_physical(normal_.x, k);
  s.prev_y = to_physical(normal_.y, k);
  s.maximized = maximized_;
  s.fullscreen = fullscreen_;
  s.visible = window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
  s.decorated = window_ && gtk_window_get_decorated(window_);
  return s;
}

unsigned long MainWindow::native_id() const {
#ifdef GDK_WINDOWING_X11
  // A window that is not realized yet has no GDK window and also answers 0.
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_window_get_xid(gdk);
#endif
  return 0;
}

void MainWindow::report_size() {
  // An empty std::function would throw when called.
  if (!window_ || !callbacks_.resized) return;
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  const double k = scale();
  callbacks_.resized(static_cast<int>(std::lround(w * k)), static_cast<int>(std::lround(h * k)));
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->callbacks_.close_requested) self->callbacks_.close_requested();
  // The window stays: it goes only when the page's close guard (or the core) destroys it.
  return TRUE;
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->window_) return FALSE;
  int x = 0, y = 0, w = 0, h = 0;
  // Asked of GTK instead of read from the event, because this is the position gtk_window_move()
  // takes when it is restored.
  gtk_window_get_position(self->window_, &x, &y);
  gtk_window_get_size(self->window_, &w, &h);
  self->x_ = x;
  self->y_ = y;
  // An unchanged geometry must not renew the time stamp or fill the history with duplicates, as
  // both decide what on_window_state() rolls back.
  if (self->in_normal_state() &&
      (w != self->normal_.width || h != self->normal_.height || x != self->normal_.x || y != self->normal_.y)) {
    self->earlier_.push_back(self->normal_);
    if (self->earlier_.size() > kEarlierKept) self->earlier_.erase(self->earlier_.begin());
    self->normal_ = Normal{w, h, x, y, g_get_monotonic_time()};
  }
  // A plain move is not reported. The initial -1 lets the first configure through.
  if (w != self->reported_width_ || h != self->reported_height_) {
    self->reported_width_ = w;
    self->reported_height_ = h;
    self->report_size();
  }
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Taken before the flags change, because the rollback below applies only to the step out of the
  // normal state.
  const bool was_normal = self->in_normal_state();
  const bool was_maximized = self->maximized_, was_fullscreen = self->fullscreen_;
  self->maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  self->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  self->iconified_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  if (was_normal && !self->in_normal_state()) {
    // Geometry reported just before the new state belongs to it (the move to the corner,
    // the growth to the full screen), not to the normal state.
    const gint64 now = g_get_monotonic_time();
    // Each entry brings its own time, so the loop can go back several steps. With A old, B set 200
    // ms ago and C 100 ms ago, C and then B are dropped and A stays.
    while (now - self->normal_.at < kStateLagUs && !self->earlier_.empty()) {
      self->normal_ = self->earlier_.back();
      self->earlier_.pop_back();
    }
  }
  // Iconifying alone is not reported.
  if (self->maximized_ != was_maximized || self->fullscreen_ != was_fullscreen) {
    // An edge cursor left standing would offer a resize that edge_at() now refuses.
    if (!self->can_resize_by_edges()) self->set_edge_cursor(std::nullopt);
    // Sent even if the size is the same, since on_configure() compares sizes only and would miss
    // the change of state.
    self->report_size();
  }
  return FALSE;
}

bool MainWindow::can_resize_by_edges() const {
  // A decorated window is left to its frame, which has resize borders already.
  return window_ && resizable_ && !maximized_ && !fullscreen_ && !gtk_window_get_decorated(window_);
}

// A point must lie within kEdge of a border, and kCorner then decides between side and corner. In
// content of 800 by 600, (3, 10) is the north-west corner, (3, 300) the west side, and (10, 10)
// belongs to the page.
std::optional<GdkWindowEdge> MainWindow::edge_at(double x, double y) const {
  if (!content_ || !can_resize_by_edges()) return std::nullopt;
  const double w = gtk_widget_get_allocated_width(content_);
  const double h = gtk_widget_get_allocated_height(content_);
  const bool west = x < kEdge, east = x >= w - kEdge, north = y < kEdge, south = y >= h - kEdge;
  const bool west_c = x < kCorner, east_c = x >= w - kCorner, north_c = y < kCorner, south_c = y >= h - kCorner;
  // Corners come first, since a point in a corner also passes the test for a side.
  if ((north && west_c) || (west && north_c)) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((north && east_c) || (east && north_c)) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((south && west_c) || (west && south_c)) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((south && east_c) || (east && south_c)) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (north) return GDK_WINDOW_EDGE_NORTH;
  if (south) return GDK_WINDOW_EDGE_SOUTH;
  if (west) return GDK_WINDOW_EDGE_WEST;
  if (east) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

void MainWindow::set_edge_cursor(std::optional<GdkWindowEdge> edge) {
  // Motion events come in streams. Stopping here when nothing changed also leaves the page's own
  // cursor alone while the pointer is away from the edges.
  if (edge == cursor_edge_ || !content_) return;
  cursor_edge_ = edge;
  GdkWindow* gdk = gtk_widget_get_window(content_);
  if (!gdk) return;
  if (!edge) {
    // Back to the page's own cursor, which the web view sets again on its next change.
    gdk_window_set_cursor(gdk, nullptr);
    return;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(*edge));
  gdk_window_set_cursor(gdk, cursor);
  // The GDK window keeps its own reference. The cursor is null when the theme lacks the name.
  if (cursor) g_object_unref(cursor);
}

gboolean MainWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->window_) return FALSE;
  // Double and triple clicks arrive through this signal as extra events of other types, and are
  // passed on without being recorded.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (auto edge = self->edge_at(event->x, event->y)) {
      gtk_window_begin_resize_drag(self->window_, *edge, static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      return TRUE;  // the page never sees a press on the frame
    }
    // Kept for a start_dragging() that comes later, once the page has handled the press.
    self->press_ = Press{true, event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

gboolean MainWindow::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Letting go of another button does not end the recorded press.
  if (event->button == self->press_.button) self->press_.held = false;
  return FALSE;
}

gboolean MainWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // While a button is held the page owns the pointer (a selection may run over the edge).
  if (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) return FALSE;
  auto edge = self->edge_at(event->x, event->y);
  self->set_edge_cursor(edge);
  // Over an edge the web view gets no motion, so it does not put its own cursor over ours.
  return edge ? TRUE : FALSE;
}

// Once the pointer is outside, no motion event arrives that would take the edge cursor away.
gboolean MainWindow::on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  static_cast<MainWindow*>(data)->set_edge_cursor(std::nullopt);
  return FALSE;
}

}  // namespace ombrix::shell::gtk
