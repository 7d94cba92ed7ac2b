// WebKitGTK views. DESIGN section 5 has the measured facts this follows: a document is judged by
// its HTTP status (a 404 raises no load-failed), the synchronous bridge is a user script that
// turns window.external.VTClientFunction into a prompt answered by the script-dialog handler,
// page functions are called with webkit_web_view_call_async_javascript_function, and both views
// share one web process (a view is made related to one that exists).
//
// The program runs as root, so the views are fenced in: the web process in WebKit's sandbox, an
// ephemeral context (nothing written to disk), navigation only to http(s) and about:, no new
// windows, no downloads, no file choosers, no permission grants, no printing, no developer tools.
#include "ui/browser/webkit/webkit_engine.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/browser/web_engine.h"
#include "ui/browser/web_view_services.h"
#include "xml/utf.h"

namespace {

// window.external for the top document. With several arguments the last one is the request
// (the Windows program took the first element of the reversed argument array); without one, or
// for VTClientLabel, the call fails like a member that does not exist.
constexpr char kBridgeScript[] = R"JS((function () {
  var notFound = function () { throw new Error('Member not found.'); };
  var external = {
    VTClientFunction: function () {
      if (arguments.length === 0) notFound();
      return prompt('VTClientFunction', String(arguments[arguments.length - 1]));
    },
    VTClientLabel: notFound
  };
  try {
    Object.defineProperty(window, 'external', {value: external, writable: false, configurable: false});
  } catch (e) {
    window.external = external;
  }
})();)JS";

// No scroll bars (the host flag "no scroll bars" of both views): the page still scrolls.
constexpr char kNoScrollBarsSheet[] =
    "::-webkit-scrollbar { width: 0 !important; height: 0 !important; }";

constexpr char kBridgePrompt[] = "VTClientFunction";

WebViewServices* g_services = nullptr;          // the program's log, proxy and sandbox probe
WebKitWebContext* g_context = nullptr;          // the process's one context, kept for its life
WebKitUserContentManager* g_content = nullptr;  // the bridge script, shared by related views
WebKitSettings* g_settings = nullptr;
std::vector<WebKitWebView*> g_views;  // live views: a new one is related to the first

// A line in the program's log.
__attribute__((format(printf, 2, 3))) void Log(int level, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_services->Log(level, line);
}

bool IsAllowedNavigation(const std::string& uri) {
  auto starts = [&](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (uri.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://") || uri == "about:blank" || uri == "about:srcdoc";
}

std::string Short(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > 300) s = s.substr(0, 300) + "...";
  return s;
}

void CancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  Log(2, "[WARN] web view download refused, url=[%s].",
      Short(request ? webkit_uri_request_get_uri(request) : "").c_str());
  webkit_download_cancel(download);
}

// The views take the same route as every other request: the proxy variables as resolved for the
// program, else the system's default resolver (the desktop's automatic configuration).
void SetViewProxy(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  const WebViewProxyPlan plan = g_services->ProxyPlan();
  if (!plan.custom) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_DEFAULT,
                                                           nullptr);
    return;
  }
  std::vector<const char*> ignoreList;
  for (const std::string& entry : plan.ignoreHosts) ignoreList.push_back(entry.c_str());
  ignoreList.push_back(nullptr);
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(nullptr, ignoreList.data());
  for (const auto& [scheme, uri] : plan.proxies)
    webkit_network_proxy_settings_add_proxy_for_scheme(proxy, scheme.c_str(), uri.c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
}

