package android.webkit;

import android.content.Context;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * A recording WebView: it keeps its settings, client, JavaScript interface objects and loaded
 * addresses, refuses every call after destroy() or off the main thread, and plays the page's
 * calls on the interface objects (pageCall) as the WebView does.
 * https://developer.android.com/reference/android/webkit/WebView
 */
public class WebView extends android.widget.AbsoluteLayout {
  public final Context context;
  private final WebSettings settings = new WebSettings() {};
  private WebViewClient client = new WebViewClient();
  private boolean destroyed;
  private boolean rendererGone;
  public final java.util.List<String> loaded = new java.util.ArrayList<>();
  public final java.util.List<String> scripts = new java.util.ArrayList<>();
  /** The objects added with addJavascriptInterface, by name. */
  public final Map<String, Object> interfaces = new LinkedHashMap<>();
  /** The objects the page that is loaded sees (those added before its load). */
  private Map<String, Object> pageInterfaces = new LinkedHashMap<>();

  public WebView(Context context) {
    super("WebView", context);
    standin.Device.call("WebView.<init>");
    RuntimeException failure = standin.Device.webViewFailure;
    if (failure != null) {
      standin.Device.webViewFailure = null;
      throw failure;
    }
    this.context = context;
    standin.Device.webViews.add(this);
  }

  /**
   * "No other methods may be called on this WebView after destroy."
   * https://developer.android.com/reference/android/webkit/WebView#destroy()
   * A WebView is used from the thread that made it (the main one): "All WebView methods must be
   * called on the same thread" (the WebView reference's threading note; a call from the
   * JavaScript bridge's thread throws).
   */
  private void use(String what) {
    standin.Device.call("WebView." + what);
    if (destroyed) throw new IllegalStateException("WebView." + what + " after destroy()");
    if (!standin.Device.onUiThread) {
      throw new RuntimeException("A WebView method was called on thread 'JavaBridge'. All WebView methods must be called on the same thread. (WebView." + what + ")");
    }
    if (rendererGone && !what.equals("destroy")) {
      throw new IllegalStateException("WebView." + what + " on a WebView whose renderer is gone");
    }
  }

  public WebSettings getSettings() {
    use("getSettings");
    return settings;
  }

  public void setWebViewClient(WebViewClient client) {
    use("setWebViewClient " + (client == null ? "null" : client.getClass().getName()));
    this.client = client;
  }

  /** The client, for the driver to make the WebView's own calls (not the API 26 getter). */
  public WebViewClient client() {
    return client;
  }

  public boolean isDestroyed() {
    return destroyed;
  }

  /**
   * "Injects the supplied Java object into this WebView. The object is injected into all frames
   * of the web page ... using the supplied name." "Note that injected objects will not appear in
   * JavaScript until the page is next (re)loaded." For apps targeting API 17 and later "only
   * public methods that are annotated with JavascriptInterface can be accessed from JavaScript".
   * https://developer.android.com/reference/android/webkit/WebView#addJavascriptInterface(java.lang.Object,%20java.lang.String)
   */
  public void addJavascriptInterface(Object object, String name) {
    use("addJavascriptInterface " + (object == null ? "null" : object.getClass().getName()) + " " + name);
    interfaces.put(name, object);
  }

  public void loadUrl(String url) {
    use("loadUrl " + url);
    loaded.add(url);
    pageInterfaces = new LinkedHashMap<>(interfaces);
  }

  /**
   * The page calls window.NAME.method(args): on the WebView's own background thread (so the
   * object must hand work for the main thread to it), only an annotated public method, and only
   * an object that was there when the page loaded. Then the main thread runs what was posted.
   * Returns the method's answer.
   */
  public Object pageCall(String name, String method, Object... args) throws Exception {
    Object target = pageInterfaces.get(name);
    if (target == null) throw new IllegalStateException("the page has no window." + name);
    Method found = null;
    for (Method m : target.getClass().getMethods()) {
      if (m.getName().equals(method) && m.getParameterCount() == args.length) found = m;
    }
    if (found == null || !Modifier.isPublic(found.getModifiers())) throw new IllegalStateException("window." + name + "." + method + " is not a function");
    if (!standin.Device.jsMethods.contains(target.getClass().getName() + "." + method)) {
      throw new IllegalStateException("window." + name + "." + method + " is not a function (not marked @JavascriptInterface)");
    }
    standin.Device.call("page calls " + name + "." + method);
    Object answer;
    standin.Device.onUiThread = false;
    try {
      answer = found.invoke(target, args);
    } catch (InvocationTargetException e) {
      if (e.getCause() instanceof Exception) throw (Exception) e.getCause();
      throw e;
    } finally {
      standin.Device.onUiThread = true;
    }
    standin.Device.runUiQueue();
    return answer;
  }

  /** The renderer is gone (the system killed it or it crashed); the WebView is unusable. */
  public void loseRenderer() {
    rendererGone = true;
  }

  /**
   * "Asynchronously evaluates JavaScript in the context of the currently displayed page";
   * resultCallback may be null.
   * https://developer.android.com/reference/android/webkit/WebView#evaluateJavascript(java.lang.String,%20android.webkit.ValueCallback%3Cjava.lang.String%3E)
   */
  public void evaluateJavascript(String script, ValueCallback<String> resultCallback) {
    use("evaluateJavascript " + script);
    scripts.add(script);
  }

  public void onPause() {
    use("onPause");
  }

  public void onResume() {
    use("onResume");
  }

  /** "Pauses all layout, parsing, and JavaScript timers for all WebViews." */
  public void pauseTimers() {
    use("pauseTimers");
  }

  public void resumeTimers() {
    use("resumeTimers");
  }

  public void destroy() {
    use("destroy");
    destroyed = true;
  }
}
