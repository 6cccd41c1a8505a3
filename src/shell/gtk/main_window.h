// The native window "main": a GtkWindow made from the window record, without a system frame
// (the page draws its title bar), that keeps track of its normal-state geometry for the
// window-state file, gives the page's drag regions a window move, and gives its edges
// resize drags since no frame does.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/app_record.h"
#include "platform/window_state.h"

namespace ombrix::shell::gtk {

class MainWindow {
 public:
  struct Callbacks {
    // The window manager or the user asked to close (the close button, Alt+F4).
    std::function<void()> close_requested;
    // The size (physical pixels) or the maximized / full-screen state changed.
    std::function<void(int width, int height)> resized;
  };

  MainWindow(const WindowRecord& record, const std::optional<platform::WindowState>& saved, Callbacks callbacks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }

  // Puts `content` (the web view) into the window and takes its pointer events first, for the
  // edge-resize zones and for the press that a page drag region turns into a move.
  void set_content(GtkWidget* content);

  void show();
  void set_title(const std::string& title);
  void minimize();
  void maximize();
  void unmaximize();
  void toggle_maximize();
  bool is_maximized() const { return maximized_; }
  // Moves the window with the pointer while the left button that the page saw go down is
  // still held; does nothing otherwise.
  void start_dragging();
  // A later start: out of the minimized state, shown, focused.
  void raise();

  double scale() const;
  platform::WindowState capture() const;

  // Destroys the GTK window; every operation afterwards does nothing.
  void destroy();
  bool destroyed() const { return window_ == nullptr; }

  // The X11 window id, 0 on other backends.
  unsigned long native_id() const;

 private:
  struct Press {
    bool held = false;
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  };
  struct Normal {
    int width = 0, height = 0, x = 0, y = 0;
    gint64 at = 0;  // monotonic time of the last change
  };

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer self);

  bool in_normal_state() const { return !maximized_ && !fullscreen_ && !iconified_; }
  bool can_resize_by_edges() const;
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;
  void set_edge_cursor(std::optional<GdkWindowEdge> edge);
  void report_size();
  // Ends the button press in the page: after a move or resize drag the window manager keeps
  // the release, and without one the page would go on thinking the button is held.
  void release_press_in_content(const Press& press);

  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  Callbacks callbacks_;
  bool resizable_ = true;
  int min_width_ = 0, min_height_ = 0;

  bool maximized_ = false;
  bool fullscreen_ = false;
  bool iconified_ = false;
  Normal normal_;                // at 0 for the size the window was made with
  std::vector<Normal> earlier_;  // the normal geometries before it, newest last
  int x_ = 0, y_ = 0;  // the last known position in any state
  int reported_width_ = -1, reported_height_ = -1;

  Press press_;
  std::optional<GdkWindowEdge> cursor_edge_;
};

}  // namespace ombrix::shell::gtk
