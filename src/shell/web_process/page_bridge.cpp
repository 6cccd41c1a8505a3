// The page's channel to the program inside the web view's own process (a WebKitGTK web
// process extension, loaded from the folder the program names). WebKit's script-message
// channel carries strings only, and turns typed arrays into objects of numbered members;
// the app's own scheme moves large bodies in small pieces. This channel moves the wire
// messages as WebKit user messages and their binary parts through one memory file each
// way, at memory speed:
//
//   page:   window.__ombrixNative.send(text, id, parts)   parts: Uint8Array[] (may be empty)
//   page:   window.__ombrixReceive(text, id, parts)       called with each message for it
//
// Both messages are "wire": parameters (text, call id, part sizes), the parts one after the
// other in the attached memory file. Nothing is exposed to any frame but the app's own top
// frame, and only when the program asked for this build of the channel.
//
// The module is loaded into WebKit's own process, which has neither the program's library
// nor its sanitizer runtime: it links nothing of the program (only the shared protocol
// header), so its few file loops are its own. It saves nothing; the program writes the
// module file itself (gtk/page_bridge_module.cpp, through the one replacement routine).
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "shell/web_process/page_bridge_protocol.h"

namespace {

using ombrix::shell::kAppPagePrefix;
using ombrix::shell::read_wire_parameters;

bool is_app_page(const char* uri) {
  return uri && std::strncmp(uri, kAppPagePrefix, std::strlen(kAppPagePrefix)) == 0;
}

// Moves all of `size` bytes between `data` and `fd` from `offset` with `step` (pread or
// pwrite), retrying interrupted and short steps.
template <class Pointer, class Step>
bool whole_at(int fd, Pointer data, std::size_t size, off_t offset, Step step) {
  while (size > 0) {
    ssize_t n = step(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool write_at(int fd, const void* data, std::size_t size, off_t offset) {
  return whole_at(fd, static_cast<const char*>(data), size, offset, ::pwrite);
}

bool read_at(int fd, void* data, std::size_t size, off_t offset) {
  return whole_at(fd, static_cast<char*>(data), size, offset, ::pread);
}

JSCValue* throw_error(JSCContext* context, const char* text) {
  jsc_context_throw(context, text);
  return jsc_value_new_undefined(context);
}

// window.__ombrixNative.send(text, id, parts); `page_ptr` is the page it was installed for.
JSCValue* send(GPtrArray* args, gpointer page_ptr) {
  auto* page = static_cast<WebKitWebPage*>(page_ptr);
  JSCContext* context = jsc_context_get_current();
  if (args->len < 1) return throw_error(context, "a message to Ombrix needs its text");
  JSCValue* text_value = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  char* text = jsc_value_to_string(text_value);
  guint32 id = args->len > 1 ? static_cast<guint32>(jsc_value_to_double(static_cast<JSCValue*>(g_ptr_array_index(args, 1)))) : 0;

  GVariantBuilder sizes;
  g_variant_builder_init(&sizes, G_VARIANT_TYPE("at"));
  GUnixFDList* fds = nullptr;
  if (args->len > 2 && jsc_value_is_array(static_cast<JSCValue*>(g_ptr_array_index(args, 2)))) {
    JSCValue* parts = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
    JSCValue* length_value = jsc_value_object_get_property(parts, "length");
    const auto count = static_cast<guint>(jsc_value_to_double(length_value));
    g_object_unref(length_value);
    if (count > 0) {
      int fd = ::memfd_create("ombrix-parts", MFD_CLOEXEC);
      if (fd < 0) {
        g_free(text);
        return throw_error(context, "no memory for the parts of a message to Ombrix");
      }
      off_t offset = 0;
      bool ok = true;
      for (guint i = 0; i < count && ok; ++i) {
        JSCValue* part = jsc_value_object_get_property_at_index(parts, i);
        gsize size = 0;
        const void* data = jsc_value_is_typed_array(part) ? jsc_value_typed_array_get_data(part, &size) : nullptr;
        if (!data && size == 0 && !jsc_value_is_typed_array(part)) ok = false;
        if (ok && size > 0) ok = write_at(fd, data, size, offset);
        g_variant_builder_add(&sizes, "t", static_cast<guint64>(size));
        offset += static_cast<off_t>(size);
        g_object_unref(part);
      }
      if (!ok) {
        ::close(fd);
        g_variant_builder_clear(&sizes);
        g_free(text);
        return throw_error(context, "a part of a message to Ombrix is not a typed array");
      }
      fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    }
  }
  GVariant* parameters = g_variant_new("(su@at)", text, id, g_variant_builder_end(&sizes));
  g_free(text);
  WebKitUserMessage* message = fds ? webkit_user_message_new_with_fd_list("wire", parameters, fds)
                                   : webkit_user_message_new("wire", parameters);
  if (fds) g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  return jsc_value_new_undefined(context);
}

void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_app_page(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* channel = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* fn = jsc_value_new_function_variadic(context, "send", G_CALLBACK(send), page, nullptr, JSC_TYPE_VALUE);
  // Fixed in place and hidden from enumeration (no flags): page code can neither swap nor list it.
  jsc_value_object_define_property_data(channel, "send", static_cast<JSCValuePropertyFlags>(0), fn);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, "__ombrixNative", static_cast<JSCValuePropertyFlags>(0), channel);
  g_object_unref(global);
  g_object_unref(fn);
  g_object_unref(channel);
  g_object_unref(context);
  // The program uses this channel for the new document from now on.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("hello", nullptr), nullptr, nullptr, nullptr);
}

// A message for the page: its parts become typed arrays of the page (read straight into
// them), then the page's receiver gets the text, the call id and the parts.
gboolean deliver(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "wire") != 0) return FALSE;
  const char* text = nullptr;
  guint32 id = 0;
  GVariant* sizes = nullptr;
  if (!read_wire_parameters(webkit_user_message_get_parameters(message), &text, &id, &sizes)) return TRUE;

  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  if (!is_app_page(webkit_frame_get_uri(frame))) {
    g_variant_unref(sizes);
    return TRUE;
  }
  JSCContext* context = webkit_frame_get_js_context(frame);
  GPtrArray* parts = g_ptr_array_new_with_free_func(g_object_unref);
  gsize count = 0;
  const guint64* size = static_cast<const guint64*>(g_variant_get_fixed_array(sizes, &count, sizeof(guint64)));
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int fd = fds && count > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  off_t offset = 0;
  bool ok = count == 0 || fd >= 0;
  for (gsize i = 0; i < count && ok; ++i) {
    JSCValue* part = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size[i]);
    gsize length = 0;
    void* into = jsc_value_typed_array_get_data(part, &length);
    ok = length == size[i] && (size[i] == 0 || read_at(fd, into, size[i], offset));
    offset += static_cast<off_t>(size[i]);
    g_ptr_array_add(parts, part);
  }
  if (fd >= 0) ::close(fd);
  g_variant_unref(sizes);
  if (ok) {
    JSCValue* list = jsc_value_new_array_from_garray(context, parts);
    JSCValue* receive = jsc_context_get_value(context, "__ombrixReceive");
    if (jsc_value_is_function(receive)) {
      JSCValue* text_value = jsc_value_new_string(context, text);
      JSCValue* id_value = jsc_value_new_number(context, id);
      JSCValue* result = jsc_value_function_call(receive, JSC_TYPE_VALUE, text_value, JSC_TYPE_VALUE, id_value,
                                                 JSC_TYPE_VALUE, list, G_TYPE_NONE);
      if (result) g_object_unref(result);
      g_object_unref(text_value);
      g_object_unref(id_value);
    }
    g_object_unref(receive);
    g_object_unref(list);
  }
  g_ptr_array_unref(parts);
  g_object_unref(context);
  return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(deliver), nullptr);
}

}  // namespace

// The program names the channel's protocol; a module that speaks another stays silent, and
// the page then talks over the script-message channel instead.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING) ||
      std::strcmp(g_variant_get_string(const_cast<GVariant*>(data), nullptr), ombrix::shell::kPageBridgeProtocol) != 0)
    return;
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(install), nullptr);
}
