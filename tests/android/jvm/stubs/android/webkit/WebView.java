package android.webkit;

import android.content.Context;

/**
 * A recording WebView: it keeps its settings, client and loaded addresses, and refuses every
 * call after destroy().
 * https://developer.android.com/reference/android/webkit/WebView
 */
public class WebView extends android.widget.AbsoluteLayout {
  public final Context context;
  private final WebSettings settings = new WebSettings() {};
  private WebViewClient client = new WebViewClient();
  private boolean destroyed;
  public final java.util.List<String> loaded = new java.util.ArrayList<>();
  public final java.util.List<String> scripts = new java.util.ArrayList<>();

  public WebView(Context context) {
    super("WebView");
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
   */
  private void use(String what) {
    standin.Device.call("WebView." + what);
    if (destroyed) throw new IllegalStateException("WebView." + what + " after destroy()");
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

  public void loadUrl(String url) {
    use("loadUrl " + url);
    loaded.add(url);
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
