package android.webkit;

/**
 * The defaults the package's client overrides: no interception (null: the WebView loads the
 * request itself) and no override (false: the WebView loads the address).
 * https://developer.android.com/reference/android/webkit/WebViewClient
 */
public class WebViewClient {
  public WebViewClient() {}

  /** "If the return value is null, the WebView will continue to load the resource as usual." */
  public WebResourceResponse shouldInterceptRequest(WebView view, WebResourceRequest request) {
    return null;
  }

  /** "Returning true causes the current WebView to abort loading the URL, while returning false causes the WebView to continue loading the URL as usual." */
  public boolean shouldOverrideUrlLoading(WebView view, WebResourceRequest request) {
    return false;
  }

  /**
   * The renderer went. "If false, the application will crash" (the default); true means the
   * app handled it, and then "the View must be removed from the view hierarchy and destroyed",
   * the WebView instance being unusable. Added in API 26.
   * https://developer.android.com/reference/android/webkit/WebViewClient#onRenderProcessGone(android.webkit.WebView,%20android.webkit.RenderProcessGoneDetail)
   */
  public boolean onRenderProcessGone(WebView view, RenderProcessGoneDetail detail) {
    standin.Device.since(26, "WebViewClient.onRenderProcessGone");
    return false;
  }
}