void EnsureContext(const WebViewOptions& options) {
  if (g_context) return;
  g_context = webkit_web_context_new_ephemeral();
  SetViewProxy(g_context);
  // The web process runs in WebKit's bubblewrap sandbox (no file system beyond what WebKit needs)
  // wherever bubblewrap can make its namespaces; elsewhere it runs as it is, with a log line.
  const bool sandboxed = g_services->SandboxWorks();
  webkit_web_context_set_sandbox_enabled(g_context, sandboxed);
  Log(sandboxed ? 3 : 2, sandboxed ? "[INFO] web views, sandbox=[on]."
                                   : "[WARN] web views, sandbox=[off]: bwrap does not run.");
  g_signal_connect(g_context, "download-started", G_CALLBACK(CancelDownload), nullptr);
  g_settings = webkit_settings_new();
  g_object_set(g_settings, "enable-developer-extras", FALSE,
               "javascript-can-open-windows-automatically", FALSE,
               "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
               FALSE, "enable-write-console-messages-to-stdout", FALSE, nullptr);
  // Xvfb and most root sessions have no GPU; drawing in software is what always works.
  webkit_settings_set_hardware_acceleration_policy(g_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(g_content, script);
  webkit_user_script_unref(script);
  if (options.hostInfo.flags & kDocHostScrollNo) {
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kNoScrollBarsSheet, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(g_content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
}

class WebKitEngine : public WebEngine {
 public:
  WebKitEngine(WebEngineSink& sink, const WebViewOptions& options)
      : sink_(sink), options_(options) {
    EnsureContext(options);
    if (!g_views.empty()) {
      // The same web process as the other view.
      view_ = WEBKIT_WEB_VIEW(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", g_views.front(), nullptr));
    } else {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context,
                                           "user-content-manager", g_content, "settings",
                                           g_settings, nullptr));
    }
    g_object_ref_sink(view_);
    g_views.push_back(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(OnPermissionRequest), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnFileChooser), this);
    g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessGone), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
  }

  ~WebKitEngine() override {
    DisarmTimer();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_views.erase(std::remove(g_views.begin(), g_views.end(), view_), g_views.end());
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }

  const char* Kind() const override { return "webkit"; }

  void Navigate(const std::string& url) override {
    // A load in progress ends as cancelled and reports nothing.
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void Stop() override {
    ignoreCurrent_ = true;
    webkit_web_view_stop_loading(view_);
  }

  bool CallFunction(const std::string& name, const std::string& argument) override {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "a", g_variant_new_string(argument.c_str()));
    const std::string body = "return " + name + "(a);";
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, OnCallDone, nullptr);
    return true;
  }

  void* NativeWidget() override { return view_; }

 private:
  static void OnCallDone(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value) g_object_unref(value);
    if (error) {
      if (error->message && *error->message) Log(3, "[INFO] bstrDescription = %s", error->message);
      g_error_free(error);
    }
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        const char* started = webkit_web_view_get_uri(view);
        self->startedUri_ = started ? started : "";
        self->failure_.clear();
        self->failingUri_.clear();
        self->cancelled_ = false;
        self->ignoreCurrent_ = false;
        self->ArmTimer();
        break;
      }
      case WEBKIT_LOAD_FINISHED: {
        self->DisarmTimer();
        if (self->cancelled_ || self->ignoreCurrent_) {  // replaced by a later load, or stopped
          self->failingUri_.clear();
          return;
        }
        const char* uri = webkit_web_view_get_uri(view);
        LoadResult result;
        if (WebKitWebResource* main = webkit_web_view_get_main_resource(view)) {
          if (WebKitURIResponse* response = webkit_web_resource_get_response(main))
            result.status = static_cast<int>(webkit_uri_response_get_status_code(response));
        }
        const std::string address = uri ? uri : "";
        if (!self->failure_.empty()) {
          result.reason = self->failure_;
        } else if (address == "about:blank") {
          // WebKit puts a blank page in place of an address it will not load (a blocked port).
          result.ok = self->startedUri_.empty() || self->startedUri_ == "about:blank";
          if (!result.ok) result.reason = "not loaded";
        } else {
          result.ok = result.status >= 200 && result.status < 300;
          if (!result.ok)
            result.reason = result.status ? "status " + std::to_string(result.status)
                                          : std::string("no response");
        }
        std::string reported = self->failingUri_.empty() ? address : self->failingUri_;
        if (!result.ok && address == "about:blank" && !self->startedUri_.empty())
          reported = self->startedUri_;
        self->failingUri_.clear();
        self->sink_.OnLoadFinished(Utf8ToWide(reported), result);
        break;
      }
      default:
        break;
    }
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      self->cancelled_ = true;
    } else {
      self->failure_ = error && error->message ? error->message : "load failed";
    }
    self->failingUri_ = uri ? uri : "";
    return TRUE;  // no error page of WebKit's own
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      Log(2, "[WARN] web view [%s] new window refused, url=[%s].", self->options_.name.c_str(),
          Short(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))).c_str());
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!IsAllowedNavigation(uri ? uri : "") || !g_services->RouteUsable(uri ? uri : "")) {
        Log(2, "[WARN] web view [%s] navigation refused, url=[%s].", self->options_.name.c_str(),
            Short(uri).c_str());
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        // Shown or nothing: a view never saves a file.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
    const gchar* message = webkit_script_dialog_get_message(dialog);
    if (!message || std::string(message) != kBridgePrompt) return FALSE;  // the default dialog
    const gchar* request = webkit_script_dialog_prompt_get_default_text(dialog);
    const std::u16string reply =
        self->sink_.OnBridgeRequest(Utf8ToWide(request ? std::string_view(request) : ""));
    webkit_script_dialog_prompt_set_text(dialog, WideToUtf8(reply).c_str());
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult*, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (!self->options_.contextMenu) return TRUE;  // handled: no menu
    // The default menu, less what would save files or open windows.
    static constexpr WebKitContextMenuAction kRemoved[] = {
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
    };
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(i->data);
      const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
      if (std::find(std::begin(kRemoved), std::end(kRemoved), action) != std::end(kRemoved))
        webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    return FALSE;
  }

  static gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }

  static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

  // A proxy's challenge is answered once with the credentials of its proxy value; without any,
  // or when they were refused, the load ends with the proxy's answer (407) and a log line, never
  // with WebKit's password form in the view. A site's own challenge keeps WebKit's handling.
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                 gpointer data) {
    if (!webkit_authentication_request_is_for_proxy(request)) return FALSE;
    auto* self = static_cast<WebKitEngine*>(data);
    const char* host = webkit_authentication_request_get_host(request);
    const int port = static_cast<int>(webkit_authentication_request_get_port(request));
    const std::optional<WebViewCredential> proxy =
        g_services->ProxyCredential(host ? host : "", port);
    if (proxy && !proxy->user.empty() && !webkit_authentication_request_is_retry(request)) {
      WebKitCredential* credential = webkit_credential_new(
          proxy->user.c_str(), proxy->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(request, credential);
      webkit_credential_free(credential);
      return TRUE;
    }
    Log(2, "[WARN] web view [%s] proxy %s:%d demands authentication%s.",
        self->options_.name.c_str(), Short(host).c_str(), port,
        proxy && !proxy->user.empty() ? " and refused its credentials"
                                      : ", its proxy value has none");
    // Without credentials rather than cancelled: a cancelled load reports nothing, while this
    // one finishes with the proxy's 407 as its document. WebKit then does not ask about this
    // proxy again for the process's life: its later loads end with the 407 as well.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }

  static void OnWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    Log(2, "[WARN] web view [%s] web process ended, reason=[%d].", self->options_.name.c_str(),
        static_cast<int>(reason));
  }

  // A load that has not finished within the limit is stopped and counts as failed.
  void ArmTimer() {
    DisarmTimer();
    timer_ = g_timeout_add(
        static_cast<guint>(options_.loadLimit.count()),
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<WebKitEngine*>(data);
          self->timer_ = 0;
          Log(2, "[WARN] web view [%s] load timed out, stopped.", self->options_.name.c_str());
          // Reported here: a stopped load does not always finish (a redirect WebKit will not
          // follow just stays pending), and whatever it still says is ignored.
          self->ignoreCurrent_ = true;
          webkit_web_view_stop_loading(self->view_);
          const char* uri = webkit_web_view_get_uri(self->view_);
          std::string reported = !self->startedUri_.empty() ? self->startedUri_ : uri ? uri : "";
          LoadResult result;
          result.reason = "timed out";
          self->sink_.OnLoadFinished(Utf8ToWide(reported), result);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void DisarmTimer() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
  }

  WebEngineSink& sink_;
  WebViewOptions options_;
  WebKitWebView* view_ = nullptr;
  guint timer_ = 0;
  std::string failure_;         // why the current load failed, "" while it has not
  std::string failingUri_;      // the address that failed
  std::string startedUri_;      // the address the current load started with
  bool cancelled_ = false;      // the current load was replaced or stopped
  bool ignoreCurrent_ = false;  // Stop(): the current load reports nothing
};

}  // namespace

WebEngineFactory WebKitEngineFactory(WebViewServices& services) {
  g_services = &services;
  return [](WebEngineSink& sink, const WebViewOptions& options) -> std::unique_ptr<WebEngine> {
    return std::make_unique<WebKitEngine>(sink, options);
  };
}
